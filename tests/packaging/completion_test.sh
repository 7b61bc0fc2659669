#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives qmb520's bash completion as bash does on Tab: the completion
# function gets the words of a command line and leaves its offers in
# COMPREPLY. The adapter names come from a stand-in program that answers
# 'interfaces --json' with a fixed list and passes everything else to the
# real qmb520, so the result does not depend on this machine's adapters.
#
#   tests/packaging/completion_test.sh COMPLETION_SCRIPT QMB520
set -uo pipefail
completion=$(realpath "$1")
real_program=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/files"
cd "$work/files" || exit 1
mkdir folder
touch fw.hex plan.txt 'pass words'

program=$work/bin/qmb520
cat >"$program" <<EOF
#!/usr/bin/env bash
if [[ \$* == "interfaces --json" ]]; then
    printf '[\n  {"name": "office", "address": "198.18.10.1"},\n  {"name": "devices", "address": "198.18.20.1"}\n]\n'
    exit 0
fi
exec "$real_program" "\$@"
EOF
chmod +x "$program"

# shellcheck source=/dev/null
source "$completion"
registered=$(complete -p qmb520)
status=0
if [[ $registered != "complete -F _qmb520 qmb520" ]]; then
    echo "FAIL: complete -p qmb520 printed '$registered'"
    status=1
fi

# The offers, sorted, for a command line with the cursor at its end. Words
# are split as bash splits them: at spaces (a trailing one starts an empty
# word) and around "=".
offers() {
    local line=$1
    read -ra COMP_WORDS <<<"${line//=/ = }"
    COMP_WORDS[0]=$program
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    _qmb520 qmb520 "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

files="folder fw.hex pass words plan.txt"
while IFS='|' read -r line expected; do
    [[ -z $line ]] && continue
    got=$(offers "$line")
    if [[ $got == "$expected" ]]; then
        echo "ok: '$line' -> '$got'"
    else
        echo "FAIL: '$line' -> '$got', expected '$expected'"
        status=1
    fi
done <<EOF
qmb520 |find image interfaces search set-ip set-ip-many upgrade upgrade-many
qmb520 up|upgrade upgrade-many
qmb520 --|--help --version
qmb520 set-ip --|--force --interface --password-stdin --seconds --verbose
qmb520 upgrade-many --pa|--parallel --password-stdin --passwords
qmb520 upgrade-many --passwords |$files
qmb520 upgrade-many --passwords p|pass words plan.txt
qmb520 upgrade-many --parallel 4 --json f|folder fw.hex
qmb520 upgrade-many --passwords=|$files
qmb520 upgrade-many --passwords=p|pass words plan.txt
qmb520 upgrade-many --parallel=4 f|folder fw.hex
qmb520 upgrade-many --parallel=4 fw.hex |
qmb520 upgrade-many fw.hex |
qmb520 upgrade |
qmb520 upgrade 198.18.1.10 |$files
qmb520 image f|folder fw.hex
qmb520 set-ip-many pl|plan.txt
qmb520 set-ip-many plan.txt --d|--dry-run
qmb520 upgrade-many fw.hex all --dr|--dry-run
qmb520 search --seconds |
qmb520 search --interface |devices office
qmb520 set-ip --verbose --interface d|devices
qmb520 interfaces |
EOF
exit $status
