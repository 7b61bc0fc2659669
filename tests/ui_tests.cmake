# SPDX-License-Identifier: MIT
# Tests of the window (Qt Test), each run against its own virtual X display.
if(NOT TARGET qmb_ui)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Test)
include(${CMAKE_CURRENT_LIST_DIR}/window_test_command.cmake)

function(qmb_ui_test name)
  add_executable(${name} ${name}.cpp ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE qmb_ui Qt6::Test)
  qmb_add_window_test(${name} ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS ui TIMEOUT 120)
endfunction()

qmb_ui_test(TestUiShell)
qmb_ui_test(TestUiSearch)
target_link_libraries(TestUiSearch PRIVATE qmb_test_support qmb_boxsim_core)
qmb_ui_test(TestUiInputDialogs)
qmb_ui_test(TestUiProgress)
qmb_ui_test(TestUiFileDialog)
