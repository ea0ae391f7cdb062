# Where an installed tree keeps each part, relative to the prefix. On Linux
# the usual tree, with the module and the stand-in host libraries it loads
# against in a folder of their own; on Windows one flat folder, since the
# loader finds DLLs beside the program.
include(GNUInstallDirs)
if(WIN32)
  set(KORVALIN_INSTALL_BINDIR .)
  set(KORVALIN_INSTALL_MODULEDIR .)
  set(KORVALIN_INSTALL_DOCDIR .)
else()
  set(KORVALIN_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KORVALIN_INSTALL_MODULEDIR lib/korvalin)
  set(KORVALIN_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/korvalin)
endif()
set(KORVALIN_INSTALL_OCTAVEDIR ${KORVALIN_INSTALL_MODULEDIR}/octave)
set(KORVALIN_INSTALL_CMAKEDIR lib/cmake/korvalin)
# The portable C step and its replay harness, to be copied into a firmware tree.
set(KORVALIN_INSTALL_TARGETDIR ${CMAKE_INSTALL_DATAROOTDIR}/korvalin/target)
