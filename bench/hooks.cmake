# The hooks engine's per-event paths, on the headless desktop with a real data base.
add_executable(hooks_bench ${CMAKE_CURRENT_LIST_DIR}/hooks_bench.cpp)
target_link_libraries(hooks_bench PRIVATE morixwh_internal morixdb_internal morixplat benchmark::benchmark)
