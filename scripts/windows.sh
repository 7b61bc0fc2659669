#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the core and the companion for 64-bit Windows (MinGW-w64) and tests
# them under Wine, inside a private network of their own:
#   - the unit tests on virtual time, through CTest's cross-compiling
#     emulator;
#   - the companion's end-to-end tests: the Linux test programs drive
#     qmb520.exe under Wine (QMB_CLI) against the Linux box simulator, on
#     one LAN and then on a host with two adapters (sandbox --two-segments).
#
#   scripts/windows.sh
#   BUILD_DIR=dir WIN_BUILD_DIR=dir scripts/windows.sh
#
# Wine makes its sockets in its wineserver, so each run gets a fresh
# WINEPREFIX whose wineserver starts inside the namespace; it is deleted
# afterwards.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${BUILD_DIR:-build}"
winbuild="${WIN_BUILD_DIR:-build-win64}"

# start_wine: a fresh prefix whose wineserver runs in this namespace, and
# QMB_CLI running qmb520.exe as the ZIP holds it, alone in its folder, to
# show it needs nothing beside it.
start_wine() {
    [[ -n "${QMB_SANDBOX:-}" ]] || { echo "windows.sh $1 runs only in the sandbox" >&2; exit 1; }
    WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/qmb-wine.XXXXXX")"
    export WINEPREFIX WINEDEBUG=-all
    trap cleanup EXIT
    # One wineserver for the whole run: by default it quits a few seconds
    # after its last program, and a program starting just then loses it.
    wineserver -p
    wineboot --init >/dev/null 2>&1

    local zip
    zip="$(realpath "$winbuild"/qmb520-*-win64.zip)"
    (cd "$WINEPREFIX" && cmake -E tar xf "$zip")
    unpacked="$(echo "$WINEPREFIX"/qmb520-*-win64)"
    for file in qmb520.exe qmb520.txt README.txt; do
        [[ -s "$unpacked/$file" ]] || { echo "the ZIP lacks $file" >&2; exit 1; }
    done
    export QMB_CLI="$WINEPREFIX/qmb520"
    printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$unpacked/qmb520.exe" >"$QMB_CLI"
    chmod +x "$QMB_CLI"
}

cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}

if [[ "${1:-}" == "--inside-two-segments" ]]; then
    start_wine "$1"
    echo "== qmb520.exe on a host with two adapters under Wine"
    "$QMB_CLI" interfaces
    "$build/bin/TestEndToEndTwoSegments"
    exit 0
fi

if [[ "${1:-}" == "--inside" ]]; then
    start_wine "$1"
    "$QMB_CLI" --version

    echo "== unit tests under Wine"
    ctest --test-dir "$winbuild" --output-on-failure

    echo "== qmb520.exe end to end under Wine"
    # Left out of the Wine run:
    # - the interrupted upgrade: it sends SIGTERM too, which has no Windows
    #   counterpart (Ctrl-C below);
    # - the terminal tests: they drive a POSIX pseudo-terminal, which is no
    #   Windows console;
    # - lost output: exit status 9 holds, but the C runtime under Wine gives
    #   no reason ("No space left on device") for the failed write; and a
    #   pipe's reader that went away cannot be told there, so the closed
    #   pipe gets a message;
    # - the descriptor limit: Windows sets no limit on sockets that the
    #   program could read, and a ulimit would starve Wine itself;
    # - the option and plan tables that hand over passwords as a named pipe
    #   or /dev/stdin: neither is a Windows file name (a Windows reader takes
    #   --password-stdin instead, which the other rows run);
    # - the small-terminal redraw: it drives a POSIX pseudo-terminal.
    "$build/bin/TestEndToEndCliSetIp"
    "$build/bin/TestEndToEndCliUpgrade" --gtest_filter=-*AnInterruptedUpgrade*:*LostOutput*:*AClosedOutputPipe*
    "$build/bin/TestFaultMatrix"
    "$build/bin/TestFaultMatrixFlood"
    "$build/bin/TestEndToEndUpgradeMany" --gtest_filter=-*ATerminalShowsALinePerBox*:*ADescriptorLimit*:*ASmallTerminalShowsWhatFits*:*BadPasswordOrSecondsOptionsAreRefusedBeforeTheSearch*:*SetIpManyRefusesClashingPlansBeforeAnyChange*

    # An image named in Cyrillic and CJK letters, and Ctrl-C.
    echo "== qmb520.exe upgrade under Wine: bodies arrive bit for bit, Ctrl-C resets"
    work="$WINEPREFIX/upgrade"
    mkdir -p "$work/received"
    printf '[box]\nmac = 00-1A-2B-3C-5C-01\nip = 198.18.1.71\n\n[box]\nmac = 00-1A-2B-3C-5C-02\nip = 198.18.1.72\npassword = fw-pass\n\n[box]\nmac = 00-1A-2B-3C-5C-03\nip = 198.18.1.73\nslow-reader = yes\n' \
        >"$work/boxes.ini"
    source scripts/lib/boxsim.sh
    start_boxsim "$build/bin/qmb520-boxsim" "$work/boxsim.log" --config "$work/boxes.ini" \
        --receive-dir "$work/received"
    trap 'kill "$boxsim_pid" 2>/dev/null; cleanup' EXIT
    head -c 262144 /dev/urandom >"$work/body.bin"
    image="$work/образ 固件.hex"
    "$build/bin/qmb520-boxsim" make-image "$image" --body "$work/body.bin" >/dev/null
    "$QMB_CLI" upgrade 198.18.1.71 "$image" </dev/null >"$work/open.log" 2>&1
    echo fw-pass | "$QMB_CLI" upgrade 198.18.1.72 "$image" --password-stdin >"$work/locked.log" 2>&1
    for box in 198.18.1.71 198.18.1.72; do
        cmp "$work/body.bin" "$work/received/$box.bin"
        echo "$box received the body bit for bit"
    done

    # Wine turns SIGINT into the console's Ctrl-C event.
    "$QMB_CLI" upgrade 198.18.1.73 "$image" </dev/null >"$work/slow.log" 2>&1 &
    upgrade=$!
    for _ in $(seq 1 300); do
        grep -qE '^[1-9][0-9]%' "$work/slow.log" && break
        sleep 0.1
    done
    kill -INT "$upgrade"
    status=0
    wait "$upgrade" || status=$?
    if [[ $status -ne 130 ]] || ! grep -q "Upgrade interrupted" "$work/slow.log" ||
        ! grep -q "198.18.1.73: connection ended by Connection reset by peer" "$work/boxsim.log"; then
        echo "Ctrl-C did not end the upgrade with a reset (exit status $status)" >&2
        tail -c 400 "$work/slow.log" >&2
        exit 1
    fi
    echo "Ctrl-C ended the upgrade with exit status 130 and a reset"
    exit 0
fi

scripts/install-deps.sh

cmake -S . -B "$winbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
    -DQMB_BUILD_UI=OFF -DQMB_BUILD_BENCH=OFF -DQMB_BUILD_SIM=OFF >/dev/null
cmake --build "$winbuild" -j"$(nproc)" --target all package
packaging/windows/check-zip.sh "$winbuild"/qmb520-*-win64.zip

# The simulator and the end-to-end test programs are Linux ones.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target qmb520-boxsim TestEndToEndCliSetIp TestEndToEndCliUpgrade \
    TestFaultMatrix TestFaultMatrixFlood TestEndToEndTwoSegments TestEndToEndUpgradeMany

scripts/sandbox.sh bash "$PWD/scripts/windows.sh" --inside
exec scripts/sandbox.sh --two-segments bash "$PWD/scripts/windows.sh" --inside-two-segments
