# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts that take pictures of the program's windows
# (xdotool, xwd and netpbm).

# grab_windows PNG WORK MAIN [WID...]: the main window with the program's
# other windows (its dialogs) pasted over it where they stand, on a grey
# ground as large as all of them (a dialog may be wider than the main
# window). Each window is read on its own: a read of the root window leaves
# windows of another depth (the dialogs) black. MAIN among the WIDs is
# passed over; WORK is a folder for the pieces.
grab_windows() {
    # X to WINDOW: what xdotool getwindowgeometry --shell sets.
    local png="$1" work="$2" main="$3" wid X Y WIDTH HEIGHT SCREEN WINDOW
    shift 3
    local windows=("$main")
    for wid in "$@"; do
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
    pnmtopng "$work/shot.ppm" >"$png"
}
