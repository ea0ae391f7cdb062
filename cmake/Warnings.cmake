# korvalin_warnings(target): the project's warning set on one target.
function(korvalin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wsign-conversion -Wold-style-cast -Wcast-align)
  # GCC 12 at -O2 and above reports overlapping copies inside libstdc++'s own
  # std::string concatenation ("literal" + std::string): a false positive of
  # its -Wrestrict (GCC bug 105329), which later releases do not report. The
  # warning is off for GCC 12 and older; clang and later GCCs keep it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(KORVALIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
