#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/spdx.sh on a small work tree of its own: --check names exactly the
# source files that lack the licence line, --add puts it where each file's
# syntax wants it (after a shebang, before the first line otherwise) and
# keeps the mode, a second --add changes nothing, and files that are not
# source, not ours or ignored by git are left alone.
#
#   tests/packaging/spdx_test.sh SPDX_SCRIPT
set -uo pipefail
spdx=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
git init -q .

tag="SPDX-License-Identifier: MIT"
nl=$'\n'
# name|contents before|contents after (\n for line ends); an empty "after"
# means the file must stay as it was.
cases="\
a.cpp|int x;\n|// $tag\nint x;\n
lib/empty.h||// $tag\n
lib/CMakeLists.txt|add_library(a a.cpp)\n|# $tag\nadd_library(a a.cpp)\n
cmake/rules.cmake|set(A 1)|# $tag\nset(A 1)
run.sh|#!/usr/bin/env bash\necho hi\n|#!/usr/bin/env bash\n# $tag\necho hi\n
tool|#!/bin/sh\necho hi\n|#!/bin/sh\n# $tag\necho hi\n
gen.py|#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\nprint(1)\n|#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n# $tag\nprint(1)\n
done.cpp|// $tag\nint y;\n|
vendor.h|// SPDX-License-Identifier: BSD-3-Clause\nint z;\n|
notes.txt|words\n|
build/out.cpp|int w;\n|"
echo "/build/" >.gitignore

status=0
fail() { echo "FAIL: $*"; status=1; }
expected_missing=()
while IFS='|' read -r name before after; do
    mkdir -p "$(dirname "$name")"
    printf "${before//%/%%}" >"$name"
    [[ -n $after ]] && expected_missing+=("$name")
done <<<"$cases"
chmod 755 run.sh tool
git add -A .

out=$("$spdx" --check .)
[[ $? -eq 1 ]] || fail "--check should fail while files lack the line"
got=$(sed -n 's/^no "SPDX-License-Identifier: MIT": //p' <<<"$out" | sort)
want=$(printf '%s\n' "${expected_missing[@]}" | sort)
[[ $got == "$want" ]] || fail "--check named${nl}$got${nl}expected${nl}$want"

"$spdx" --add . >/dev/null || fail "--add failed"
while IFS='|' read -r name before after; do
    printf -v want "${after:-$before}"
    want=${want//%%/%}
    got=$(cat "$name"; echo x)
    [[ ${got%x} == "$want" ]] || fail "$name after --add:${nl}${got%x}"
done <<<"$cases"
[[ -x run.sh && -x tool ]] || fail "--add lost the executable mode"

again=$("$spdx" --add .)
[[ -z $again ]] || fail "a second --add changed: $again"
"$spdx" --check . >/dev/null || fail "--check still fails after --add"

[[ $status -eq 0 ]] && echo "spdx.sh: --check and --add as expected on ${#expected_missing[@]} files"
exit $status
