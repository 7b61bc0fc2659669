# SPDX-License-Identifier: MIT
# End-to-end tests: real sockets against the simulator, each executable
# inside its own private network (scripts/sandbox.sh).

# Discovery: search, find, purge, IP change.
add_executable(TestEndToEndDiscovery TestEndToEndDiscovery.cpp)
target_link_libraries(TestEndToEndDiscovery PRIVATE qmb_sim_process qmb_protocol GTest::gtest_main)
qmb_sandbox_test(TestEndToEndDiscovery $<TARGET_FILE:TestEndToEndDiscovery>)

# The companion's set-ip, image and upgrade commands.
add_executable(TestEndToEndCliSetIp TestEndToEndCliSetIp.cpp)
target_link_libraries(TestEndToEndCliSetIp PRIVATE qmb_sim_process GTest::gtest_main)
qmb_sandbox_test(TestEndToEndCliSetIp $<TARGET_FILE:TestEndToEndCliSetIp>)
add_executable(TestEndToEndCliUpgrade TestEndToEndCliUpgrade.cpp)
target_link_libraries(TestEndToEndCliUpgrade PRIVATE qmb_sim_process qmb_boxsim_core qmb_protocol GTest::gtest_main)
qmb_sandbox_test(TestEndToEndCliUpgrade $<TARGET_FILE:TestEndToEndCliUpgrade>)
# The companion on a pseudo-terminal: the password prompt.
add_executable(TestEndToEndCliTerminal TestEndToEndCliTerminal.cpp)
target_link_libraries(TestEndToEndCliTerminal PRIVATE qmb_sim_process qmb_boxsim_core GTest::gtest_main)
qmb_sandbox_test(TestEndToEndCliTerminal $<TARGET_FILE:TestEndToEndCliTerminal>)

# A host with two adapters, each leading to a segment of boxes of its own.
add_executable(TestEndToEndTwoSegments TestEndToEndTwoSegments.cpp)
target_link_libraries(TestEndToEndTwoSegments PRIVATE qmb_sim_process qmb_protocol GTest::gtest_main)
qmb_sandbox_test(TestEndToEndTwoSegments --two-segments $<TARGET_FILE:TestEndToEndTwoSegments>)

# upgrade-many and set-ip-many against many simulated boxes.
add_executable(TestEndToEndUpgradeMany TestEndToEndUpgradeMany.cpp)
target_link_libraries(TestEndToEndUpgradeMany PRIVATE qmb_sim_process qmb_boxsim_core GTest::gtest_main)
qmb_sandbox_test(TestEndToEndUpgradeMany $<TARGET_FILE:TestEndToEndUpgradeMany>)

# 200 transfers in batches of 32 in one process: no descriptor or memory left behind.
add_executable(TestEngineSoak TestEngineSoak.cpp)
target_link_libraries(TestEngineSoak PRIVATE qmb_sim_process qmb_upgrade GTest::gtest_main)
qmb_sandbox_test(TestEngineSoak $<TARGET_FILE:TestEngineSoak>)
add_executable(TestTwoFleetsEndToEnd TestTwoFleetsEndToEnd.cpp ${CMAKE_SOURCE_DIR}/ui/ManyUpgradeRun.cpp)
target_link_libraries(TestTwoFleetsEndToEnd PRIVATE qmb_sim_process qmb_boxsim_core qmb_upgrade GTest::gtest_main)
qmb_sandbox_test(TestTwoFleetsEndToEnd $<TARGET_FILE:TestTwoFleetsEndToEnd>)
