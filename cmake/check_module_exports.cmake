# Fails unless the module file exports exactly one symbol, mexFunction.
#   cmake -DNM=<nm> -DMODULE=<module file> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "FAIL: ${NM} could not read ${MODULE}")
endif()
# One line per symbol, its name first.
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " .*" "" name "${line}")
  list(APPEND exported ${name})
endforeach()
if(NOT exported STREQUAL "mexFunction")
  message(FATAL_ERROR "FAIL: ${MODULE} exports [${exported}]; only mexFunction must be visible")
endif()
message(STATUS "${MODULE} exports mexFunction alone")
