#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI stage: builds the fuzz targets (scripts/fuzz.sh build), replays every
# kept crashing input (fuzz/regressions/) and every seed, then fuzzes each
# target for FUZZ_SECONDS (30) seconds, two targets at a time. New crashing
# inputs land in build-fuzz/artifacts/TARGET/; copy them to
# fuzz/regressions/TARGET/ once mended.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-30}"
targets=(search_reply_fuzzer login_reply_fuzzer ip_change_reply_fuzzer transfer_stream_fuzzer image_file_fuzzer)

scripts/fuzz.sh build >/dev/null

status=0
for t in "${targets[@]}"; do
    dirs=(fuzz/corpus/"$t")
    [[ -d fuzz/regressions/$t ]] && dirs+=(fuzz/regressions/"$t")
    # -runs=0: run every input of the folders once, then stop.
    if ! "$build/bin/$t" -runs=0 -max_len=1048576 "${dirs[@]}" >"$build/replay-$t.log" 2>&1; then
        tail -n 30 "$build/replay-$t.log" >&2
        echo "$t: a kept input fails" >&2
        status=1
    fi
done
echo "replayed $(ls fuzz/corpus/*/* fuzz/regressions/*/* | wc -l) seeds and kept inputs"

fuzz() {
    local t="$1" work="$build/smoke/$1" log="$build/smoke-$1.log"
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
    if ! "$build/bin/$t" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
            -artifact_prefix="$work/artifacts/" "$work/corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "$t: FAILED, input kept in $work/artifacts/" >&2
        return 1
    fi
    echo "$t: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") executions in $seconds s"
}

pids=()
for t in "${targets[@]}"; do
    fuzz "$t" &
    pids+=($!)
    if (( ${#pids[@]} == 2 )); then
        wait "${pids[0]}" || status=1
        pids=("${pids[1]}")
    fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
