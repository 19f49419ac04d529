# What a program that uses Morix needs from an installation: the public headers, the man pages, the
# CMake package (find_package(Morix): Morix::morixdb, Morix::morixwh) and the pkg-config files. The
# programs and libraries install themselves in their own folders; the platform library is private and
# appears in neither interface.
include(CMakePackageConfigHelpers)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/morix DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

# The man pages are written beside the code; whichever are there get installed.
file(GLOB MORIX_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
if(MORIX_MAN_PAGES)
  install(FILES ${MORIX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(MORIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morix)
install(EXPORT MorixTargets NAMESPACE Morix:: DESTINATION ${MORIX_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/MorixConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/MorixConfig.cmake INSTALL_DESTINATION ${MORIX_CMAKE_DIR})
# Within a major version the exports only grow.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/MorixConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/MorixConfig.cmake
              ${CMAKE_BINARY_DIR}/package/MorixConfigVersion.cmake
        DESTINATION ${MORIX_CMAKE_DIR})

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
  install(FILES ${CMAKE_BINARY_DIR}/package/${library}.pc DESTINATION ${MORIX_PC_DIR})
endforeach()
