#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window for Windows end to end: qmb520-utility.exe, as unpacked from the
# ZIP, runs under Wine on a virtual display and is driven with xdotool as an
# operator would, against the Linux box simulator. scripts/windows.sh runs
# it inside the private LAN, with its Wine prefix and display.
#
#   scripts/windows-window.sh UNPACKED_DIR BUILD_DIR [SCREENSHOT_DIR]
#
# Three boxes answer the search one after another, so the list holds them in
# that order: the second row's box, which has a password, gets a new address
# (the Linux qmb520 finds it there afterwards, and a wrong row would not ask
# for the password); the third, which reads slowly, gets a firmware image
# named in Cyrillic and CJK letters through the file dialog, the progress
# dialog moves while it goes, and the body arrives bit for bit. With
# SCREENSHOT_DIR, the list after the search is saved there as
# main-window-wine.png and the upgrade under way as progress-wine.png.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[[ -n "${QMB_SANDBOX:-}" && -n "${WINEPREFIX:-}" && -n "${DISPLAY:-}" ]] ||
    { echo "windows-window.sh runs inside scripts/windows.sh" >&2; exit 1; }
unpacked="$1" build="$2" shots="${3:-}"
title="VALMOR QMB520 firmware upgate utility"

work="$WINEPREFIX/window"
mkdir -p "$work/received" "$work/images/образ 固件"
cat >"$work/boxes.ini" <<'EOF'
[box]
name = Packing line
position = Hall 1
ports = 4
mac = 00-1A-2B-3C-7E-01
ip = 198.18.1.81
firmware = 2.1

[box]
name = Office
position = First floor
ports = 8
mac = 00-1A-2B-3C-7E-02
ip = 198.18.1.82
firmware = 2.1
password = box-pass
reply-delay-ms = 300

[box]
name = Slow link
position = Yard
ports = 16
mac = 00-1A-2B-3C-7E-03
ip = 198.18.1.83
firmware = 1.0
slow-reader = yes
reply-delay-ms = 600
EOF
source "$root/scripts/lib/boxsim.sh"
source "$root/scripts/lib/x11.sh"
source "$root/scripts/lib/screenshot.sh"
start_boxsim "$build/bin/qmb520-boxsim" "$work/boxsim.log" --config "$work/boxes.ini" \
    --receive-dir "$work/received"
utility=""
trap '[[ -n "$utility" ]] && kill "$utility" 2>/dev/null; kill "$boxsim_pid" 2>/dev/null; wait' EXIT
# The slow box takes about 10 KB a second through Wine: some twenty seconds
# of progress.
head -c 200000 /dev/urandom >"$work/body.bin"
image="$work/images/образ 固件/прошивка 固件.hex"
"$build/bin/qmb520-boxsim" make-image "$image" --body "$work/body.bin" >/dev/null

fail() {
    echo "the window under Wine: $*" >&2
    echo "--- its output:" >&2
    tail -n 20 "$work/utility.log" >&2
    exit 1
}

# The program's visible windows, oldest first (Wine names each X window's
# class after the program).
windows() { xdotool search --onlyvisible --classname '^qmb520-utility\.exe$' 2>/dev/null || true; }

# grab WID FILE: the window's picture as PNG.
grab() { xwd -id "$1" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$2"; }

# grab_all FILE: the main window with the program's other windows over it.
grab_all() { grab_windows "$1" "$work" "$main" $(windows); }

wine "$unpacked/qmb520-utility.exe" >"$work/utility.log" 2>&1 &
utility=$!
# The first start in a fresh prefix builds it: minutes on a busy machine.
main="$(WINDOW_WAIT=180 wait_for_window "$title")"
focus "$main"

echo "== the window searches and lists the boxes"
xdotool key alt+s
sleep 0.5
xdotool key e
sleep 7
grab "$main" "$work/list.png"
[[ -z "$shots" ]] || cp "$work/list.png" "$shots/main-window-wine.png"

echo "== the second row's box gets a new address after its password"
focus "$main"
xdotool key Down
xdotool key alt+t
sleep 0.5
xdotool key t
dialog="$(wait_for_window "Input the device password")"
focus "$dialog"
xdotool type --delay 20 box-pass
xdotool key Return
wait_until_gone "$dialog"
dialog="$(wait_for_window "Input the IP address")"
focus "$dialog"
xdotool key ctrl+a
xdotool type --delay 20 198.18.1.90
xdotool key Return
wait_until_gone "$dialog"
message="$(wait_for_window "$title" "$main")"
focus "$message"
xdotool key Return
wait_until_gone "$message"
found="$("$build/bin/qmb520" find 198.18.1.90 --json)" || fail "no box answers at the new address"
grep -q '"mac": *"00-1A-2B-3C-7E-02"' <<<"$found" || fail "another box took the new address: $found"
echo "the second row's box answers at 198.18.1.90"

echo "== the third row's box takes an image named in Cyrillic and CJK letters"
focus "$main"
xdotool key Down
xdotool key alt+t
sleep 0.5
xdotool key u
dialog="$(wait_for_window "Open firmware file")"
focus "$dialog"
# Wine loses letters that xdotool types through a keyboard mapping it changes
# on the fly, so the operator pastes the path (xclip keeps the clipboard).
printf '%s' "Z:${image//\//\\}" | xclip -selection clipboard -loops 1
xdotool key ctrl+v
sleep 1
# Return takes the completer's list of names away first, when it shows.
for _ in 1 2 3; do
    xdotool key Return
    sleep 1
    viewable "$dialog" || break
done
wait_until_gone "$dialog"
progress=""
for _ in $(seq 1 100); do
    for wid in $(windows); do
        [[ "$wid" != "$main" ]] && progress="$wid"
    done
    [[ -n "$progress" ]] && break
    sleep 0.1
done
[[ -n "$progress" ]] || fail "no progress dialog appeared"
# The label moves every percent, the bar in steps of about 15 % here.
sleep 1.5
grab "$progress" "$work/progress1.png"
sleep 2
grab "$progress" "$work/progress2.png"
if [[ -n "$shots" ]]; then
    sleep 5
    grab_all "$shots/progress-wine.png"
fi
cmp -s "$work/progress1.png" "$work/progress2.png" && fail "the progress dialog did not move"
# The result is told over the progress dialog, which closes after it.
message="$(wait_for_window "$title" "$main" "$progress")"
focus "$message"
xdotool key Return
wait_until_gone "$message"
wait_until_gone "$progress"
cmp "$work/body.bin" "$work/received/198.18.1.83.bin" || fail "the body did not arrive whole"
echo "198.18.1.83 received the body bit for bit"

echo "== Server > Quit ends the program"
focus "$main"
xdotool key alt+s
sleep 0.5
xdotool key q
status=0
timeout 20 tail --pid="$utility" -f /dev/null || fail "the program did not end"
wait "$utility" || status=$?
utility=""
[[ $status -eq 0 ]] || fail "the program ended with exit status $status"
echo "the window ended with exit status 0"
