# SPDX-License-Identifier: MIT
# Tests of the main window (Qt Test). The unit tests run on the offscreen
# platform with the device operations on a virtual LAN; the end-to-end
# tests run against the box simulator inside a private network namespace,
# on a private virtual display.
if(NOT TARGET qmb_ui)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Test)
include(${CMAKE_CURRENT_LIST_DIR}/window_test_command.cmake)

function(qmb_window_unit_test name)
  add_executable(${name} ${name}.cpp ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE qmb_ui qmb_test_support qmb_boxsim_core Qt6::Test)
  qmb_add_window_test(${name} ${name})
  set_tests_properties(${name} PROPERTIES LABELS ui TIMEOUT 120)
  if(NOT CMAKE_CROSSCOMPILING)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
endfunction()

qmb_window_unit_test(TestDeviceList)
qmb_window_unit_test(TestMainWindow)
qmb_window_unit_test(TestWindowWaits)
qmb_window_unit_test(TestUiProgressPacing)
# The many-box upgrade dialog: its checks and keyboard.
qmb_window_unit_test(TestManyUpgrade)

# End to end: the whole executable inside the private network, on its own
# virtual display, against the simulator it starts itself. The Windows
# build's window is driven end to end by scripts/windows-window.sh instead.
if(NOT QMB_BUILD_SIM)
  return()
endif()
add_executable(TestMainWindowEndToEnd TestMainWindowEndToEnd.cpp)
set_target_properties(TestMainWindowEndToEnd PROPERTIES AUTOMOC ON)
target_link_libraries(TestMainWindowEndToEnd PRIVATE qmb_ui qmb_sim_process qmb_boxsim_core Qt6::Test)
add_test(NAME TestMainWindowEndToEnd
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/sandbox.sh ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh
                 $<TARGET_FILE:TestMainWindowEndToEnd>)
set_tests_properties(TestMainWindowEndToEnd PROPERTIES LABELS "sandbox;ui" TIMEOUT 180)

# The many-box upgrade dialog end to end against the simulator in the
# private network.
add_executable(TestManyUpgradeEndToEnd TestManyUpgradeEndToEnd.cpp)
set_target_properties(TestManyUpgradeEndToEnd PROPERTIES AUTOMOC ON)
target_link_libraries(TestManyUpgradeEndToEnd PRIVATE qmb_ui qmb_sim_process qmb_boxsim_core Qt6::Test)
add_test(NAME TestManyUpgradeEndToEnd
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/sandbox.sh ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh
                 $<TARGET_FILE:TestManyUpgradeEndToEnd>)
set_tests_properties(TestManyUpgradeEndToEnd PROPERTIES LABELS "sandbox;ui" TIMEOUT 180)
