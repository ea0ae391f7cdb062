# Toolchain for the 32-bit Windows build with Debian's mingw-w64 (i686):
# korvalin.mexw32.
set(KORVALIN_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)

# SSE2 for all floating point: the x87 unit keeps excess precision in its
# registers, so the same double arithmetic would give other bits than on
# x86-64.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
