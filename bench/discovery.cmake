# SPDX-License-Identifier: MIT
# Benchmarks of discovery and its CPU cost (scripts/bench.sh NAME).

# Against the simulator, which the end-to-end tests' library starts.
if(TARGET qmb_sim_process)
  add_executable(bench_discovery ${CMAKE_CURRENT_SOURCE_DIR}/discovery_bench.cpp)
  target_link_libraries(bench_discovery PRIVATE qmb_protocol qmb_sim_process)
  add_executable(bench_cli_search_cpu ${CMAKE_CURRENT_SOURCE_DIR}/cli_search_cpu_bench.cpp)
  target_link_libraries(bench_cli_search_cpu PRIVATE qmb_protocol qmb_sim_process)
endif()
