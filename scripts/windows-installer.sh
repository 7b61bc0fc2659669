#!/usr/bin/env bash
# The Windows installer under Wine: a silent install (/S) puts the ZIP's very
# files under Program Files\QMB520, a Start-menu entry for the window and an
# uninstaller listed among the installed programs; the window starts from
# that entry; the silent uninstall removes every file it installed, the
# entry and the listing. scripts/windows.sh runs it with its Wine prefix
# and display.
#
#   scripts/windows-installer.sh SETUP_EXE UNPACKED_ZIP_DIR
set -euo pipefail
[[ -n "${WINEPREFIX:-}" && -n "${DISPLAY:-}" ]] || { echo "windows-installer.sh runs inside scripts/windows.sh" >&2; exit 1; }
setup="$1" unpacked="$2"
title="VALMOR QMB520 firmware upgate utility"
target="$WINEPREFIX/drive_c/Program Files/QMB520"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QMB520'

fail() { echo "the installer under Wine: $*" >&2; exit 1; }
listing() { (cd "$1" && find . -type f | sort); }
shortcuts() { find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name '*.lnk' -path '*QMB520*' | sort; }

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
strings -el "$entry" | grep -q 'Program Files\\QMB520\\qmb520-utility.exe' ||
    fail "the Start-menu entry does not start the installed window"
echo "installed: $(listing "$target" | wc -l) files, a Start-menu entry, listed among the installed programs"

echo "== the window starts from its Start-menu entry"
wine start "$(winepath -w "$entry")"
main=""
for _ in $(seq 1 300); do
    main="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)" && [[ -n "$main" ]] && break
    sleep 0.1
done
[[ -n "$main" ]] || fail "the installed window did not appear"
sleep 0.5
xdotool windowfocus --sync "$main"
sleep 0.5
xdotool key alt+s
sleep 0.5
xdotool key q
for _ in $(seq 1 200); do
    xwininfo -id "$main" 2>/dev/null | grep -q IsViewable || break
    sleep 0.1
done
xwininfo -id "$main" 2>/dev/null | grep -q IsViewable && fail "the installed window did not close"
echo "the installed window started and closed"

echo "== silent uninstall"
# The uninstaller runs on from a copy of itself in the temporary folder.
wine "$target/Uninstall.exe" /S
for _ in $(seq 1 300); do
    [[ -e "$target" ]] || break
    sleep 0.1
done
[[ -e "$target" ]] && fail "left behind: $(cd "$target" && find . | head -n 20)"
[[ -z "$(shortcuts)" ]] || fail "Start-menu entries left behind: $(shortcuts)"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "still listed among the installed programs"
echo "uninstalled: no file, Start-menu entry or listing left"
