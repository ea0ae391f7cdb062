# ccache as the compiler launcher where it is installed (Debian package
# ccache), unless a launcher is chosen already or KORVALIN_CCACHE is OFF.
# Each build folder compiles with its own flags, so each has entries of its
# own in the one cache; a second build of the same tree compiles almost
# nothing.
option(KORVALIN_CCACHE "Compile through ccache when it is installed" ON)
if(KORVALIN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(KORVALIN_CCACHE_PROGRAM ccache DOC "ccache, the compiler launcher")
  if(KORVALIN_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${KORVALIN_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${KORVALIN_CCACHE_PROGRAM})
  endif()
endif()
