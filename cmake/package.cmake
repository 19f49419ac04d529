# What a program that uses Morix needs from an installation (the development component): the public
# headers, the CMake package (find_package(Morix): Morix::morixdb, Morix::morixwh) and the pkg-config
# files; and the man pages, with the programs. The programs and libraries install themselves in their
# own folders; the platform library is private and appears in neither interface.
include(CMakePackageConfigHelpers)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/morix DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT ${MORIX_COMPONENT_DEV} FILES_MATCHING PATTERN "*.h")

# The man pages are written beside the code; whichever are there get installed, compressed as man
# reads them and Debian wants them (the most, without the file's name and time).
find_program(MORIX_GZIP gzip REQUIRED)
file(GLOB MORIX_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
set(man_pages_gz "")
foreach(page ${MORIX_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz} COMMAND ${MORIX_GZIP} -9nc ${page} > ${gz} DEPENDS ${page}
                     VERBATIM)
  list(APPEND man_pages_gz ${gz})
endforeach()
add_custom_target(morix_man_pages ALL DEPENDS ${man_pages_gz})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
if(man_pages_gz)
  install(FILES ${man_pages_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${MORIX_COMPONENT_PROGRAMS})
endif()

set(MORIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morix)
install(EXPORT MorixTargets NAMESPACE Morix:: DESTINATION ${MORIX_CMAKE_DIR}
        COMPONENT ${MORIX_COMPONENT_DEV})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/MorixConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/MorixConfig.cmake INSTALL_DESTINATION ${MORIX_CMAKE_DIR})
# Within a major version the exports only grow.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/MorixConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/MorixConfig.cmake
              ${CMAKE_BINARY_DIR}/package/MorixConfigVersion.cmake
        DESTINATION ${MORIX_CMAKE_DIR} COMPONENT ${MORIX_COMPONENT_DEV})

# The .pc files name their folders relative to where they are installed (${pcfiledir}), so they stay
# right for a prefix given at install time (cmake --install --prefix) and for a staged tree.
set(MORIX_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
morix_install_path(pc_dir ${MORIX_PC_DIR})
file(RELATIVE_PATH MORIX_PC_PREFIX ${pc_dir} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" MORIX_PC_PREFIX "\${pcfiledir}/${MORIX_PC_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
    set(MORIX_PC_${dir} ${CMAKE_INSTALL_${dir}})
  else()
    set(MORIX_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
foreach(library morixdb morixwh)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${library}.pc.in ${CMAKE_BINARY_DIR}/package/${library}.pc
                 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/${library}.pc DESTINATION ${MORIX_PC_DIR}
          COMPONENT ${MORIX_COMPONENT_DEV})
endforeach()
