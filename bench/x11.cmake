# morix record, play and run on a private Xvfb, measured from outside by a RECORD client of the
# bench's own: fidelity and timing of replays, CPU per event, and the latency of grabbed hotkeys.
# Built only where morix has the X11 desktop; nothing is registered with CTest.
find_package(X11)
if(NOT (X11_FOUND AND X11_Xtst_FOUND AND X11_Xi_FOUND AND MORIX_HAVE_X11))
  message(STATUS "x11_bench is not built: it needs X11 with Xtst and Xi and morix with the X11 desktop")
  return()
endif()

# The focused test application; the tests build it, and without them the bench builds its own.
if(TARGET morix_xlog_app)
  set(MORIX_X11_BENCH_APP morix_xlog_app)
else()
  add_executable(x11_bench_xlog_app ${CMAKE_SOURCE_DIR}/tests/x11/xlog_app.cpp)
  target_link_libraries(x11_bench_xlog_app PRIVATE X11::X11)
  set(MORIX_X11_BENCH_APP x11_bench_xlog_app)
endif()

add_executable(x11_bench ${CMAKE_CURRENT_LIST_DIR}/x11_bench.cpp)
target_link_libraries(x11_bench PRIVATE morix_controller X11::X11 X11::Xtst X11::Xi benchmark::benchmark)
target_compile_definitions(x11_bench PRIVATE
  MORIX_XLOG_APP="$<TARGET_FILE:${MORIX_X11_BENCH_APP}>" MORIX_PATH="$<TARGET_FILE:morix>")
add_dependencies(x11_bench ${MORIX_X11_BENCH_APP} morix)
