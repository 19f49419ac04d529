# The viewer on the headless backend: building and painting the list, opening a large macro view,
# and a page of scrolling in either window.
add_executable(viewer_bench ${CMAKE_CURRENT_LIST_DIR}/viewer_bench.cpp)
target_link_libraries(viewer_bench PRIVATE morixfv_core benchmark::benchmark)
