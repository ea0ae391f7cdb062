# korvalin_warnings(target): the project's warning set on one target.
function(korvalin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wsign-conversion -Wold-style-cast -Wcast-align)
  if(KORVALIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
