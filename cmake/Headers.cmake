# korvalin_headers(target scope folder...): the headers of the folders, found
# under their paths in the repository ("host/simstruct.h"), for the target
# (PRIVATE) or for the target and whatever links it (PUBLIC, INTERFACE).
#
# Each target gets an include root of its own in the build tree, holding a
# link to each of its folders and nothing else. A file therefore sees only
# the headers of the targets it links: including a header of a folder the
# target does not depend on fails to build, which is what keeps the module's
# dependencies pointing one way. A folder belongs to one target only, so no
# header is reachable under two roots.
function(korvalin_headers target scope)
  set(root ${korvalin_BINARY_DIR}/include/${target})
  foreach(folder IN LISTS ARGN)
    set(link ${root}/${folder})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${link})
      file(CREATE_LINK ${korvalin_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
    endif()
  endforeach()
  # The root is of the build tree; an installed target names its own.
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()

# korvalin_header_alias(target scope alias folder): the headers of the folder,
# found under the alias for the target ("engine_host/host_adapter.h"). One
# interface served by a different folder in each build: every host gives the
# engine its own adapter under the same name.
function(korvalin_header_alias target scope alias folder)
  set(root ${korvalin_BINARY_DIR}/include/${target})
  set(link ${root}/${alias})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(NOT current STREQUAL ${korvalin_SOURCE_DIR}/${folder})
      file(REMOVE ${link})
    endif()
  endif()
  if(NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${korvalin_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()
