if(MORIX_SANITIZE)
  # GCC's -fsanitize=undefined leaves out float-cast-overflow; timings and parsed numbers need it.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

if(MORIX_FUZZ)
  # The fuzz targets drive the libraries, so every library and program of the tree is built with the
  # fuzzer's coverage and the sanitizers, not only the targets' own code. The shared libraries are
  # instrumented too, so everything that links them needs the runtimes: hence the whole tree.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MORIX_FUZZ needs clang: configure with "
                        "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ (see fuzz/README.md)")
  endif()
  # A report that only prints would go unseen by libFuzzer: every one ends the run.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
