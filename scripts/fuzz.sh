#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into
# build-fuzz and runs them.
#
#   scripts/fuzz.sh                    every target, 30 s each
#   scripts/fuzz.sh TARGET [SECONDS]   one target ("all" for every one)
#   scripts/fuzz.sh build              builds only
#   scripts/fuzz.sh seeds              rewrites fuzz/corpus/ from the
#                                      simulated box and the image maker
#
# Inputs that reach new code are kept in build-fuzz/corpus/TARGET (fuzz/corpus/
# seeds it); an input that crashes or hangs is written to
# fuzz/regressions/TARGET/, where fuzz-smoke and the replay tests run it
# from then on.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${FUZZ_BUILD_DIR:-build-fuzz}"
targets=(search_reply_fuzzer login_reply_fuzzer ip_change_reply_fuzzer transfer_stream_fuzzer image_file_fuzzer)

which="${1:-all}"
seconds="${2:-30}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQMB_BUILD_FUZZ=ON -DQMB_BUILD_TESTS=OFF -DQMB_BUILD_UI=OFF -DQMB_BUILD_BENCH=OFF >/dev/null
nice cmake --build "$build" -j2 --target "${targets[@]}" qmb_fuzz_seeds

[[ "$which" == build ]] && exit 0
if [[ "$which" == seeds ]]; then
    rm -rf fuzz/corpus
    "$build/bin/qmb_fuzz_seeds" fuzz/corpus
    exit 0
fi
if [[ "$which" != all ]]; then
    [[ " ${targets[*]} " == *" $which "* ]] || { echo "unknown target: $which (${targets[*]})" >&2; exit 1; }
    targets=("$which")
fi

# run TARGET SECONDS CORPUS ARTIFACTS: fuzzes and prints "TARGET: N executions in S s".
run() {
    local t="$1" secs="$2" corpus="$3" artifacts="$4" log
    mkdir -p "$corpus" "$artifacts"
    log="$build/fuzz-$t.log"
    if ! "$build/bin/$t" -max_total_time="$secs" -timeout=10 -max_len=4096 -print_final_stats=1 \
            -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "$t: FAILED, input kept in $artifacts/" >&2
        return 1
    fi
    echo "$t: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") executions in $secs s," \
         "$(grep -c . <(ls "$corpus")) inputs in its corpus"
}

status=0
for t in "${targets[@]}"; do
    run "$t" "$seconds" "$build/corpus/$t" "fuzz/regressions/$t" || status=1
done
exit $status
