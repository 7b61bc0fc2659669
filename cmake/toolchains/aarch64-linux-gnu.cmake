# SPDX-License-Identifier: MIT
# Cross build for 64-bit Arm (arm64) with Debian's g++-aarch64-linux-gnu;
# the programs are linked statically (linux-cross.cmake).
#
#   cmake -S . -B build-arm64 -G Ninja -DQMB_BUILD_UI=OFF \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QMB_CROSS_TRIPLE aarch64-linux-gnu)
set(QMB_DEB_ARCH arm64)
set(QMB_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
