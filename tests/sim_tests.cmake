# SPDX-License-Identifier: MIT
# The box simulator: its pure parts as unit tests, and the library that
# starts it for the end-to-end tests.
add_library(qmb_sim_process STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/sim_process.cpp)
target_link_libraries(qmb_sim_process PUBLIC qmb_platform)
target_compile_definitions(qmb_sim_process PRIVATE
  QMB_BOXSIM_PATH="$<TARGET_FILE:qmb520-boxsim>" QMB_CLI_PATH="$<TARGET_FILE:qmb520>")
add_dependencies(qmb_sim_process qmb520-boxsim qmb520)

qmb_unit_test(TestSimConfig)
qmb_unit_test(TestSimNetworkGuard)
qmb_unit_test(TestSimTransferReceiver)
target_link_libraries(TestSimTransferReceiver PRIVATE qmb_upgrade)
qmb_unit_test(TestSimTransferConnection)
qmb_unit_test(TestSimBoxRestart)
