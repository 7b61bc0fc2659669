#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the companion and the window for 64-bit Windows (MinGW-w64, and the
# Qt kit of scripts/qt-kit-windows.sh, built first if this machine lacks it)
# with their ZIP and installer, and tests them under Wine, inside a private
# network of their own, on a virtual display:
#   - the unit tests on virtual time and the window's Qt Test programs
#     (with the Windows platform plugin), through CTest's cross-compiling
#     emulator;
#   - the companion's end-to-end tests: the Linux test programs drive
#     qmb520.exe under Wine (QMB_CLI) against the Linux box simulator, on
#     one LAN and then on a host with two adapters (sandbox --two-segments);
#   - the window end to end (scripts/windows-window.sh) and the installer
#     (scripts/windows-installer.sh).
#
#   scripts/windows.sh
#   BUILD_DIR=dir WIN_BUILD_DIR=dir scripts/windows.sh
#   WINE_SCREENSHOTS=docs/screenshots scripts/windows.sh   (also saves the window's pictures)
#
# Wine makes its sockets in its wineserver, so each run gets a fresh
# WINEPREFIX whose wineserver starts inside the namespace; it is deleted
# afterwards. Its X server (Xvfb) starts there too.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${BUILD_DIR:-build}"
winbuild="${WIN_BUILD_DIR:-build-win64}"

# start_wine: a virtual display and a fresh prefix whose wineserver runs in
# this namespace, and QMB_CLI running qmb520.exe as the ZIP holds it, alone
# in its folder, to show it needs nothing beside it.
start_wine() {
    [[ -n "${QMB_SANDBOX:-}" ]] || { echo "windows.sh $1 runs only in the sandbox" >&2; exit 1; }
    WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/qmb-wine.XXXXXX")"
    export WINEPREFIX WINEDEBUG=-all
    trap cleanup EXIT
    start_display
    # One wineserver for the whole run: by default it quits a few seconds
    # after its last program, and a program starting just then loses it.
    wineserver -p
    wineboot --init >/dev/null 2>&1
    # There is no window manager: Wine takes the keyboard focus it is given
    # (xdotool windowfocus) only with UseTakeFocus off, and with its windows
    # unmanaged it draws their frames itself instead of waiting, at every
    # window shown or hidden, for a window manager to answer.
    local x11='HKCU\Software\Wine\X11 Driver'
    wine reg add "$x11" /v UseTakeFocus /t REG_SZ /d N /f >/dev/null 2>&1
    wine reg add "$x11" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    # But the many-box dialog's tests, which show and activate a dialog
    # beside the main window a dozen times: unmanaged, Wine then passes the
    # activation between the two windows without end after a few of them.
    wine reg add 'HKCU\Software\Wine\AppDefaults\TestManyUpgrade.exe\X11 Driver' \
        /v Managed /t REG_SZ /d Y /f >/dev/null 2>&1

    local zip
    zip="$(realpath "$winbuild"/qmb520-*-win64.zip)"
    (cd "$WINEPREFIX" && cmake -E tar xf "$zip")
    unpacked="$(echo "$WINEPREFIX"/qmb520-*-win64)"
    for file in qmb520.exe qmb520.txt README.txt qmb520-utility.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
        platforms/qwindows.dll styles/qwindowsvistastyle.dll libstdc++-6.dll libgcc_s_seh-1.dll \
        libwinpthread-1.dll LICENSE.txt licenses/gcc-runtime.txt licenses/Qt-LGPL-3.0.txt licenses/Qt-source.txt; do
        [[ -s "$unpacked/$file" ]] || { echo "the ZIP lacks $file" >&2; exit 1; }
    done
    export QMB_CLI="$WINEPREFIX/qmb520"
    printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$unpacked/qmb520.exe" >"$QMB_CLI"
    chmod +x "$QMB_CLI"
}

# start_display: Xvfb on a free display number, for the window and Wine.
start_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WINEPREFIX/display" 2>"$WINEPREFIX/xvfb.log" &
    xvfb=$!
    for _ in $(seq 1 100); do
        [[ -s "$WINEPREFIX/display" ]] && break
        sleep 0.1
    done
    [[ -s "$WINEPREFIX/display" ]] || { echo "Xvfb did not start:" >&2; cat "$WINEPREFIX/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$(head -n 1 "$WINEPREFIX/display")"
    unset QT_QPA_PLATFORM
}

cleanup() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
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

    # The window's tests first: after the thousands of files the image tests
    # make and remove, every Qt program starts several times slower under
    # this Wine (15 to 40 s instead of 1 to 4 s a test).
    echo "== the window's tests under Wine"
    ctest --test-dir "$winbuild" --output-on-failure -L ui
    echo "== unit tests under Wine"
    ctest --test-dir "$winbuild" --output-on-failure -LE ui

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
    # - the small-terminal redraw and the confirmations on a terminal: they
    #   drive a POSIX pseudo-terminal;
    # - the job-control stop: Windows has none, so SIGTSTP stops Wine itself
    #   as a SIGSTOP would (the uncatchable stop's test, which runs, covers
    #   what a Windows reader sees then).
    "$build/bin/TestEndToEndCliSetIp"
    "$build/bin/TestEndToEndCliUpgrade" --gtest_filter=-*AnInterruptedUpgrade*:*LostOutput*:*AClosedOutputPipe*:*AStopRequestMidBody*
    "$build/bin/TestFaultMatrix"
    "$build/bin/TestFaultMatrixFlood"
    "$build/bin/TestEndToEndUpgradeMany" --gtest_filter=-*ATerminalShowsALinePerBox*:*ADescriptorLimit*:*ASmallTerminalShowsWhatFits*:*ATerminalShowsEachConfirmation*:*BadPasswordOrSecondsOptionsAreRefusedBeforeTheSearch*:*SetIpManyRefusesClashingPlansBeforeAnyChange*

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
    kill "$boxsim_pid"
    wait "$boxsim_pid" 2>/dev/null || true
    trap cleanup EXIT

    echo "== qmb520-utility.exe end to end under Wine"
    scripts/windows-window.sh "$unpacked" "$build" "${WINE_SCREENSHOTS:-}"

    echo "== the installer under Wine"
    scripts/windows-installer.sh "$(realpath "$winbuild"/qmb520-*-win64-setup.exe)" "$unpacked"
    exit 0
fi

scripts/install-deps.sh
kit="$(scripts/qt-kit-windows.sh)"
if [[ -n "${WINE_SCREENSHOTS:-}" ]]; then
    mkdir -p "$WINE_SCREENSHOTS"
    WINE_SCREENSHOTS="$(realpath "$WINE_SCREENSHOTS")"
fi

cmake -S . -B "$winbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DQMB_QT_KIT="$kit" \
    -DQMB_BUILD_BENCH=OFF -DQMB_BUILD_SIM=OFF >/dev/null
cmake --build "$winbuild" -j"$(nproc)" --target all package
packaging/windows/check-zip.sh "$winbuild"/qmb520-*-win64.zip

# The simulator and the end-to-end test programs are Linux ones.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target qmb520-boxsim qmb520 TestEndToEndCliSetIp TestEndToEndCliUpgrade \
    TestFaultMatrix TestFaultMatrixFlood TestEndToEndTwoSegments TestEndToEndUpgradeMany

scripts/sandbox.sh bash "$PWD/scripts/windows.sh" --inside
exec scripts/sandbox.sh --two-segments bash "$PWD/scripts/windows.sh" --inside-two-segments
