# Benchmarks of the window layer: a full repaint of a large terminal screen, and SendMessage.
add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
target_link_libraries(window_bench PRIVATE morixplat morixplat_term benchmark::benchmark)
