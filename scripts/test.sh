#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: unit tests on virtual time, and the
# end-to-end tests, each inside its own private network namespace.
#
#   scripts/test.sh            install what is missing, build, run ctest
#   BUILD_DIR=dir scripts/test.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Further stages after ctest, each a script of its own that exits non-zero
# on failure. A stage whose script is missing (renamed, say) is an error,
# found before the long build rather than skipped without a word.
stages=(sanitize tsan fuzz-smoke package-check cross-linux ansible-sites windows)
for stage in "${stages[@]}"; do
    if [[ ! -f "scripts/$stage.sh" ]]; then
        echo "scripts/test.sh: the stage script scripts/$stage.sh is missing" >&2
        exit 1
    fi
done

scripts/install-deps.sh

build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# A new machine first builds the Qt kit of the Windows stage, the longest
# single step of all. It starts now, at the lowest priority, so it takes
# what the builds and tests before that stage leave of the cores; the stage,
# which comes last, waits for it through the kit script's lock (and, had it
# failed, builds it again in the open). Where the kit is whole it ends at once.
# It gets a process group of its own (job control), to be stopped as a whole
# should this script end first, but stays in this session: with the
# scheduler's autogroups a new session would share the cores evenly with
# this one, whatever its nice value.
set -m
nice -n 19 scripts/qt-kit-windows.sh >"$build/qt-kit-windows.log" 2>&1 &
kit_builder=$!
set +m
trap 'kill -- -"$kit_builder" 2>/dev/null || true' EXIT

cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300

for stage in "${stages[@]}"; do
    echo "== $stage"
    BUILD_DIR="$build" bash "scripts/$stage.sh"
done
