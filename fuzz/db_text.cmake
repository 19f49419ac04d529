# STR_TO_VALUE, SPLIT_PATH and SPF on any text.
morix_fuzz_target(db_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/db_text_fuzz.cpp LIBRARIES morixdb_internal)
