#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian changelog and the AppStream release notes from
# CHANGELOG.md, the one place where a release's changes are written.
#
#   packaging/changelog.sh debian CHANGELOG.md VERSION MAINTAINER
#   packaging/changelog.sh appstream CHANGELOG.md VERSION METAINFO_TEMPLATE
#
# Both print to standard output. The newest release must be VERSION, so a
# version bumped without its changes stops the package build. appstream
# prints the template with its "<!-- releases -->" line replaced.
set -euo pipefail
export LC_ALL=C

if [[ $# -ne 4 || ($1 != debian && $1 != appstream) ]]; then
    echo "usage: $0 debian CHANGELOG VERSION MAINTAINER | appstream CHANGELOG VERSION TEMPLATE" >&2
    exit 2
fi
mode=$1 changelog=$2 version=$3 extra=$4

# The releases as records: "R version date", "I text" for the first line of
# an item, "C text" for its further lines; HTML comments and the text above
# the first release are left out, anything else is an error.
parse() {
    awk -v file="$changelog" '
        function fail(msg) { printf "%s:%d: %s\n", file, NR, msg > "/dev/stderr"; bad = 1; exit 1 }
        in_comment { if (index($0, "-->")) in_comment = 0; next }
        /^<!--/ { if (!index($0, "-->")) in_comment = 1; next }
        length($0) > 78 { fail("longer than 78 characters") }
        /^## / {
            if (release && !items) fail("release " release " has no items")
            if (!match($0, /^## [0-9][0-9A-Za-z.+~]* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/))
                fail("a release heading is \"## VERSION (YYYY-MM-DD)\"")
            split($0, w, /[ ()]+/)
            release = w[2]; items = 0
            print "R", w[2], w[3]
            next
        }
        !release { next }
        /^- / { items++; print "I", substr($0, 3); next }
        /^  [^ ]/ && items { print "C", substr($0, 3); next }
        /^$/ { next }
        { fail("expected a \"- \" item or its indented continuation") }
        END {
            if (bad) exit 1
            if (!release) { printf "%s: no release\n", file > "/dev/stderr"; exit 1 }
            if (!items) { printf "%s: release %s has no items\n", file, release > "/dev/stderr"; exit 1 }
        }' "$changelog" | tr -d '`'
}
records=$(parse)

newest=$(awk 'NR == 1 {print $2}' <<<"$records")
if [[ $newest != "$version" ]]; then
    echo "$changelog: the newest release is $newest, the build's version is $version" >&2
    exit 1
fi

debian() {
    local kind rest first=1
    while read -r kind rest; do
        case $kind in
            R)
                [[ $first ]] || printf '\n -- %s  %s\n\n' "$extra" "$date"
                first=""
                read -r v d <<<"$rest"
                date=$(date -u -R -d "$d")
                printf 'qmb520 (%s) unstable; urgency=medium\n\n' "$v" ;;
            I) printf '  * %s\n' "$rest" ;;
            C) printf '    %s\n' "$rest" ;;
        esac
    done <<<"$records"
    printf '\n -- %s  %s\n' "$extra" "$date"
}

appstream_releases() {
    sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' <<<"$records" | awk '
        function end_item() { if (item != "") print "          <li>" item "</li>"; item = "" }
        function end_release() { end_item(); if (open) print "        </ul>\n      </description>\n    </release>"; open = 0 }
        BEGIN { print "  <releases>" }
        $1 == "R" {
            end_release()
            printf "    <release version=\"%s\" date=\"%s\">\n      <description>\n        <ul>\n", $2, $3
            open = 1; next
        }
        { text = substr($0, 3) }
        $1 == "I" { end_item(); item = text; next }
        $1 == "C" { item = item " " text }
        END { end_release(); print "  </releases>" }'
}

case $mode in
    debian) debian ;;
    appstream)
        grep -q '^ *<!-- releases -->$' "$extra" || { echo "$extra: no <!-- releases --> line" >&2; exit 1; }
        releases=$(appstream_releases)
        while IFS= read -r line; do
            if [[ $line =~ ^\ *\<!--\ releases\ --\>$ ]]; then
                printf '%s\n' "$releases"
            else
                printf '%s\n' "$line"
            fi
        done <"$extra" ;;
esac
