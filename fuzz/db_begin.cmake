# DB_BEGIN on any bytes, then every operation on the loaded file.
morix_fuzz_target(db_begin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/db_begin_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/db_bodies.cpp
  LIBRARIES morixdb_internal)
