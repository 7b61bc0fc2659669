# SPDX-License-Identifier: MIT
# qmb_add_window_test(NAME NATIVE_COMMAND...): how a test of the window runs.
# Natively: the command given. In a Windows build: the test program itself,
# which CTest runs under Wine (the cross-compiling emulator) with the
# Windows platform plugin on the display the caller gives (scripts/windows.sh
# starts one); Wine finds the Qt kit's DLLs and the MinGW runtime through
# WINEPATH, and Qt its plugins beside the kit's Qt6Core.dll. The results go
# through a file (scripts/qtest-under-wine.sh), as the program's standard
# output does not reach CTest under Wine.
include_guard(DIRECTORY)

if(CMAKE_CROSSCOMPILING)
  include(${CMAKE_SOURCE_DIR}/cmake/mingw_runtime.cmake)
  set(dirs)
  foreach(dll ${QMB_MINGW_RUNTIME_DLLS})
    get_filename_component(dir ${dll} DIRECTORY)
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(QMB_WINEPATH "Z:$<TARGET_FILE_DIR:Qt6::Core>")
  foreach(dir ${dirs})
    string(APPEND QMB_WINEPATH "\\;Z:${dir}")
  endforeach()
endif()

function(qmb_add_window_test name)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name}
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/qtest-under-wine.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
                     $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "WINEPATH=${QMB_WINEPATH}")
  else()
    add_test(NAME ${name} COMMAND ${ARGN})
  endif()
endfunction()
