#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A long run of the fleet simulation: scripts/soak.sh N [FIRST] runs seeds
# FIRST (default 1) to FIRST+N-1, spread over the cores, and prints every
# failing seed with the line that replays it. Builds qmb520-simulate first
# when needed (SOAK_BUILD_DIR, default build-soak, an optimised build).
# Exit status 0 when every seed held.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

count="${1:?usage: scripts/soak.sh N [FIRST]}"
first="${2:-1}"
build="${SOAK_BUILD_DIR:-build-soak}"
jobs="${SOAK_JOBS:-$(nproc)}"

if [[ ! -f $build/build.ninja ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQMB_BUILD_UI=OFF >/dev/null
fi
ninja -C "$build" -j "$jobs" qmb520-simulate >/dev/null

# One slice of consecutive seeds per job; each job's report to a file of its own.
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
slice=$(( (count + jobs - 1) / jobs ))
start=$SECONDS
pids=()
for (( j = 0; j < jobs; ++j )); do
    from=$(( first + j * slice ))
    to=$(( from + slice - 1 ))
    (( to > first + count - 1 )) && to=$(( first + count - 1 ))
    (( from > to )) && break
    "$build/bin/qmb520-simulate" --seeds "$from..$to" >"$logs/$j.log" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
cat "$logs"/*.log | grep -A1 '^FAILED' || true
failed=$(cat "$logs"/*.log | grep -c '^FAILED' || true)
echo "$count seeds from $first in $(( SECONDS - start )) s on $jobs jobs: $failed failed"
exit "$status"
