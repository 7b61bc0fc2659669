#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the user guide's screenshots from the real program: on a private Xvfb,
# inside the private LAN with the demo's simulated boxes
# (scripts/lib/demo-boxes.conf), driven by xdotool as an operator would,
# the screen grabbed with xwd and turned into PNG with netpbm.
#
#   scripts/screenshots.sh [OUT_DIR]     (default docs/screenshots)
#
# Writes main-window.png (the list after a search), search.png (the search
# dialog over the main window), many-upgrade.png (three boxes upgraded at
# once from "Upgrade many devices", the slow one still taking its body) and
# progress.png (an upgrade under way, a 16 MB body to a box that reads
# slowly). QMB_BUILD_DIR chooses the build directory (default: build).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QMB_BUILD_DIR:-build}"
[[ "$build" = /* ]] || build="$root/$build"
title="VALMOR QMB520 firmware upgate utility"

# grab MAIN PNG: the main window with the program's other visible windows
# (its dialogs) over it.
grab() {
    grab_windows "$2" "$work" "$1" $(xdotool search --onlyvisible --pid "$utility" 2>/dev/null)
    echo "wrote $2"
}

# Inside the private LAN, on the private display.
if [[ "${1:-}" == "--inside" ]]; then
    work="$2"
    out="$3"
    source "$root/scripts/lib/boxsim.sh"
    source "$root/scripts/lib/screenshot.sh"
    start_boxsim "$build/bin/qmb520-boxsim" "$work/boxsim.log" --config "$root/scripts/lib/demo-boxes.conf" || exit 1
    utility=""
    trap '[[ -n "$utility" ]] && kill "$utility" 2>/dev/null; kill "$boxsim_pid" 2>/dev/null; wait' EXIT

    "$build/bin/qmb520-utility" 2>"$work/utility.log" &
    utility=$!
    main=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n1)
    xdotool windowfocus --sync "$main"
    sleep 0.5

    # Server > Search all device; the search takes five seconds.
    xdotool key alt+s
    sleep 0.3
    xdotool key e
    sleep 2
    grab "$main" "$out/search.png"
    sleep 4.5
    grab "$main" "$out/main-window.png"

    # Tools > Upgrade many devices, from the keyboard: the image, Office's
    # password, Old store's firmware skipped, every other box checked.
    xdotool windowfocus --sync "$main"
    xdotool key alt+t
    sleep 0.3
    xdotool key m
    many=$(timeout 10 xdotool search --sync --onlyvisible --name "Upgrade many devices" | head -n1)
    xdotool windowfocus --sync "$many"
    sleep 0.3
    xdotool type --delay 5 "$work/fleet.hex"
    xdotool key alt+p
    xdotool type --delay 5 demo
    xdotool key alt+f
    xdotool type --delay 5 1.0
    xdotool key alt+d ctrl+a alt+s
    sleep 4
    grab "$main" "$out/many-upgrade.png"
    # Escape stops the run (the slow box's transfer is reset); once it has
    # stopped, Escape closes the dialog.
    xdotool key Escape
    sleep 1.5
    xdotool key Escape
    sleep 0.5

    # Tools > Upgrade firmware on the top row, the slow box.
    xdotool windowfocus --sync "$main"
    xdotool key alt+t
    sleep 0.3
    xdotool key u
    dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "Open firmware file" | head -n1)
    xdotool windowfocus --sync "$dialog"
    sleep 0.3
    xdotool type --delay 5 "$work/firmware.hex"
    xdotool key Return
    sleep 3
    grab "$main" "$out/progress.png"
    exit 0
fi

out="${1:-$root/docs/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

cd "$root"
[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target qmb520-utility qmb520-boxsim

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/qmb520-boxsim" make-image "$work/firmware.hex" --random-body 16777216 --label "QMB520 2.2" >/dev/null
# The slow box takes this one in about 20 s.
"$build/bin/qmb520-boxsim" make-image "$work/fleet.hex" --random-body 1048576 --label "QMB520 2.2" >/dev/null

QMB_BUILD_DIR="$build" scripts/with-xvfb.sh scripts/sandbox.sh bash "$root/scripts/screenshots.sh" --inside "$work" "$out"
