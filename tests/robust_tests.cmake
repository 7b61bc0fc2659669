# SPDX-License-Identifier: MIT
# Robustness: the fuzz harnesses replayed, without libFuzzer, over their
# seeds and every kept crashing input (so each build, the sanitizer build
# included, runs them), and the fault matrix end to end in the sandbox.
set(QMB_FUZZ_HARNESSES
  search_reply_fuzzer login_reply_fuzzer ip_change_reply_fuzzer transfer_stream_fuzzer image_file_fuzzer)
foreach(harness ${QMB_FUZZ_HARNESSES})
  add_executable(Replay_${harness} ${CMAKE_SOURCE_DIR}/fuzz/${harness}.cpp ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(Replay_${harness} PRIVATE qmb_test_support qmb_boxsim_core qmb_upgrade qmb_protocol)
  add_test(NAME FuzzReplay.${harness}
           COMMAND Replay_${harness} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${harness} ${CMAKE_SOURCE_DIR}/fuzz/regressions/${harness})
  set_tests_properties(FuzzReplay.${harness} PROPERTIES LABELS unit)
  add_dependencies(unit-tests Replay_${harness})
endforeach()

# The fault matrix: every fault switch of the simulator, end to end; its
# rows run at once and wait on their time-outs together.
add_executable(TestFaultMatrix TestFaultMatrix.cpp)
target_link_libraries(TestFaultMatrix PRIVATE qmb_sim_process qmb_boxsim_core GTest::gtest_main)
qmb_sandbox_test(TestFaultMatrix $<TARGET_FILE:TestFaultMatrix>)
add_executable(TestFaultMatrixFlood TestFaultMatrixFlood.cpp)
target_link_libraries(TestFaultMatrixFlood PRIVATE qmb_sim_process GTest::gtest_main)
qmb_sandbox_test(TestFaultMatrixFlood $<TARGET_FILE:TestFaultMatrixFlood>)
set_tests_properties(TestFaultMatrix TestFaultMatrixFlood PROPERTIES TIMEOUT 120)
