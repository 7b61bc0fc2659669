#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a manual page against its program's --help so the two cannot drift:
# every command, option, configuration key and exit code that one names, the
# other names too. Commands listed under "Commands:" in --help have their own
# --help, which is read as well.
#
#   packaging/check-manpage.sh PAGE PROGRAM      (PAGE "-": standard input)
#
# The page is read as roff source: commands are the .TP items of its COMMANDS
# section, exit codes the .TP items of EXIT STATUS, keys the "key = VALUE"
# lines; options are any --word anywhere on the page.
set -euo pipefail
export LC_ALL=C  # one sort order for sort and comm

if [[ $# -ne 2 ]]; then
    echo "usage: $0 PAGE PROGRAM" >&2
    exit 2
fi
program=$2
name=$(basename "$program")

# The page without comments, font changes and escaped hyphens.
page=$(cat -- "$1" | grep -v '^\.\\"' | sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\&//g')

help=$("$program" --help)
main_help=$help
list_commands() {  # the names in the "Commands:" block
    awk '/^Commands:/ {on = 1; next} on && /^$/ {on = 0} on && /^  [a-z]/ {print $1}'
}
for command in $(list_commands <<<"$main_help"); do
    help+=$'\n'$("$program" "$command" --help)
done

# The .TP items of one section, outside indented blocks (.RS to .RE): the
# first word of the line after each .TP.
section_items() {
    awk -v want="$1" '
        /^\.SH/ { sub(/^\.SH +/, ""); gsub(/"/, ""); on = ($0 == want); next }
        /^\.RS/ { depth++ }
        /^\.RE/ { depth-- }
        on && depth == 0 && /^\.TP/ { item = 1; next }
        on && item { sub(/^\.[A-Z]+ +/, ""); split($0, w, /[ ,]/); print w[1]; item = 0 }'
}

matches() { grep -oE -- "$1" || true; }  # no match is an empty list

help_options=$(matches '--[a-z][a-z0-9-]*' <<<"$help" | sort -u)
page_options=$(matches '--[a-z][a-z0-9-]*' <<<"$page" | sort -u)

help_commands=$({ list_commands <<<"$main_help"
                  matches "(^|[[:space:]])$name [a-z][a-z0-9-]*" <<<"$help" | awk '{print $2}'
                } | sort -u)
page_commands=$(section_items COMMANDS <<<"$page" | sort -u)

help_keys=$(matches '^ +[a-z][a-z_-]* = ' <<<"$help" | awk '{print $1}' | sort -u)
page_keys=$(matches '^[a-z][a-z_-]* = ' <<<"$page" | awk '{print $1}' | sort -u)

# The paragraph that starts with "Exit codes:" or "Exit status:".
help_codes=$(awk '/^Exit (codes|status):/ {on = 1} on && /^$/ {on = 0} on' <<<"$main_help" |
             matches '\b[0-9]+\b' | sort -u)
page_codes=$(section_items "EXIT STATUS" <<<"$page" | sort -u)

status=0
compare() {  # what, names in --help, names on the page
    local missing
    missing=$(comm -23 <(printf '%s\n' "$2" | sed '/^$/d') <(printf '%s\n' "$3" | sed '/^$/d'))
    for item in $missing; do
        echo "$name: $1 $item is in --help, not in the manual page"
        status=1
    done
    missing=$(comm -13 <(printf '%s\n' "$2" | sed '/^$/d') <(printf '%s\n' "$3" | sed '/^$/d'))
    for item in $missing; do
        echo "$name: $1 $item is in the manual page, not in --help"
        status=1
    done
}
compare option "$help_options" "$page_options"
compare command "$help_commands" "$page_commands"
compare key "$help_keys" "$page_keys"
if [[ -z "$help_codes" ]]; then
    echo "$name: --help names no exit codes"
    status=1
fi
compare "exit code" "$help_codes" "$page_codes"

[[ $status -eq 0 ]] && echo "$name: manual page and --help agree" \
    "($(wc -w <<<"$help_options") options, $(wc -w <<<"$help_commands") commands," \
    "$(wc -w <<<"$help_keys") keys, $(wc -w <<<"$help_codes") exit codes)"
exit $status
