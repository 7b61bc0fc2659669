# SPDX-License-Identifier: MIT
# Bash completion for qmb520: the commands, each command's options, file
# names where a file is wanted, and adapter names after --interface. The
# commands, options and arguments are read from the program's own --help
# output, so what the program gains completes without a change here; boxes'
# addresses are not offered, as finding them would take a search.

# The command names in the "Commands:" block of the program's --help.
_qmb520_commands() {
    "$1" --help 2>/dev/null |
        awk '/^Commands:/ {on = 1; next} on && /^$/ {exit} on && /^  [a-z]/ {print $1}'
}

# A command's options, one a line with the name of its value or "-" when it
# takes none: "--seconds N", "--json -".
_qmb520_options() {
    "$1" "$2" --help 2>/dev/null |
        awk '/^  --[a-z]/ {print $1, ($2 ~ /^[A-Z][A-Z_]*$/ ? $2 : "-")}'
}

# A command's arguments from its usage line, one a line: "IP", "FILE",
# "TARGET..." (the last may repeat).
_qmb520_arguments() {
    "$1" "$2" --help 2>/dev/null | awk -v command="$2" '
        NR == 1 && $1 == "Usage:" {
            for (i = 3; i <= NF && $i !~ /^\[/; i++) if ($i != command) print $i
        }'
}

# The names of the adapters a search goes out on (the program only reads
# the local adapter list for this; it sends nothing).
_qmb520_adapters() {
    "$1" interfaces --json 2>/dev/null | grep -o '"name": *"[^"]*"' | sed 's/.*"\([^"]*\)"$/\1/'
}

_qmb520_files() {
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_qmb520_offer() {  # words current
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_qmb520() {
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # bash splits "--option=value" at "=" and completes the part after it.
    if [[ $cur == = ]]; then
        cur=""
    elif [[ $prev == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    local program=${COMP_WORDS[0]/#\~/$HOME}
    command -v "$program" >/dev/null 2>&1 || return 0

    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            _qmb520_offer "--help --version" "$cur"
        else
            _qmb520_offer "$(_qmb520_commands "$program")" "$cur"
        fi
        return 0
    fi

    local command=${COMP_WORDS[1]} options option value
    options=$(_qmb520_options "$program" "$command")

    # The value of the option before the cursor.
    value=$(awk -v o="$prev" '$1 == o {print $2}' <<<"$options")
    if [[ -n $value && $value != - ]]; then
        case $prev in
            --interface) _qmb520_offer "$(_qmb520_adapters "$program")" "$cur" ;;
            *) [[ $value == *FILE ]] && _qmb520_files "$cur" ;;
        esac
        return 0
    fi

    if [[ $cur == -* ]]; then
        _qmb520_offer "$(awk '{print $1}' <<<"$options")" "$cur"
        return 0
    fi

    # Which argument the cursor is on: count the words before it that are
    # neither options nor an option's value (after a space or an "=").
    local i position=0
    for ((i = 2; i < COMP_CWORD; i++)); do
        option=${COMP_WORDS[i]}
        if [[ $option == -* ]]; then
            value=$(awk -v o="$option" '$1 == o {print $2}' <<<"$options")
            if [[ -n $value && $value != - ]]; then
                [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
                ((i++))
            fi
        else
            ((position++))
        fi
    done
    local arguments kind
    mapfile -t arguments < <(_qmb520_arguments "$program" "$command")
    ((${#arguments[@]})) || return 0
    if ((position < ${#arguments[@]})); then
        kind=${arguments[position]}
    elif [[ ${arguments[-1]} == *... ]]; then
        kind=${arguments[-1]}
    else
        return 0
    fi
    case ${kind%...} in
        FILE | PLAN) _qmb520_files "$cur" ;;
    esac
    return 0
}

complete -F _qmb520 qmb520
