# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts that drive a program's windows on an X display
# with xdotool, as an operator would. The sourcing script defines
# fail MESSAGE, which reports and exits; the waits call it when they give up.

# wait_for_window TITLE [SKIP_ID...]: the id of a visible window of that
# title but the SKIP_IDs (windows that may bear the same title, such as the
# main window behind a message box); waits up to WINDOW_WAIT seconds (60
# unless set; a program's first start in a new Wine prefix is slow, more so
# on a busy machine). A search that gets no answer from the X server while
# Wine starts is asked again.
wait_for_window() {
    local title="$1" wid deadline=$((SECONDS + ${WINDOW_WAIT:-60}))
    shift
    while ((SECONDS < deadline)); do
        for wid in $(timeout 5 xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
            [[ " $* " == *" $wid "* ]] || { echo "$wid"; return 0; }
        done
        sleep 0.1
    done
    fail "no window \"$title\" appeared"
}

# viewable WID: whether the window is mapped and shown.
viewable() { [[ "$(xwininfo -id "$1" 2>/dev/null)" == *IsViewable* ]]; }

# wait_until_gone WID: waits up to 20 s for the window to be unmapped.
wait_until_gone() {
    for _ in $(seq 1 200); do
        viewable "$1" || return 0
        sleep 0.1
    done
    fail "window $1 stayed open"
}

# focus WID: gives the window the keyboard. Wine enables its main window
# again only a moment after a modal dialog has closed, so give it time.
focus() {
    sleep 0.5
    xdotool windowfocus --sync "$1"
    sleep 0.5
}
