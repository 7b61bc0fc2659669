#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Keeps the licence line "SPDX-License-Identifier: MIT" at the top of every
# source file of ours: C++ (.cpp, .h), CMake (CMakeLists.txt, .cmake), shell
# (.sh, .bash, or a shell shebang) and Python (.py, or a python shebang).
#
#   scripts/spdx.sh --check [DIR]   list the files that lack it; exit 1 if any
#   scripts/spdx.sh --add [DIR]     add it where it lacks, in the file's own
#                                   comment syntax, after a shebang
#
# DIR (default: this repository) is a git work tree; its files are the ones
# git tracks or would track, so the build trees, which git ignores, and what
# is generated in them are left out, as are folders whose name starts with a
# dot (a CI service's entry point and settings). A file that names another
# licence in an SPDX line of its own comes from elsewhere and keeps it.
set -euo pipefail
export LC_ALL=C

usage() { echo "usage: $0 --check|--add [DIR]" >&2; exit 2; }
[[ $# -ge 1 && $# -le 2 ]] || usage
mode=$1
[[ $mode == --check || $mode == --add ]] || usage
cd "${2:-$(dirname "${BASH_SOURCE[0]}")/..}"

tag="SPDX-License-Identifier: MIT"
head_lines=5  # where the line must be found

# The comment that starts a line of the file, or nothing for a file that is
# not source of ours.
comment_of() {
    local first
    case $1 in
        *.cpp | *.h) echo "//"; return ;;
        CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.bash | *.py) echo "#"; return ;;
    esac
    IFS= read -r first <"$1" 2>/dev/null || return 0
    if [[ $first =~ ^#!.*(/|[[:space:]])(ba|da|k)?sh([[:space:]]|$) || $first =~ ^#!.*python ]]; then
        echo "#"
    fi
}

# Where the line goes: after a shebang, and after a Python encoding line
# that must stay among the first two.
insert_after() {
    local line1 line2
    { IFS= read -r line1 || true; IFS= read -r line2 || true; } <"$1"
    if [[ $line1 != '#!'* ]]; then
        echo 0
    elif [[ $line2 =~ ^#.*coding[:=] ]]; then
        echo 2
    else
        echo 1
    fi
}

missing=()
while IFS= read -r -d '' file; do
    [[ -f $file && ! -L $file && $file != .*/* && $file != */.*/* ]] || continue
    comment=$(comment_of "$file")
    [[ -n $comment ]] || continue
    top=$(head -n "$head_lines" -- "$file")
    [[ $top == *"$tag"* ]] && continue
    [[ $top == *SPDX-License-Identifier:* ]] && continue  # someone else's licence
    if [[ $mode == --check ]]; then
        missing+=("$file")
        continue
    fi
    after=$(insert_after "$file")
    # Rewrite in place, so the file keeps its mode; "./" keeps sed from
    # taking a name for an option.
    line="$comment $tag"
    if [[ ! -s $file ]]; then
        text="$line"$'\n'x
    elif [[ $after -eq 0 ]]; then
        text=$(sed "1i\\$line" "./$file" && echo x)
    else
        text=$(sed "${after}a\\$line" "./$file" && echo x)
    fi
    printf '%s' "${text%x}" >"$file"
    echo "added: $file"
done < <(git ls-files -z --cached --others --exclude-standard | sort -zu)

if [[ $mode == --check ]]; then
    for file in "${missing[@]}"; do echo "no \"$tag\": $file"; done
    if [[ ${#missing[@]} -gt 0 ]]; then
        echo "spdx: ${#missing[@]} files lack the licence line; scripts/spdx.sh --add adds it" >&2
        exit 1
    fi
    echo "spdx: every source file of ours carries \"$tag\""
fi
