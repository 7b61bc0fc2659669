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
"$wine" "$program" "$@" -o "Z:${log//\//\\},txt"
status=$?
cat "$log"
exit $status
