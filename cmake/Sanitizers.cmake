# With KORVALIN_SANITIZE every target is built with ASan + UBSan, and any
# finding stops the program (no recovery), so a test that trips one fails.
if(KORVALIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
endif()
