# morix_export_map(<target> <version-script>): the library exports exactly what its script lists.
function(morix_export_map target script)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  # clang puts the sanitizer runtimes into programs only: an instrumented library leaves their
  # symbols to the program that loads it.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (MORIX_FUZZ OR MORIX_SANITIZE)))
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${script})
endfunction()
