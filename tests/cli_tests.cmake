# SPDX-License-Identifier: MIT
qmb_unit_test(TestMacText)
qmb_unit_test(TestCliListing)
target_link_libraries(TestCliListing PRIVATE qmb_cli_core)
qmb_unit_test(TestCliMany)
target_link_libraries(TestCliMany PRIVATE qmb_cli_core)
if(NOT WIN32)
  # Its stream that takes nothing is a POSIX pipe, filled through a
  # non-blocking end first.
  qmb_unit_test(TestDetachedOutput)
  target_link_libraries(TestDetachedOutput PRIVATE qmb_cli_core)
endif()
