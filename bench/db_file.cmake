# Benchmarks of the macro file: cache hits, DB_BEGIN of large blocks, DB_HOTKEY, DB_MATCH, DB_SORT,
# and morix ls of a large file as a whole process beside ls -l of it.
add_executable(db_file_bench ${CMAKE_CURRENT_LIST_DIR}/db_file_bench.cpp)
target_link_libraries(db_file_bench PRIVATE morixdb_internal benchmark::benchmark)
target_compile_definitions(db_file_bench PRIVATE MORIX_PATH="$<TARGET_FILE:morix>")
add_dependencies(db_file_bench morix)
