# DB_BEGIN on any bytes, then every operation on the loaded file.
set(MORIX_DB_BEGIN_CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/db_begin)

add_executable(db_begin_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/db_begin_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/db_bodies.cpp)
target_compile_definitions(db_begin_fuzz_replay PRIVATE MORIX_FUZZ_REPLAY MORIX_FUZZ_CORPUS="${MORIX_DB_BEGIN_CORPUS}")
target_link_libraries(db_begin_fuzz_replay PRIVATE morixdb_internal)
if(MORIX_TESTS)
  add_test(NAME fuzz_replay_db_begin COMMAND db_begin_fuzz_replay ${MORIX_DB_BEGIN_CORPUS})
  set_tests_properties(fuzz_replay_db_begin PROPERTIES ENVIRONMENT "MORIX_INSTANCE=private")
endif()

if(MORIX_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Coverage of the library itself guides the fuzzer.
  target_compile_options(morixdb_objects PRIVATE -fsanitize=fuzzer-no-link)
  add_executable(db_begin_fuzz ${CMAKE_CURRENT_LIST_DIR}/db_begin_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/db_bodies.cpp)
  target_compile_options(db_begin_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(db_begin_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(db_begin_fuzz PRIVATE morixdb_internal)
endif()
