# SPDX-License-Identifier: MIT
# Cross build for big-endian IBM Z (s390x), for checking byte order with Debian's g++-s390x-linux-gnu;
# the programs are linked statically (linux-cross.cmake).
#
#   cmake -S . -B build-s390x -G Ninja -DQMB_BUILD_UI=OFF \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QMB_CROSS_TRIPLE s390x-linux-gnu)
set(QMB_DEB_ARCH s390x)
set(QMB_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
