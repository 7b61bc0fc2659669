# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts that run the box simulator beside the utility.
#
# start_boxsim BOXSIM LOG ARGS...: starts BOXSIM with ARGS in the
# background, its output in LOG, and waits up to 10 s for its "ready" line.
# Sets boxsim_pid. On failure shows the log, stops it and returns 1.
start_boxsim() {
    local boxsim="$1" log="$2"
    shift 2
    "$boxsim" "$@" >"$log" 2>&1 &
    boxsim_pid=$!
    for _ in $(seq 1 100); do
        grep -q '^ready' "$log" && return 0
        kill -0 "$boxsim_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the box simulator did not get ready:" >&2
    cat "$log" >&2
    kill "$boxsim_pid" 2>/dev/null
    wait "$boxsim_pid" 2>/dev/null
    return 1
}
