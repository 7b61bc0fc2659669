# SPDX-License-Identifier: MIT
# Seeds a second of the fleet simulation (scripts/bench.sh simulation).
# The simulation's library comes with the tests.
if(NOT TARGET qmb_fleet_simulation)
  return()
endif()
find_package(benchmark REQUIRED)

add_executable(bench_simulation ${CMAKE_CURRENT_SOURCE_DIR}/simulation_bench.cpp)
target_link_libraries(bench_simulation PRIVATE qmb_fleet_simulation benchmark::benchmark)
