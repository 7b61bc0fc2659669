#!/usr/bin/env bash
# Builds and runs the benchmarks (bench/): one by name, or all of them.
#
#   scripts/bench.sh [NAME] [BENCHMARK ARGS...]    NAME as in bin/bench_NAME
#   BUILD_DIR=dir scripts/bench.sh ...             default build-bench
#
# Every benchmark runs inside a private network namespace (scripts/sandbox.sh
# --wide), whether it talks to boxes or not, so none can reach a real LAN.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${BUILD_DIR:-build-bench}"
if [[ -f "$build/CMakeCache.txt" ]]; then
    cmake -S . -B "$build" -DQMB_BUILD_BENCH=ON >/dev/null
else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQMB_BUILD_BENCH=ON >/dev/null
fi

if [[ $# -gt 0 ]]; then
    name="$1"
    shift
    nice cmake --build "$build" -j2 --target "bench_$name"
    exec scripts/sandbox.sh --wide "$build/bin/bench_$name" "$@"
fi

nice cmake --build "$build" -j2
status=0
for program in "$build"/bin/bench_*; do
    echo "== $(basename "$program")"
    scripts/sandbox.sh --wide "$program" || status=1
done
exit $status
