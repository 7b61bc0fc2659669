# SPDX-License-Identifier: MIT
# The common part of the Linux cross builds (aarch64, arm hard-float,
# s390x) with Debian's cross compilers; each architecture's file sets
# CMAKE_SYSTEM_PROCESSOR, QMB_CROSS_TRIPLE, QMB_DEB_ARCH and QMB_QEMU, then
# includes this one.
#
# Every program is linked statically (static-pie where the C library
# allows it, so it keeps the address randomisation of a Debian build): one file that runs on any Linux of its
# architecture, a vendor's own image with another C library or none
# included, and that qemu-user runs without a sysroot (-L). Tests run under
# qemu-user through CTest's cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QMB_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QMB_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QMB_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's C library for s390x has no static-pie start-up file (rcrt1.o):
# there the programs are plainly static.
if(EXISTS /usr/${QMB_CROSS_TRIPLE}/lib/rcrt1.o)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-pie")
  set(QMB_STATIC_PIE ON)
else()
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# Debian's qemu-user-static names its programs qemu-ARCH-static, qemu-user
# qemu-ARCH.
find_program(QMB_QEMU_PROGRAM NAMES ${QMB_QEMU}-static ${QMB_QEMU})
if(QMB_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QMB_QEMU_PROGRAM})
endif()
