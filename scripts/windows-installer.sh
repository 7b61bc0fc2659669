#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows installer under Wine: a silent install (/S) puts the ZIP's very
# files under Program Files\QMB520, a Start-menu entry for the window and an
# uninstaller listed among the installed programs; the window starts from
# that entry; the silent uninstall removes every file it installed, the
# entry and the listing. Then an install through the installer's pages,
# driven by the keyboard, that puts qmb520.exe on the PATH for all users;
# the uninstall takes it off again. scripts/windows.sh runs it with its
# Wine prefix and display.
#
#   scripts/windows-installer.sh SETUP_EXE UNPACKED_ZIP_DIR
set -euo pipefail
[[ -n "${WINEPREFIX:-}" && -n "${DISPLAY:-}" ]] || { echo "windows-installer.sh runs inside scripts/windows.sh" >&2; exit 1; }
setup="$1" unpacked="$2"
source "$(dirname "${BASH_SOURCE[0]}")/lib/x11.sh"
title="VALMOR QMB520 firmware upgate utility"
target="$WINEPREFIX/drive_c/Program Files/QMB520"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QMB520'

fail() { echo "the installer under Wine: $*" >&2; exit 1; }
listing() { (cd "$1" && find . -type f | sort); }
shortcuts() { find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name '*.lnk' -path '*QMB520*' | sort; }
system_path() {
    wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH 2>/dev/null | tr -d '\r'
}

# uninstall: the silent uninstaller, which runs on from a copy of itself in
# the temporary folder; waits for the installation folder to go.
uninstall() {
    wine "$target/Uninstall.exe" /S
    for _ in $(seq 1 300); do
        [[ -e "$target" ]] || return 0
        sleep 0.1
    done
    fail "left behind: $(cd "$target" && find . | head -n 20)"
}

echo "== silent install"
wine "$setup" /S
[[ -d "$target" ]] || fail "nothing under Program Files\\QMB520"
diff <(listing "$unpacked") <(listing "$target" | grep -vx './Uninstall.exe') ||
    fail "the installed files differ from the ZIP's"
[[ -f "$target/Uninstall.exe" ]] || fail "no uninstaller"
wine reg query "$uninstall_key" >"$WINEPREFIX/uninstall-key.txt" 2>/dev/null || fail "not listed among the installed programs"
grep -q 'DisplayName.*QMB520 Device Utility' "$WINEPREFIX/uninstall-key.txt" || fail "listed without its name"
grep -q 'UninstallString.*Uninstall.exe' "$WINEPREFIX/uninstall-key.txt" || fail "listed without its uninstaller"
entry="$(shortcuts | grep '/QMB520 Device Utility.lnk$')" || fail "no Start-menu entry for the window"
grep -qE 'Program Files\\QMB520\\(\.\\)?qmb520-utility\.exe' <<<"$(strings "$entry"; strings -el "$entry")" ||
    fail "the Start-menu entry does not start the installed window"
echo "installed: $(listing "$target" | wc -l) files, a Start-menu entry, listed among the installed programs"

echo "== the window starts from its Start-menu entry"
wine start "$(winepath -w "$entry")"
main="$(WINDOW_WAIT=180 wait_for_window "$title")"
focus "$main"
xdotool key alt+s
sleep 0.5
xdotool key q
wait_until_gone "$main"
echo "the installed window started and closed"

echo "== silent uninstall"
uninstall
[[ -z "$(shortcuts)" ]] || fail "Start-menu entries left behind: $(shortcuts)"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "still listed among the installed programs"
echo "uninstalled: no file, Start-menu entry or listing left"

echo "== an install through the pages, with qmb520.exe on the PATH for all users"
before="$(system_path)"
wine "$setup" &
installer=$!
page="$(WINDOW_WAIT=180 wait_for_window "QMB520 Device Utility Setup")"
# Welcome: Next; licence: I Agree; options: the second choice, "Add qmb520
# to the system PATH for all users"; folder: Next; Start menu: Install;
# Finish.
for keys in Return Return "Down Return" Return Return; do
    sleep 1.5
    xdotool windowfocus --sync "$page"
    xdotool key $keys
done
sleep 3
xdotool windowfocus --sync "$page"
xdotool key Return
wait "$installer"
grep -qF 'C:\Program Files\QMB520' <<<"$(system_path)" || fail "qmb520.exe is not on the PATH: $(system_path)"
[[ "$(wine cmd /c 'qmb520 --version')" == qmb520\ * ]] || fail "qmb520 --version did not run from the PATH"
uninstall
[[ "$(system_path)" == "$before" ]] || fail "the uninstall left the PATH changed: $(system_path)"
echo "on the PATH after the install, off it after the uninstall"
