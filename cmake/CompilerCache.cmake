# ccache as the compiler launcher where it is installed (Debian package
# ccache), unless a launcher is chosen already or KORVALIN_CCACHE is OFF.
# Each build folder compiles with its own flags, so each has entries of its
# own in the one cache; a second build of the same tree compiles almost
# nothing.
option(KORVALIN_CCACHE "Compile through ccache when it is installed" ON)
if(KORVALIN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(KORVALIN_CCACHE_PROGRAM ccache DOC "ccache, the compiler launcher")
  if(KORVALIN_CCACHE_PROGRAM)
    # The suites compile against a precompiled header (tests/CMakeLists.txt),
    # which ccache caches only with these sloppinesses: the header's macros
    # and time stamps are then taken as they are, which is true of ours.
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                 ${KORVALIN_CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  endif()
endif()
