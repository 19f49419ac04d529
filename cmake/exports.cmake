# morix_export_map(<target> <version-script>): the library exports exactly what its script lists.
function(morix_export_map target script)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}" "-Wl,--no-undefined")
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${script})
endfunction()
