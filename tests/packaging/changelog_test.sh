#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packaging/changelog.sh: the project's CHANGELOG.md becomes a Debian
# changelog that dpkg reads back with the build's version, and AppStream
# releases with the same items; a malformed changelog stops the build with
# a message naming its fault.
#
#   tests/packaging/changelog_test.sh CHANGELOG_SCRIPT CHANGELOG.md VERSION
set -uo pipefail
script=$1 changelog=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
maintainer="Someone <someone@example.org>"

"$script" debian "$changelog" "$version" "$maintainer" >"$work/changelog" || fail "debian failed"
parsed=$(dpkg-parsechangelog -l "$work/changelog" -S Version) || fail "dpkg cannot read the changelog"
[[ $parsed == "$version" ]] || fail "dpkg reads version '$parsed', expected '$version'"
long=$(awk 'length > 80 && !/^ -- /' "$work/changelog")
[[ -z $long ]] || fail "lines over 80 columns: $long"

printf '<component>\n  <!-- releases -->\n</component>\n' >"$work/template"
"$script" appstream "$changelog" "$version" "$work/template" >"$work/metainfo" || fail "appstream failed"
items=$(grep -c '^  \* ' "$work/changelog")
li=$(grep -c '<li>' "$work/metainfo")
[[ $items -gt 0 && $items -eq $li ]] || fail "$items Debian items against $li AppStream items"
grep -q "<release version=\"$version\" date=\"[0-9-]*\">" "$work/metainfo" || fail "no release $version"

# Broken changelogs: contents|the message expected.
while IFS='|' read -r text message; do
    printf "$text" >"$work/broken.md"
    out=$("$script" debian "$work/broken.md" 1.0.0 "$maintainer" 2>&1 >/dev/null)
    code=$?
    if [[ $code -eq 0 || $out != *"$message"* ]]; then
        fail "'$text' gave exit $code and '$out', expected '$message'"
    fi
done <<'EOF'
## 1.0.1 (2026-01-02)\n- a\n|the newest release is 1.0.1, the build's version is 1.0.0
## 1.0.0\n- a\n|a release heading is "## VERSION (YYYY-MM-DD)"
## 1.0.0 (2026-01-02)\n- a\nloose words\n|expected a "- " item
## 1.0.0 (2026-01-02)\n- aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n|longer than 78 characters
## 1.0.0 (2026-01-02)\n\n## 0.9.0 (2026-01-01)\n- a\n|release 1.0.0 has no items
# Changes\n|no release
EOF

[[ $status -eq 0 ]] && echo "changelog.sh: $items items, Debian and AppStream alike; broken changelogs refused"
exit $status
