# Benchmarks of keys, key names and text formatting in MORIXDB.
add_executable(db_keys_bench ${CMAKE_CURRENT_LIST_DIR}/db_keys_bench.cpp)
target_link_libraries(db_keys_bench PRIVATE morixdb_internal benchmark::benchmark)
