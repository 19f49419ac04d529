if(MORIX_SANITIZE)
  # GCC's -fsanitize=undefined leaves out float-cast-overflow; timings and parsed numbers need it.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
