# SPDX-License-Identifier: MIT
# Firmware image and firmware transfer.
target_sources(qmb_test_support PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/virtual_stream.cpp)

qmb_unit_test(TestFirmwareImage)
target_link_libraries(TestFirmwareImage PRIVATE qmb_upgrade)
qmb_unit_test(TestFirmwareTransfer)
target_link_libraries(TestFirmwareTransfer PRIVATE qmb_upgrade)
qmb_unit_test(TestTransferEngine)
target_link_libraries(TestTransferEngine PRIVATE qmb_upgrade)
qmb_unit_test(TestTransferWaits)
target_link_libraries(TestTransferWaits PRIVATE qmb_upgrade)
qmb_unit_test(TestConfirmation)
target_link_libraries(TestConfirmation PRIVATE qmb_upgrade)
qmb_unit_test(TestFleetPlan)
target_link_libraries(TestFleetPlan PRIVATE qmb_upgrade)
qmb_unit_test(TestRollout)
target_link_libraries(TestRollout PRIVATE qmb_upgrade)
qmb_unit_test(TestStagedRun)
target_link_libraries(TestStagedRun PRIVATE qmb_upgrade)
# Two fleet runs at once, on the fleet dialog's worker (plain C++, built
# here without the window).
qmb_unit_test(TestTwoFleets ${CMAKE_SOURCE_DIR}/ui/ManyUpgradeRun.cpp)
target_link_libraries(TestTwoFleets PRIVATE qmb_upgrade)
