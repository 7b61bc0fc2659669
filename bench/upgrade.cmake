# SPDX-License-Identifier: MIT
# Benchmarks of the firmware image and the transfer (scripts/bench.sh NAME).
find_package(benchmark REQUIRED)

add_executable(bench_image_load ${CMAKE_CURRENT_SOURCE_DIR}/image_load_bench.cpp)
target_link_libraries(bench_image_load PRIVATE qmb_upgrade qmb_boxsim_core benchmark::benchmark)

find_package(Threads REQUIRED)
add_executable(bench_upgrade_memory ${CMAKE_CURRENT_SOURCE_DIR}/upgrade_memory_bench.cpp)
target_link_libraries(bench_upgrade_memory PRIVATE qmb_upgrade qmb_boxsim_core Threads::Threads)

# Against the simulator, which the end-to-end tests' library starts.
if(TARGET qmb_sim_process)
  add_executable(bench_upgrade_throughput ${CMAKE_CURRENT_SOURCE_DIR}/upgrade_throughput_bench.cpp)
  target_link_libraries(bench_upgrade_throughput PRIVATE qmb_upgrade qmb_sim_process)
endif()

# Many boxes at once on the transfer engine, and the single upgrade's CPU.
if(TARGET qmb_sim_process)
  add_executable(bench_upgrade_many ${CMAKE_CURRENT_SOURCE_DIR}/upgrade_many_bench.cpp)
  target_link_libraries(bench_upgrade_many PRIVATE qmb_upgrade qmb_sim_process qmb_boxsim_core)
  add_dependencies(bench_upgrade_many qmb520)
endif()

# upgrade-many of boxes given by address against one upgrade.
if(TARGET qmb_sim_process)
  add_executable(bench_upgrade_many_by_address ${CMAKE_CURRENT_SOURCE_DIR}/upgrade_many_by_address_bench.cpp)
  target_link_libraries(bench_upgrade_many_by_address PRIVATE qmb_sim_process qmb_boxsim_core)
endif()
