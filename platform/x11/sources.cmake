# The X11 desktop backend, built as a module of its own (MORIXPLAT_X11_MODULE_SOURCES, linking the X
# client libraries) when they are there (Debian: libx11-dev libxtst-dev libxi-dev libxres-dev libxext-dev libxft-dev); the
# platform library gets the loader that forwards x11.h to it. Without them the platform says it has
# none.
option(MORIX_X11 "Build the X11 desktop backend" ON)
find_package(X11)
if(MORIX_X11 AND X11_FOUND AND X11_Xtst_FOUND AND X11_Xi_FOUND AND X11_XRes_FOUND AND X11_Xkb_FOUND
   AND X11_Xft_FOUND AND X11_Xshape_FOUND)
  list(APPEND MORIXPLAT_X11_SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader.cpp)
  list(APPEND MORIXPLAT_X11_MODULE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/module.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/display.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guardian.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hotkey_gate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/injector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_event.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keymap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keystate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_player.cpp
    ${CMAKE_CURRENT_LIST_DIR}/record.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows_only_desktop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../x11_drawing/cell_font.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../x11_drawing/surfaces.cpp)
  list(APPEND MORIXPLAT_X11_LIBS X11::X11 X11::Xtst X11::Xi X11::XRes X11::Xft X11::Xext)
  set(MORIX_HAVE_X11 ON CACHE INTERNAL "the platform has the X11 desktop")
else()
  list(APPEND MORIXPLAT_X11_SOURCES ${CMAKE_CURRENT_LIST_DIR}/absent.cpp)
  set(MORIX_HAVE_X11 OFF CACHE INTERNAL "the platform has the X11 desktop")
  message(STATUS "X11 client libraries not found: the platform is built without the X11 desktop")
endif()
