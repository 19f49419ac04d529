# The window layer with the headless backend, appended to the platform library; the terminal
# backend, which links ncurses, is a library of its own (MORIXPLAT_TERMINAL_SOURCES) that only the
# programs that take over a terminal link.
list(APPEND MORIXPLAT_WINDOW_SOURCES
  # State, classes and windows
  ${CMAKE_CURRENT_LIST_DIR}/state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/classes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/create_destroy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coordinates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/foreign.cpp
  # Messages and input
  ${CMAKE_CURRENT_LIST_DIR}/queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/defwindowproc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/own_seat.cpp
  # Drawing and the screen
  ${CMAKE_CURRENT_LIST_DIR}/paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nonclient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shown_windows.cpp
  # Menus, dialogs and controls
  ${CMAKE_CURRENT_LIST_DIR}/menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
  # The system, the session and the backend in use
  ${CMAKE_CURRENT_LIST_DIR}/system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend.cpp
  # Test driving on the headless backend
  ${CMAKE_CURRENT_LIST_DIR}/headless_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_desktop.cpp
  # The backend without a screen
  ${CMAKE_CURRENT_LIST_DIR}/../headless/headless.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../profile.cpp)
list(APPEND MORIXPLAT_TERMINAL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../terminal/terminal.cpp)
find_library(MORIX_NCURSESW_LIB ncursesw REQUIRED)
list(APPEND MORIXPLAT_TERMINAL_LIBS ${MORIX_NCURSESW_LIB})
