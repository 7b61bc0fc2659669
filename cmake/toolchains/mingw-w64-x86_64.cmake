# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers, the
# posix-thread variant (std::thread and std::mutex work with it).
#
#   cmake -S . -B build-win64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
#
# The window needs a Qt kit for Windows (scripts/qt-kit-windows.sh builds one):
#   -DQMB_QT_KIT=<kit folder>
# How each program links the C++ runtime is set in the top-level CMakeLists.
# Tests run under Wine through CTest's cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QMB_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QMB_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QMB_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QMB_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QMB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The kit's CMake packages; its tools (moc, rcc, uic) are the host's own Qt's,
# of the same version.
if(QMB_QT_KIT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QMB_QT_KIT})
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QMB_QT_KIT)
endif()

find_program(QMB_WINE wine)
if(QMB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QMB_WINE})
endif()
