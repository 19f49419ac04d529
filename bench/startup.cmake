# The start of morix (--version) beside a C++ hello: what loading and starting its libraries costs.
add_executable(startup_hello ${CMAKE_CURRENT_LIST_DIR}/startup_hello.cpp)
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE benchmark::benchmark)
target_compile_definitions(startup_bench PRIVATE STARTUP_HELLO_PATH="$<TARGET_FILE:startup_hello>"
                                                 MORIX_PATH="$<TARGET_FILE:morix>")
add_dependencies(startup_bench startup_hello morix)
