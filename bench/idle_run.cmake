# An idle morix run on a private Xvfb: the wake-ups of all its threads over a minute, and its
# resident memory. Built only where morix has the X11 desktop; it takes a few minutes, so nothing
# is registered with CTest (run build/bin/idle_run_bench).
find_package(X11)
if(NOT (X11_FOUND AND X11_Xtst_FOUND AND X11_Xi_FOUND AND MORIX_HAVE_X11))
  message(STATUS "idle_run_bench is not built: it needs X11 with Xtst and Xi and morix with the X11 desktop")
  return()
endif()

# The focused test application; the tests build it, and without them the bench builds its own.
if(TARGET morix_xlog_app)
  set(MORIX_IDLE_BENCH_APP morix_xlog_app)
else()
  add_executable(idle_bench_xlog_app ${CMAKE_SOURCE_DIR}/tests/x11/xlog_app.cpp)
  target_link_libraries(idle_bench_xlog_app PRIVATE X11::X11)
  set(MORIX_IDLE_BENCH_APP idle_bench_xlog_app)
endif()

add_executable(idle_run_bench ${CMAKE_CURRENT_LIST_DIR}/idle_run_bench.cpp)
target_link_libraries(idle_run_bench PRIVATE morix_controller X11::X11 X11::Xtst X11::Xi benchmark::benchmark)
target_compile_definitions(idle_run_bench PRIVATE
  MORIX_XLOG_APP="$<TARGET_FILE:${MORIX_IDLE_BENCH_APP}>" MORIX_PATH="$<TARGET_FILE:morix>")
add_dependencies(idle_run_bench ${MORIX_IDLE_BENCH_APP} morix)
