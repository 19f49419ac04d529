# Morix on the desktop: the launchers of morix run (with its window) and of the viewer in the
# desktop's menu, the icon they show, and a systemd user unit for a session that systemd starts.
# They go with the programs (no component named).
set(desktop_source ${CMAKE_SOURCE_DIR}/packaging/desktop)
install(FILES ${desktop_source}/morix.desktop ${desktop_source}/morixfv.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_source}/morix.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The user units' folder: where systemd's pkg-config file puts them for this prefix (relative to the
# prefix whenever it lies below it, so that cmake --install --prefix moves it too), else
# lib/systemd/user.
set(unit_dir lib/systemd/user)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --define-variable=prefix=${CMAKE_INSTALL_PREFIX}
                          --variable=systemduserunitdir systemd
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
                  ERROR_QUIET)
  if(status EQUAL 0 AND IS_ABSOLUTE "${found}")
    file(RELATIVE_PATH relative ${CMAKE_INSTALL_PREFIX} ${found})
    if(relative MATCHES "^\\.\\./")
      set(unit_dir ${found})
    else()
      set(unit_dir ${relative})
    endif()
  endif()
endif()
set(MORIX_SYSTEMD_USER_UNIT_DIR ${unit_dir} CACHE STRING
    "Where the systemd user unit morix.service is installed, under the prefix")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/systemd/morix.service
        DESTINATION ${MORIX_SYSTEMD_USER_UNIT_DIR})
