#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Windows ZIP: it carries the licence, and its README.txt names
# every file in it at the start of a line (folders written with "\", as
# Windows shows them), followed by what the file is.
#
#   packaging/windows/check-zip.sh ZIP
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 ZIP (one, found: $*)" >&2; exit 2; }
zip=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")
top=$(echo "$work"/*/)
readme="$top/README.txt"
[[ -s $readme && -s $top/LICENSE.txt ]] || { echo "$zip lacks README.txt or LICENSE.txt" >&2; exit 1; }

status=0
while IFS= read -r file; do
    name=${file//\//\\}
    if ! awk -v name="$name " 'index($0, name) == 1 {found = 1} END {exit !found}' "$readme"; then
        echo "$(basename "$zip"): README.txt does not say what $name is" >&2
        status=1
    fi
done < <(cd "$top" && find . -type f | sed 's|^\./||' | sort)
[[ $status -eq 0 ]] && echo "$(basename "$zip"): README.txt names every file, LICENSE.txt is there"
exit $status
