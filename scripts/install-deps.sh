#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's packages, whatever the build and the tests need
# and the machine lacks. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
    iproute2 util-linux
    qt6-base-dev xvfb xdotool x11-utils xauth
    dpkg-dev file lintian desktop-file-utils appstream bash-completion man-db
    libxcb1-dev x11-apps netpbm
    clang libclang-rt-14-dev
    mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 fonts-wine groff-base nsis xclip
    ansible-core openssh-server openssh-client
    g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu qemu-user-static
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
