# Where an installation puts things: the GNU folders, and a private folder for the platform library.
include(GNUInstallDirs)
set(MORIX_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/morix)

# morix_install_path(<var> <dir>): the install folder <dir> (relative to the prefix, or absolute) as
# an absolute path under the configured prefix.
function(morix_install_path var dir)
  if(NOT IS_ABSOLUTE ${dir})
    set(dir ${CMAKE_INSTALL_PREFIX}/${dir})
  endif()
  set(${var} ${dir} PARENT_SCOPE)
endfunction()

# morix_origin_rpath(<var> FROM <dir> TO <dir>...): a RUNPATH that leads from the install folder
# FROM to each folder after TO, relative to $ORIGIN: an installed tree keeps working wherever it is
# put (cmake --install --prefix, a staged package) and never reaches back into the build tree.
function(morix_origin_rpath var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FROM" "TO")
  morix_install_path(from ${arg_FROM})
  set(result "")
  foreach(to ${arg_TO})
    morix_install_path(to ${to})
    file(RELATIVE_PATH relative ${from} ${to})
    if(relative STREQUAL "")
      list(APPEND result "$ORIGIN")
    else()
      list(APPEND result "$ORIGIN/${relative}")
    endif()
  endforeach()
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

# morix_install_rpath(<target> <rpath>): the target's RUNPATH, installed and in the build tree alike.
function(morix_install_rpath target rpath)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}" BUILD_WITH_INSTALL_RPATH ON)
endfunction()
