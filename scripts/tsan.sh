#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI stage: the transfer engine, the fleet dialog's worker and two fleet
# runs at once in one process (on virtual streams, and against the
# simulator in the private LAN), built with clang's ThreadSanitizer into
# build-tsan and run by ctest. The window is left out: Debian's Qt is not
# built with the sanitizer, and the worker is plain C++ that these tests
# build without it. The first report fails its test. Prints the stage's
# wall time.
#
#   scripts/tsan.sh            configure, build, run the stage's tests
#   scripts/tsan.sh -R REGEX   run only those of them matching REGEX
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${TSAN_BUILD_DIR:-build-tsan}"
start=$SECONDS
tests=(TestTransferEngine TestTwoFleets TestTwoFleetsEndToEnd)

# -O1 -g keep the build and the instrumented runs quick and the stacks readable.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DQMB_BUILD_UI=OFF -DQMB_BUILD_BENCH=OFF >/dev/null
nice cmake --build "$build" -j"$(nproc)" --target "${tests[@]}" qmb520-boxsim qmb520

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# The engine's and the two fleets' cases, and the run against the simulator.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 \
    -R '^(EngineTest[.]|TwoFleetsTest[.]|TestTwoFleetsEndToEnd$)' "$@"
echo "tsan: $((SECONDS - start)) s wall time"
