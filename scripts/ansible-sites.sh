#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Ansible collection qmb520.device as an operator with many plants uses
# it: builds the companion, the simulator and the collection's tarball,
# installs the tarball into a temporary folder, runs ansible-test sanity on
# it (the tests that run offline) and the playbook over SSH against three
# site hosts, each with a LAN of simulated boxes (tests/ansible/sites_test.py).
# One site host runs the arm64 companion under qemu-user, installed by the
# collection's role from the static tarball of the arm64 cross build
# (scripts/cross-linux.sh makes it; this stage builds it where it is missing).
#
#   BUILD_DIR=build [CROSS_BUILD_PREFIX=build-] scripts/ansible-sites.sh
#
# Everything runs inside scripts/sandbox.sh --sites 3, in a PID and mount
# namespace of its own: when the run ends, every process it started ends
# with it, and the SSH servers' /run/sshd and root's home are folders of
# that namespace only. The SSH servers need root; without it the stage is skipped.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${BUILD_DIR:-build}"
arm64="${CROSS_BUILD_PREFIX:-build-}arm64"

say() { echo "ansible-sites: $*"; }
fail() { say "FAILED: $*" >&2; exit 1; }

# ansible-test sanity's tests that install Python packages from PyPI into
# a virtual environment of their own; nothing here may fetch them.
needs_pypi=(ansible-doc import pep8 pylint runtime-metadata validate-modules yamllint)

if [[ "${1:-}" == "--inside" ]]; then
    tmp="$2"
    # Debian's sshd wants its privilege separation folder; a tmpfs of this
    # mount namespace gives it one without touching the machine's /run.
    if [[ ! -d /run/sshd ]]; then
        mount -t tmpfs -o mode=0755 tmpfs /run
        mkdir -m 0755 /run/sshd
    fi
    # The site hosts log in as root to a home of their own, fresh as on a
    # new machine: nothing of the run lands in root's real home, and no
    # shell start-up file of it slows every login.
    mkdir -m 0700 "$tmp/root-home"
    mount --bind "$tmp/root-home" "$(getent passwd root | cut -d: -f6)"
    # Debian's Python, which has Ansible, before any other on the path.
    export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$tmp/home" ANSIBLE_HOME="$tmp/home/.ansible"
    mkdir -p "$HOME"
    export ANSIBLE_COLLECTIONS_PATH="$tmp/collections"
    tarball=$(realpath "$build"/qmb520-device-*.tar.gz)
    ansible-galaxy collection install --offline -p "$tmp/collections" "$tarball" >/dev/null ||
        fail "ansible-galaxy could not install $tarball"
    say "installed $(basename "$tarball")"

    python=$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
    skips=()
    for t in "${needs_pypi[@]}"; do skips+=(--skip-test "$t"); done
    (cd "$tmp/collections/ansible_collections/qmb520/device" &&
        ansible-test sanity --local --python "$python" "${skips[@]}" 2>&1 | grep -v '^WARNING: ') ||
        fail "ansible-test sanity"
    say "ansible-test sanity passed; left out, as they fetch packages from PyPI: ${needs_pypi[*]}"

    exec python3 tests/ansible/sites_test.py --build "$build" --tmp "$tmp" --collections "$tmp/collections" \
        --arm64-packages "$arm64"
fi

if [[ $(id -u) -ne 0 ]]; then
    say "skipped: the site hosts' SSH servers need root"
    exit 0
fi
for tool in ansible-playbook ansible-galaxy ansible-test /usr/sbin/sshd ssh ssh-keygen; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
cmake --build "$build" --target qmb520 qmb520-boxsim qmb520-ansible-collection -j2 >/dev/null ||
    fail "the build failed"
if ! compgen -G "$arm64/qmb520-*-linux-arm64.tar.gz" >/dev/null; then
    cmake -S . -B "$arm64" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DQMB_BUILD_UI=OFF -DQMB_BUILD_BENCH=OFF \
        -DQMB_BUILD_TESTS=OFF >/dev/null
    cmake --build "$arm64" --target qmb520-linux-tarball -j2 >/dev/null || fail "the arm64 build failed"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qmb-sites.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
status=0
unshare --pid --fork --mount --mount-proc \
    scripts/sandbox.sh --sites 3 bash scripts/ansible-sites.sh --inside "$tmp" || status=$?
exit "$status"
