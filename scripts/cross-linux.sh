#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the companion and the simulator for the Linux gateways at the
# plants with Debian's cross compilers, linked statically, and tests them
# under qemu-user (cmake/toolchains/linux-cross.cmake):
#   - arm64: the unit tests of everything without a window, run under
#     qemu-aarch64 through CTest's cross-compiling emulator; the .deb and the
#     static tarball, checked; then the companion's end-to-end tests (search,
#     set-ip, upgrade, upgrade-many) in the private LAN, the Linux test
#     programs driving the arm64 qmb520 under qemu (QMB_CLI) against the
#     native simulator;
#   - armhf: the .deb and the static tarball, checked, and both programs
#     started under qemu-arm;
#   - s390x (big-endian): the same unit tests under qemu-s390x, for byte
#     order. Its broadcast search cannot run end to end: qemu passes the
#     IP_PKTINFO of sendmsg through without swapping the adapter index, so
#     the send fails with ENODEV (the emulator's limit, not the program's).
#
#   scripts/cross-linux.sh
#   BUILD_DIR=dir CROSS_BUILD_PREFIX=prefix scripts/cross-linux.sh
#   (the cross builds go to PREFIXarm64, PREFIXarmhf, PREFIXs390x; default build-)
#
# Each build makes only the targets it needs, on two jobs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${BUILD_DIR:-build}"
prefix="${CROSS_BUILD_PREFIX:-build-}"
jobs=2

say() { echo "cross-linux: $*"; }
fail() { say "FAILED: $*" >&2; exit 1; }

if [[ "${1:-}" == "--inside" ]]; then
    [[ -n "${QMB_SANDBOX:-}" ]] || fail "--inside runs only in the sandbox"
    # binfmt_misc may not be open to this namespace: qemu is named outright.
    wrapper="$(mktemp -d)/qmb520"
    trap 'rm -rf "$(dirname "$wrapper")"' EXIT
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$(command -v qemu-aarch64-static || command -v qemu-aarch64)" \
        "$(realpath "${prefix}arm64/bin/qmb520")" >"$wrapper"
    chmod +x "$wrapper"
    export QMB_CLI="$wrapper"
    "$QMB_CLI" --version
    # Left out under qemu: the pseudo-terminal drawings and the descriptor
    # limit (qemu opens files of its own), which test the terminal and the
    # kernel, not the architecture.
    "$build/bin/TestEndToEndCliSetIp"
    "$build/bin/TestEndToEndCliUpgrade" --gtest_filter=-*LostOutput*
    "$build/bin/TestEndToEndUpgradeMany" \
        --gtest_filter=-*ATerminalShowsALinePerBox*:*ADescriptorLimit*:*ASmallTerminalShowsWhatFits*
    exit 0
fi

scripts/install-deps.sh

# configure ARCH TOOLCHAIN TESTS: a cross build without the window or the
# benchmarks; TESTS ON or OFF. Under emulation the fleet simulation's smoke
# runs a tenth of its seeds (the native run has them all).
configure() {
    cmake -S . -B "$prefix$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$2.cmake" -DQMB_BUILD_UI=OFF -DQMB_BUILD_BENCH=OFF \
        -DQMB_BUILD_TESTS="$3" -DQMB_SIMULATION_SMOKE_SEEDS=500 >/dev/null
}

# check_packages ARCH QEMU MACHINE: the .deb and the tarball of that build.
check_packages() {
    local dir="$prefix$1" qemu="$2" machine="$3" version deb tarball tree
    version=$(sed -n 's/^project(qmb520 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    deb="$dir/qmb520_${version}_$1.deb"
    tarball="$dir/qmb520-$version-linux-$1.tar.gz"
    [[ -f $deb && -f $tarball ]] || fail "$1: $deb or $tarball is missing"
    [[ $(dpkg-deb -f "$deb" Architecture) == "$1" ]] || fail "$1: the .deb's Architecture is not $1"
    [[ -z $(dpkg-deb -f "$deb" Depends) ]] || fail "$1: a static build depends on nothing"
    [[ $(dpkg-deb -c "$deb" | awk '$6 ~ /^\.\/usr\/bin\/./ {print $6}' | sort | tr '\n' ' ') == \
        "./usr/bin/qmb520 ./usr/bin/qmb520-boxsim " ]] || fail "$1: the .deb holds other programs"
    local status=0 tags
    tags=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) || status=$?
    grep -v "running with root privileges" <<<"$tags" || true
    [[ $status -eq 0 ]] || fail "lintian finds errors or warnings in $(basename "$deb")"

    tree=$(mktemp -d)
    tar -xzf "$tarball" -C "$tree"
    local top="$tree/qmb520-$version-linux-$1" file
    for file in qmb520 qmb520-boxsim qmb520.1 qmb520-boxsim.1 qmb520.bash README LICENSE licenses/runtime.txt; do
        [[ -s "$top/$file" ]] || fail "$1: the tarball lacks $file"
        grep -q "^${file} " "$top/README" || fail "$1: the tarball's README has no line for $file"
    done
    for file in qmb520 qmb520-boxsim; do
        file -b "$top/$file" | grep -Eq "$machine.*(static-pie|statically) linked" ||
            fail "$1: $file is not a static $machine program"
    done
    "$qemu" "$top/qmb520" --version | grep -qx "qmb520 $version" || fail "$1: qmb520 --version under $qemu"
    "$qemu" "$top/qmb520-boxsim" --help >/dev/null || fail "$1: qmb520-boxsim --help under $qemu"
    rm -rf "$tree"
    say "$1: $(basename "$deb") (lintian clean) and $(basename "$tarball") checked"
}

say "arm64: unit tests under qemu-aarch64, packages"
configure arm64 aarch64-linux-gnu ON
cmake --build "${prefix}arm64" -j$jobs --target unit-tests package qmb520-linux-tarball >/dev/null
ctest --test-dir "${prefix}arm64" -L unit -j$jobs --output-on-failure --timeout 600
check_packages arm64 qemu-aarch64-static "ARM aarch64"

say "armhf: packages"
configure armhf arm-linux-gnueabihf OFF
cmake --build "${prefix}armhf" -j$jobs --target package qmb520-linux-tarball >/dev/null
check_packages armhf qemu-arm-static "ARM, EABI5"

say "s390x: unit tests under qemu-s390x (big-endian)"
configure s390x s390x-linux-gnu ON
cmake --build "${prefix}s390x" -j$jobs --target unit-tests >/dev/null
ctest --test-dir "${prefix}s390x" -L unit -j$jobs --output-on-failure --timeout 600

say "arm64 companion end to end under qemu-aarch64, against the native simulator"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j$jobs --target qmb520-boxsim TestEndToEndCliSetIp TestEndToEndCliUpgrade TestEndToEndUpgradeMany
exec scripts/sandbox.sh bash "$PWD/scripts/cross-linux.sh" --inside
