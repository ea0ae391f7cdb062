# Toolchain for the 64-bit Windows build with Debian's mingw-w64 (x86_64):
# korvalin.mexw64. Floating point is SSE2 on x86-64 already.
set(KORVALIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
