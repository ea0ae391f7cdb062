# What both Windows toolchains share (cmake/mingw-i686.cmake and
# cmake/mingw-x86_64.cmake set KORVALIN_MINGW_TRIPLE and include this).
#
# The posix-threads variant of the compiler: GCC 12's win32 variant has no
# std::thread or std::mutex. Its price is libwinpthread-1.dll beside the
# binaries.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KORVALIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVALIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVALIN_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw tree only: /usr/include holds
# Linux headers that must never reach a Windows build.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVALIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime as DLLs (the compiler's default, stated here because it is
# required): mexErrMsgTxt throws from libmex.dll through the module to the
# engine's catch in the program, and an unwinder linked statically into each
# binary cannot unwind frames of another.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-shared-libgcc")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-shared-libgcc")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-shared-libgcc")
