# Benchmarks of the macro file: cache hits, DB_BEGIN of large blocks, DB_HOTKEY, DB_MATCH, DB_SORT.
add_executable(db_file_bench ${CMAKE_CURRENT_LIST_DIR}/db_file_bench.cpp)
target_link_libraries(db_file_bench PRIVATE morixdb_internal benchmark::benchmark)
