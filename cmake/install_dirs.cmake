# Where an installation puts things: the GNU folders, and a private folder for the platform library.
include(GNUInstallDirs)
set(MORIX_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/morix)
# The library folder of the build tree: the installation's, relative to the prefix (lib, or
# lib/x86_64-linux-gnu where a packager's prefix gives one); lib when it is an absolute folder. The
# programs' RUNPATH leads from bin/ to it in both trees alike when the installation's binary folder
# is bin, as it is unless a packager says otherwise.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(MORIX_BUILD_LIBDIR lib)
else()
  set(MORIX_BUILD_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()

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

# morix_install_rpath(<target> <rpath>): the target's RUNPATH, in the build tree as installed
# (relative to $ORIGIN, so the same in both).
function(morix_install_rpath target rpath)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}" BUILD_WITH_INSTALL_RPATH ON)
endfunction()

# The packages an installation is split into (cmake --install --component, and cpack's Debian
# packages, cmake/deb.cmake): the two libraries, what a program that uses them is built with, and
# the programs. Whatever is installed without naming a component (completions, desktop files, man
# pages, icons) goes with the programs.
set(MORIX_COMPONENT_DB libmorixdb${PROJECT_VERSION_MAJOR})
set(MORIX_COMPONENT_WH libmorixwh${PROJECT_VERSION_MAJOR})
set(MORIX_COMPONENT_DEV libmorix-dev)
set(MORIX_COMPONENT_PROGRAMS morix)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME ${MORIX_COMPONENT_PROGRAMS})
