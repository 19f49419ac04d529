# morix_export_map(<target> <version-script>): the library exports exactly what its script lists.
function(morix_export_map target script)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  # The library's calls of its own functions go straight to them, not through the dynamic linker
  # at their first call: they are not for others to replace.
  target_link_options(${target} PRIVATE "-Wl,-Bsymbolic-functions")
  # clang puts the sanitizer runtimes into programs only: an instrumented library leaves their
  # symbols to the program that loads it.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (MORIX_FUZZ OR MORIX_SANITIZE)))
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${script})
endfunction()
