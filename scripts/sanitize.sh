#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI stage: the whole suite built with gcc's AddressSanitizer (LeakSanitizer
# included: every test process is checked for leaks at its exit) and
# UndefinedBehaviorSanitizer into build-asan, and run by ctest: unit,
# window and end-to-end tests alike. The first report ends the process and
# fails its test. Prints the stage's wall time.
#
#   scripts/sanitize.sh            configure, build, run every test
#   scripts/sanitize.sh -R REGEX   run only the tests matching REGEX
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="${ASAN_BUILD_DIR:-build-asan}"
start=$SECONDS
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# -O1 -g keep the build and the instrumented runs quick and the stacks readable.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_FLAGS="$sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DQMB_BUILD_BENCH=OFF >/dev/null
nice cmake --build "$build" -j"$(nproc)"

# Qt's D-Bus library keeps an allocation until the process ends;
# scripts/lsan.supp names such outside libraries, never our code.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 "$@"
echo "sanitize: $((SECONDS - start)) s wall time"
