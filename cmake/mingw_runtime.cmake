# SPDX-License-Identifier: MIT
# QMB_MINGW_RUNTIME_DLLS: the full paths of the MinGW runtime DLLs that a
# program linked with the shared C++ runtime loads (the window, and Qt's
# own DLLs), as the cross compiler ships them.
include_guard(DIRECTORY)
set(QMB_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "the compiler's runtime DLL ${dll} was not found")
  endif()
  file(REAL_PATH "${path}" path)
  list(APPEND QMB_MINGW_RUNTIME_DLLS ${path})
endforeach()
