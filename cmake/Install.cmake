# What `cmake --install` puts where (the folders are in
# cmake/InstallLayout.cmake), the man pages made from the commands' --help,
# and the release packages that CPack makes from the same rules
# (./dev package). Test programs and benchmarks are never installed.

# An installed tree works from wherever it lies: the simulator finds the
# stand-in host libraries in the module's folder through its run path, and
# the module and those libraries find each other beside themselves. The run
# path is an RPATH, not a RUNPATH (--disable-new-dtags): the loader searches
# it before LD_LIBRARY_PATH, so the tree's own libmx.so is used even where
# LD_LIBRARY_PATH names the real host's libraries, which have the same names.
if(NOT WIN32)
  file(RELATIVE_PATH bin_to_modules /${KORVALIN_INSTALL_BINDIR} /${KORVALIN_INSTALL_MODULEDIR})
  set_target_properties(korvalin-sim PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_modules}")
  set_target_properties(korvalin mx mex fixedpoint PROPERTIES INSTALL_RPATH "$ORIGIN")
  foreach(target korvalin-sim korvalin mx mex fixedpoint)
    target_link_options(${target} PRIVATE -Wl,--disable-new-dtags)
  endforeach()
endif()

install(TARGETS korvalin-sim RUNTIME DESTINATION ${KORVALIN_INSTALL_BINDIR})
# The import libraries of the Windows DLLs serve only to link against them.
install(TARGETS korvalin mx mex fixedpoint
        RUNTIME DESTINATION ${KORVALIN_INSTALL_MODULEDIR}
        LIBRARY DESTINATION ${KORVALIN_INSTALL_MODULEDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT import_libraries EXCLUDE_FROM_ALL)
if(WIN32)
  # The C++ runtime DLLs (cmake/Windows.cmake), found by the loader beside the programs.
  install(FILES ${korvalin_runtime_dlls} DESTINATION ${KORVALIN_INSTALL_BINDIR})
endif()

# The module built for GNU Octave, in a component of its own: the Debian
# package leaves it out, so that it does not depend on Octave's libraries.
# The host functions korvalin_run and korvalin_block beside it, and the help
# texts of all three, so that a closed loop is scripted from the installed tree.
if(TARGET korvalin_octave)
  install(TARGETS korvalin_octave korvalin_run_octave korvalin_block_octave
          LIBRARY DESTINATION ${KORVALIN_INSTALL_OCTAVEDIR} COMPONENT octave)
  install(FILES octave/korvalin.m octave/korvalin_run.m octave/korvalin_block.m
          DESTINATION ${KORVALIN_INSTALL_OCTAVEDIR} COMPONENT octave)
endif()

install(FILES README.md DESTINATION ${KORVALIN_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${KORVALIN_INSTALL_DOCDIR}/docs)

# A man page per command (korvalin-sim, and korvalin-sim-sweep for
# "korvalin-sim sweep" and so on), written by help2man from each command's
# --help and --version, so that each says what its command does.
find_program(KORVALIN_HELP2MAN help2man DOC "help2man, which writes the commands' man pages")
if(NOT CMAKE_CROSSCOMPILING)
  if(KORVALIN_HELP2MAN)
    file(READ ${PROJECT_SOURCE_DIR}/cmake/man_see_also.h2m see_also)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/man_see_also.h2m)
    set(man_pages)
    foreach(command IN ITEMS "" sweep design verify)
      if(command STREQUAL "")
        set(page korvalin-sim)
        set(name "simulate the fixed-point PID block korvalin")
      elseif(command STREQUAL "sweep")
        set(page korvalin-sim-sweep)
        set(name "run korvalin-sim over a grid of parameters on every core")
      elseif(command STREQUAL "design")
        set(page korvalin-sim-design)
        set(name "choose the fraction length of korvalin by running every scenario")
      else()
        set(page korvalin-sim-verify)
        set(name "compare a log recorded on a target with the block's run")
      endif()
      # The page's NAME (a subcommand's page is named as git names its
      # commands' pages) and the pages that go with it.
      set(sections ${PROJECT_BINARY_DIR}/${page}.h2m)
      file(WRITE ${sections} "[NAME]\n${page} \\- ${name}\n${see_also}")
      set(man_page ${PROJECT_BINARY_DIR}/${page}.1)
      string(TOUPPER ${page} title)
      # help2man runs "PROGRAM --help" through the shell: a subcommand goes
      # after the program's path, which holds no space in a build tree.
      add_custom_command(OUTPUT ${man_page}
        COMMAND ${KORVALIN_HELP2MAN} --no-info --no-discard-stderr --include=${sections} --output=${man_page}
                "$<TARGET_FILE:korvalin-sim>$<$<BOOL:${command}>: ${command}>"
        COMMAND ${CMAKE_COMMAND} -DPAGE=${man_page} -DTITLE=${title} -P ${PROJECT_SOURCE_DIR}/cmake/man_title.cmake
        DEPENDS korvalin-sim ${sections} ${PROJECT_SOURCE_DIR}/cmake/man_title.cmake
        COMMENT "Writing the man page ${page}.1 from --help" VERBATIM)
      list(APPEND man_pages ${man_page})
    endforeach()
    add_custom_target(korvalin_man_pages ALL DEPENDS ${man_pages})
    install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(WARNING "help2man not found: the man pages korvalin-sim.1, korvalin-sim-sweep.1, korvalin-sim-design.1 "
                    "and korvalin-sim-verify.1 are not built or installed (Debian package help2man; ./dev deps)")
  endif()
endif()

# qmath/qmath.h as a header-only library and the portable C step as a
# static library, with a CMake package:
#   find_package(korvalin 0.1 REQUIRED)
#   target_link_libraries(app PRIVATE korvalin::qmath)   # "qmath/qmath.h"
#   target_link_libraries(app PRIVATE korvalin::pid_c)   # "korvalin/korvalin_pid.h"
# The C step's sources and the replay harness go to share/korvalin/target/,
# to be copied into a firmware tree.
if(NOT WIN32)
  include(CMakePackageConfigHelpers)
  install(TARGETS qmath korvalin_pid_c EXPORT korvalin_targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES qmath/qmath.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qmath)
  set(korvalin_pid_headers target/korvalin_pid.h target/korvalin_pid_inline.h)
  install(FILES ${korvalin_pid_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvalin)
  install(FILES ${korvalin_pid_headers} target/korvalin_pid.c DESTINATION ${KORVALIN_INSTALL_TARGETDIR})
  install(FILES target/harness/korvalin_replay.h target/harness/korvalin_replay.c
                target/harness/replay_main_stdio.c DESTINATION ${KORVALIN_INSTALL_TARGETDIR}/harness)
  install(EXPORT korvalin_targets NAMESPACE korvalin:: FILE korvalinTargets.cmake
          DESTINATION ${KORVALIN_INSTALL_CMAKEDIR})
  # A 0.x release promises nothing across minor versions.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/korvalinConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
  install(FILES cmake/korvalinConfig.cmake ${PROJECT_BINARY_DIR}/korvalinConfigVersion.cmake
          DESTINATION ${KORVALIN_INSTALL_CMAKEDIR})
endif()

# The release packages, named with the version: a .tar.gz and a .deb for
# Linux, a .zip for each Windows build. cmake/CPackPerGenerator.cmake keeps
# the Octave module out of the .deb.
set(CPACK_PACKAGE_NAME korvalin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Fixed-point PID controller block (MEX S-function) with a stand-in host and a simulator")
set(CPACK_PACKAGE_DESCRIPTION
    "korvalin is a loadable block module for a Simulink-style host: a discrete PID controller in signed 32-bit fixed-point arithmetic, bit-exact. The package holds the module, the stand-in host libraries it loads against, the command-line simulator korvalin-sim and its documentation.")
set(CPACK_PACKAGE_CONTACT "korvalin maintainers <maintainers@korvalin.invalid>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_VERBATIM_VARIABLES ON)
# Release packages carry no debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  # Dependencies as dpkg-shlibdeps finds them (dpkg-dev); the stand-in host
  # libraries are the package's own.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${KORVALIN_INSTALL_MODULEDIR})
  # The Python package (python/CMakeLists.txt), when it was built.
  if(KORVALIN_DEBIAN_RECOMMENDS)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${KORVALIN_DEBIAN_RECOMMENDS}")
  endif()
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackPerGenerator.cmake)
include(CPack)
