#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's screenshots from the real program: on a private Xvfb,
# inside the private LAN with simulated boxes, driven by xdotool as an
# operator would, the screen grabbed with xwd and turned into PNG with
# netpbm.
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

# The main window with the program's other visible windows (its dialogs)
# pasted over it where they stand, on a grey ground as large as all of them
# (a dialog may be wider than the main window). Each window is read on its
# own: a read of the root window leaves windows of another depth (the
# dialogs) black.
grab() {
    local main="$1" out="$2" work="$3" wid
    local windows=("$main")
    for wid in $(xdotool search --onlyvisible --pid "$utility" 2>/dev/null); do
        [[ "$wid" == "$main" ]] || windows+=("$wid")
    done
    local left=1000000 top=1000000 right=0 bottom=0
    for wid in "${windows[@]}"; do
        eval "$(xdotool getwindowgeometry --shell "$wid")"
        ((X < left)) && left=$X
        ((Y < top)) && top=$Y
        ((X + WIDTH > right)) && right=$((X + WIDTH))
        ((Y + HEIGHT > bottom)) && bottom=$((Y + HEIGHT))
    done
    ppmmake rgb:c0/c0/c0 $((right - left)) $((bottom - top)) >"$work/shot.ppm"
    for wid in "${windows[@]}"; do
        eval "$(xdotool getwindowgeometry --shell "$wid")"
        xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/window.ppm"
        pnmpaste "$work/window.ppm" $((X - left)) $((Y - top)) "$work/shot.ppm" >"$work/both.ppm"
        mv "$work/both.ppm" "$work/shot.ppm"
    done
    pnmtopng "$work/shot.ppm" >"$out"
    echo "wrote $out"
}

# Inside the private LAN, on the private display.
if [[ "${1:-}" == "--inside" ]]; then
    work="$2"
    out="$3"
    source "$root/scripts/lib/boxsim.sh"
    start_boxsim "$build/bin/qmb520-boxsim" "$work/boxsim.log" --config "$work/boxes.conf" || exit 1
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
    grab "$main" "$out/search.png" "$work"
    sleep 4.5
    grab "$main" "$out/main-window.png" "$work"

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
    grab "$main" "$out/many-upgrade.png" "$work"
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
    grab "$main" "$out/progress.png" "$work"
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
# The slow box answers first, so it is the top row, which a search selects;
# the others answer a little later.
cat >"$work/boxes.conf" <<'EOF'
[box]
name = Slow link
position = Yard
ports = 16
mac = 00-1A-2B-D0-00-04
ip = 198.18.1.13
firmware = 2.0
slow-reader = yes

[box]
name = Packing line
position = Hall 1
ports = 4
mac = 00-1A-2B-D0-00-01
ip = 198.18.1.10
firmware = 2.1
reply-delay-ms = 100

[box]
name = Office
position = First floor
ports = 8
mac = 00-1A-2B-D0-00-02
ip = 198.18.1.11
firmware = 2.1
password = demo
reply-delay-ms = 150

[box]
name = Old store
position = Cellar
ports = 2
mac = 00-1A-2B-D0-00-03
ip = 198.18.1.12
firmware = 1.0
reply-delay-ms = 200
EOF
"$build/bin/qmb520-boxsim" make-image "$work/firmware.hex" --random-body 16777216 --label "QMB520 2.2" >/dev/null
# The slow box takes this one in about 20 s.
"$build/bin/qmb520-boxsim" make-image "$work/fleet.hex" --random-body 1048576 --label "QMB520 2.2" >/dev/null

QMB_BUILD_DIR="$build" scripts/with-xvfb.sh scripts/sandbox.sh bash "$root/scripts/screenshots.sh" --inside "$work" "$out"
