#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows Qt Test program under Wine and shows its results: the
# program's standard output does not reach a Linux pipe under this Wine, so
# Qt Test writes them to a file, printed here afterwards.
#
#   scripts/qtest-under-wine.sh WINE PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
wine=$1 program=$2
shift 2
log="$(mktemp "${TMPDIR:-/tmp}/qtest.XXXXXX")"
trap 'rm -f "$log"' EXIT
run() { "$wine" "$program" "$@" -o "Z:${log//\//\\},txt"; }
run "$@"
status=$?
# A start that wrote nothing, not even Qt Test's first line, is Wine failing
# to start the program (seen once in many runs, without a word from Wine),
# not a result: once more, saying so.
if ((status != 0)) && [[ ! -s "$log" ]]; then
    echo "qtest-under-wine: $program did not start (exit $status); once more" >&2
    run "$@"
    status=$?
fi
cat "$log"
exit $status
