# SPDX-License-Identifier: MIT
# Benchmarks of the window (scripts/bench.sh window_NAME). Each needs an X
# display and starts its own Xvfb when none is set.
if(NOT TARGET qmb_ui OR NOT TARGET qmb_sim_process)
  return()
endif()

add_library(qmb_bench_window_display STATIC ${CMAKE_CURRENT_SOURCE_DIR}/window_display.cpp)
target_include_directories(qmb_bench_window_display PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(qmb_bench_window_display PRIVATE
  QMB_WITH_XVFB="${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh")

find_package(Qt6 REQUIRED COMPONENTS Widgets)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB IMPORTED_TARGET xcb)
if(XCB_FOUND)
  add_executable(bench_window_startup ${CMAKE_CURRENT_SOURCE_DIR}/window_startup.cpp)
  target_link_libraries(bench_window_startup PRIVATE qmb_bench_window_display PkgConfig::XCB)
  target_compile_definitions(bench_window_startup PRIVATE QMB_UTILITY_PATH="$<TARGET_FILE:qmb520-utility>")
  add_dependencies(bench_window_startup qmb520-utility)
endif()

add_executable(bench_window_search_ticks ${CMAKE_CURRENT_SOURCE_DIR}/window_search_ticks.cpp)
target_link_libraries(bench_window_search_ticks PRIVATE qmb_bench_window_display qmb_ui qmb_sim_process)

add_executable(bench_window_upgrade_events ${CMAKE_CURRENT_SOURCE_DIR}/window_upgrade_events.cpp)
target_link_libraries(bench_window_upgrade_events PRIVATE qmb_bench_window_display qmb_ui qmb_sim_process
  qmb_boxsim_core)

add_executable(bench_window_upgrade_cpu ${CMAKE_CURRENT_SOURCE_DIR}/window_upgrade_cpu.cpp)
target_link_libraries(bench_window_upgrade_cpu PRIVATE qmb_bench_window_display qmb_ui qmb_sim_process
  qmb_boxsim_core)

add_executable(bench_window_many_upgrade_cpu ${CMAKE_CURRENT_SOURCE_DIR}/window_many_upgrade_cpu.cpp)
target_link_libraries(bench_window_many_upgrade_cpu PRIVATE qmb_bench_window_display qmb_ui qmb_sim_process
  qmb_boxsim_core)

add_executable(bench_window_many_upgrade_events ${CMAKE_CURRENT_SOURCE_DIR}/window_many_upgrade_events.cpp)
target_link_libraries(bench_window_many_upgrade_events PRIVATE qmb_bench_window_display qmb_ui qmb_sim_process
  qmb_boxsim_core)

add_executable(bench_window_search_cpu ${CMAKE_CURRENT_SOURCE_DIR}/window_search_cpu.cpp)
target_link_libraries(bench_window_search_cpu PRIVATE qmb_bench_window_display qmb_ui qmb_sim_process)
