# Programs reading through one shared instance at once, against one alone: exports that only read
# hold the instance lock together.
add_executable(db_readers_bench ${CMAKE_CURRENT_LIST_DIR}/db_readers_bench.cpp)
target_link_libraries(db_readers_bench PRIVATE morixdb_internal benchmark::benchmark)
