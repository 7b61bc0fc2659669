#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command against a private virtual X display: starts Xvfb on a free
# display number (the server picks it), runs the command with DISPLAY set,
# stops the server and returns the command's exit code.
#
#   scripts/with-xvfb.sh COMMAND [ARGS...]
set -uo pipefail

if [[ $# -eq 0 ]]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi

work=$(mktemp -d)
xvfb=""
child=""
cleanup() {
    [[ -n "$child" ]] && kill "$child" 2>/dev/null
    if [[ -n "$xvfb" ]]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# -displayfd: the server takes the first free display number itself and
# writes it once it accepts connections, so parallel runs never collide.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!

for _ in $(seq 1 100); do
    [[ -s "$work/display" ]] && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
    echo "Xvfb gave no display number in time" >&2
    exit 1
fi

# In the background, so a TERM from the test runner stops both at once.
DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb "$@" &
child=$!
wait "$child"
rc=$?
child=""
exit "$rc"
