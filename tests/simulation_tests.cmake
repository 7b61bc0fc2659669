# SPDX-License-Identifier: MIT
# The fleet simulation: deterministic runs of upgrade-many and set-ip-many
# on virtual time, one seed each (tests/simulation/fleet_simulation.h).
add_library(qmb_fleet_simulation STATIC ${CMAKE_CURRENT_SOURCE_DIR}/simulation/scenario.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simulation/fleet_simulation.cpp)
target_link_libraries(qmb_fleet_simulation PUBLIC qmb_test_support qmb_boxsim_core qmb_upgrade qmb_cli_core)

add_executable(qmb520-simulate ${CMAKE_CURRENT_SOURCE_DIR}/simulation/simulate_main.cpp)
target_link_libraries(qmb520-simulate PRIVATE qmb_fleet_simulation)
add_dependencies(unit-tests qmb520-simulate)

qmb_unit_test(TestFleetSimulation)
target_link_libraries(TestFleetSimulation PRIVATE qmb_fleet_simulation)

# The smoke: a few thousand seeds, well under a minute on two cores in an
# optimised build (scripts/soak.sh runs as many as asked).
set(QMB_SIMULATION_SMOKE_SEEDS 5000 CACHE STRING "Seeds the fleet simulation's smoke test runs")
add_test(NAME FleetSimulationSmoke COMMAND qmb520-simulate --seeds 1..${QMB_SIMULATION_SMOKE_SEEDS})
set_tests_properties(FleetSimulationSmoke PROPERTIES LABELS unit)
