# The input side of the platform: hooks on the path of input, the clipboard.
list(APPEND MORIXPLAT_INPUT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/system_hooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/route.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp)
