# The layer's windows on a private Xvfb: a hotkey of morix run to its box drawn, a key to its cell
# drawn, a full repaint of an 80 by 25 window. Built only where morix has the X11 desktop; nothing
# is registered with CTest (it needs Xvfb and takes about a minute).
find_package(X11)
if(NOT (X11_FOUND AND X11_Xtst_FOUND AND X11_Xi_FOUND AND MORIX_HAVE_X11))
  message(STATUS "drawing_bench is not built: it needs X11 with Xtst and Xi and morix with the X11 desktop")
  return()
endif()

# The focused test application; the tests build it, and without them the bench builds its own.
if(TARGET morix_xlog_app)
  set(MORIX_DRAWING_BENCH_APP morix_xlog_app)
else()
  add_executable(drawing_bench_xlog_app ${CMAKE_SOURCE_DIR}/tests/x11/xlog_app.cpp)
  target_link_libraries(drawing_bench_xlog_app PRIVATE X11::X11)
  set(MORIX_DRAWING_BENCH_APP drawing_bench_xlog_app)
endif()

add_executable(drawing_bench ${CMAKE_CURRENT_LIST_DIR}/drawing_bench.cpp)
target_link_libraries(drawing_bench PRIVATE morix_controller morixplat X11::X11 X11::Xtst X11::Xi
                      benchmark::benchmark)
target_compile_definitions(drawing_bench PRIVATE
  MORIX_XLOG_APP="$<TARGET_FILE:${MORIX_DRAWING_BENCH_APP}>" MORIX_PATH="$<TARGET_FILE:morix>")
add_dependencies(drawing_bench ${MORIX_DRAWING_BENCH_APP} morix morixplat_x11)
