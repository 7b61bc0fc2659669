#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: unit tests on virtual time, and the
# end-to-end tests, each inside its own private network namespace.
#
#   scripts/test.sh            install what is missing, build, run ctest
#   BUILD_DIR=dir scripts/test.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install-deps.sh

build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300

# Further stages, each a script of its own that exits non-zero on failure.
for stage in sanitize fuzz-smoke package-check windows; do
    if [[ -f "scripts/$stage.sh" ]]; then
        echo "== $stage"
        BUILD_DIR="$build" bash "scripts/$stage.sh"
    fi
done
