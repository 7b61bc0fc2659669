# SPDX-License-Identifier: MIT
# Cross build for 32-bit Arm with hard float (armhf) with Debian's g++-arm-linux-gnueabihf;
# the programs are linked statically (linux-cross.cmake).
#
#   cmake -S . -B build-armhf -G Ninja -DQMB_BUILD_UI=OFF \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QMB_CROSS_TRIPLE arm-linux-gnueabihf)
set(QMB_DEB_ARCH armhf)
set(QMB_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
