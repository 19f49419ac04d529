# Benchmarks of the event streams and macro definitions: reading a cached body, recording journal
# events, defining a 64 KiB recording in a file of 600 macros.
add_executable(db_events_bench ${CMAKE_CURRENT_LIST_DIR}/db_events_bench.cpp)
target_link_libraries(db_events_bench PRIVATE morixdb_internal benchmark::benchmark)
