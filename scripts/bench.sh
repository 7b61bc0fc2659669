#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs the benchmarks (bench/): one by name, or all of them.
#
#   scripts/bench.sh [NAME] [BENCHMARK ARGS...]    NAME as in bin/bench_NAME
#   BUILD_DIR=dir scripts/bench.sh ...             default build-bench
#
# Every benchmark runs inside a private network namespace (scripts/sandbox.sh
# --wide), whether it talks to boxes or not, so none can reach a real LAN.
# Those that measure a host with two adapters run in the two-segment
# sandbox as well.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${BUILD_DIR:-build-bench}"
if [[ -f "$build/CMakeCache.txt" ]]; then
    cmake -S . -B "$build" -DQMB_BUILD_BENCH=ON >/dev/null
else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQMB_BUILD_BENCH=ON >/dev/null
fi

two_segment_benchmarks=(discovery)

# run_benchmark NAME ARGS...: in the wide sandbox, then where it applies in
# the two-segment one.
run_benchmark() {
    local name="$1" result=0
    shift
    scripts/sandbox.sh --wide "$build/bin/bench_$name" "$@" || result=1
    if [[ " ${two_segment_benchmarks[*]} " == *" $name "* ]]; then
        echo "-- two segments"
        scripts/sandbox.sh --two-segments "$build/bin/bench_$name" "$@" || result=1
    fi
    return $result
}

if [[ $# -gt 0 ]]; then
    name="$1"
    shift
    nice cmake --build "$build" -j2 --target "bench_$name"
    run_benchmark "$name" "$@"
    exit
fi

nice cmake --build "$build" -j2
status=0
for program in "$build"/bin/bench_*; do
    echo "== $(basename "$program")"
    run_benchmark "$(basename "$program" | sed 's/^bench_//')" || status=1
done
exit $status
