# Writes OUTPUT, the definition of korvalin::sim::versionText(): the
# project's VERSION, followed by the git description of SOURCE_DIR when that
# is a git checkout ("0.1.0 (git 1c9201f-dirty)"). Run at every build; the
# file is rewritten only when its text changes, so an unchanged checkout
# rebuilds nothing.
#   cmake -DVERSION=0.1.0 -DSOURCE_DIR=<repository> -DOUTPUT=<file> -P version_source.cmake
set(text "${VERSION}")
find_program(KORVALIN_GIT git)
if(KORVALIN_GIT AND EXISTS "${SOURCE_DIR}/.git")
  # --no-optional-locks: describing the checkout must never take the index
  # lock from a git command the user is running at the same time.
  execute_process(COMMAND ${KORVALIN_GIT} --no-optional-locks -C "${SOURCE_DIR}" describe --always --dirty --tags
                  OUTPUT_VARIABLE description OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND description MATCHES "^[-.A-Za-z0-9_]+$")
    set(text "${VERSION} (git ${description})")
  endif()
endif()
set(content "// Generated at build time by cmake/version_source.cmake.
#include \"sim/run/version.h\"

const char *korvalin::sim::versionText() { return \"${text}\"; }
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
