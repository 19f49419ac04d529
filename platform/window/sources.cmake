# The window layer and its two backends, appended to the platform library.
list(APPEND MORIXPLAT_WINDOW_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nonclient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../backend/headless.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../backend/terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../profile.cpp)
find_library(MORIX_NCURSESW_LIB ncursesw REQUIRED)
list(APPEND MORIXPLAT_WINDOW_LIBS ${MORIX_NCURSESW_LIB})
