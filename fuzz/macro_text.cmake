# The macro text of morix export and import, read from any bytes and written again.
morix_fuzz_target(macro_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/macro_text_fuzz.cpp
  LIBRARIES morix_controller)
