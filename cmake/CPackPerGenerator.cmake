# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE). The Debian
# package installs everything but the Octave module, which would make it
# depend on Octave's libraries; the archives hold everything installed.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL_IN_ONE_PACKAGE ON)
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL octave import_libraries)
endif()
