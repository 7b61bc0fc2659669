#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the licence of runtime pieces the cross compiler links into a
# program: for each LIBRARY the Debian package it comes from, with the
# package's version and source package, then the copyright file Debian
# ships with those packages (each distinct file once).
#
#   packaging/windows/runtime-licence.sh PROGRAM COMPILER LIBRARY...
set -euo pipefail
export LC_ALL=C
program=$1 compiler=$2
shift 2

echo "These pieces of $program come from Debian's packages of the cross compiler"
echo "$(basename "$compiler"), linked in statically:"
echo
copyrights=()
for library in "$@"; do
    path=$(realpath "$("$compiler" -print-file-name="$library")")
    owner=$(dpkg-query -S "$path" 2>/dev/null | head -n1) || true
    package=${owner%%:*}
    if [[ -z $package ]]; then
        echo "$0: no Debian package holds $path" >&2
        exit 1
    fi
    dpkg-query -W -f="  $library: \${Package} \${Version} (source package \${source:Package} \${source:Version})\n" "$package"
    copyright=/usr/share/doc/$package/copyright
    [[ -f $copyright ]] || { echo "$0: $copyright is missing" >&2; exit 1; }
    seen=""
    for known in "${copyrights[@]}"; do
        cmp -s "$known" "$copyright" && seen=1
    done
    [[ $seen ]] || copyrights+=("$copyright")
done
echo
echo "Their source is Debian's source package of that name and version"
echo "(apt-get source PACKAGE=VERSION). Below is the copyright file Debian"
echo "ships with them."
for copyright in "${copyrights[@]}"; do
    echo
    echo "==== $copyright"
    echo
    cat "$copyright"
done
