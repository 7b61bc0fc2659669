#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks every source file of ours for its licence line, builds the Debian
# package and checks it as a distribution would (lintian, the desktop entry,
# the AppStream metadata, the manual pages), then installs it with apt-get
# as a user would, checks the installed programs, the manual pages, the
# icons, the desktop entry and the shell completion, starts the utility from
# its desktop entry on a private virtual display, and removes the package
# again so the machine is left as it was.
#
#   BUILD_DIR=build scripts/package-check.sh
#
# Installing needs root or password-less sudo; without either, that part is
# skipped.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${BUILD_DIR:-build}"

say() { echo "package-check: $*"; }
fail() { say "FAILED: $*" >&2; exit 1; }

scripts/spdx.sh --check || fail "source files lack their licence line (scripts/spdx.sh --add)"

rm -f "$build"/qmb520_*.deb
cmake --build "$build" --target package >/dev/null 2>&1 || fail "cpack could not build the package"
debs=("$build"/qmb520_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one package in $build, found: ${debs[*]}"
deb=$(realpath "${debs[0]}")
version=$(dpkg-deb -f "$deb" Version)
say "built $(basename "$deb")"

# Depends: the Qt 6 runtime libraries, found by dpkg-shlibdeps; no -dev package.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
    grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
! grep -q -- '-dev$' <<<"$names" || fail "Depends names a -dev package: $depends"

# Debian's checker: no error and no warning; what cannot be mended is
# overridden in the package (packaging/lintian-overrides) with its reason.
# Informational and pedantic tags are shown as well.
status=0
tags=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) || status=$?
grep -v "running with root privileges" <<<"$tags" || true
[[ $status -eq 0 ]] || fail "lintian finds errors or warnings in $(basename "$deb")"
say "lintian: no errors, no warnings"

# The package's files, unpacked: what a distribution reads from them.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
for file in usr/share/doc/qmb520/copyright usr/share/doc/qmb520/changelog.gz \
            usr/share/bash-completion/completions/qmb520; do
    [[ -s $tree/$file ]] || fail "the package lacks /$file"
done
[[ $(zcat "$tree/usr/share/doc/qmb520/changelog.gz" | dpkg-parsechangelog -l - -S Version) == "$version" ]] ||
    fail "changelog.gz does not start with version $version"
for page in "$tree"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
done
say "copyright, changelog.gz and completion present; manual pages without warnings"
if [[ -f $tree/usr/share/applications/qmb520-utility.desktop ]]; then
    desktop-file-validate "$tree/usr/share/applications/qmb520-utility.desktop" ||
        fail "desktop-file-validate finds faults in the desktop entry"
    metainfo=("$tree"/usr/share/metainfo/*.metainfo.xml)
    [[ -f ${metainfo[0]} ]] || fail "the package has no AppStream metadata"
    appstreamcli validate --no-net --pedantic "${metainfo[@]}" || fail "appstreamcli validate finds faults"
    grep -q "<release version=\"$version\"" "${metainfo[@]}" || fail "the AppStream metadata lacks release $version"
    say "desktop entry and AppStream metadata valid"
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        sudo="sudo"
    else
        say "installing skipped: it needs root or password-less sudo"
        exit 0
    fi
fi
is_installed() { dpkg-query -W -f='${Status}' qmb520 2>/dev/null | grep -q "install ok installed"; }
if is_installed; then
    say "installing skipped: qmb520 is already installed here, and is left alone"
    exit 0
fi

apt() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -qq "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }; }
log=$(mktemp)
installed=""
remove_package() {
    if [[ -n $installed ]]; then
        installed=""
        apt remove qmb520 || say "could not remove qmb520" >&2
    fi
    rm -f "$log"
    rm -rf "$tree"
}
trap remove_package EXIT
installed=1
apt install "$deb" || fail "apt-get could not install $deb"
say "installed"

# Every program the build made is installed and tells the package's version,
# and the licence on its last line.
programs=()
for p in qmb520 qmb520-boxsim qmb520-utility; do
    if [[ -x "$build/bin/$p" ]]; then programs+=("$p"); fi
done
for p in "${programs[@]}"; do
    [[ -x /usr/bin/$p ]] || fail "/usr/bin/$p is not installed"
    # Without a display: the utility must answer before it opens a window.
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "/usr/bin/$p" --version) ||
        fail "$p --version failed"
    [[ $out == "$p $version"$'\n'"License: MIT" ]] ||
        fail "$p --version printed '$out', expected '$p $version' and 'License: MIT'"
    say "${out//$'\n'/; }"
done

for p in "${programs[@]}"; do
    gzip -t "/usr/share/man/man1/$p.1.gz" || fail "manual page of $p missing or damaged"
done

# bash-completion finds qmb520's completion where the package put it.
if [[ " ${programs[*]} " == *" qmb520 "* ]]; then
    registered=$(bash -c 'source /usr/share/bash-completion/bash_completion
        _completion_loader qmb520; complete -p qmb520' 2>&1) || true
    [[ $registered == "complete -F _qmb520 qmb520" ]] ||
        fail "bash-completion does not load the completion of qmb520: $registered"
    say "bash-completion loads the completion of qmb520"
fi

desktop=/usr/share/applications/qmb520-utility.desktop
if [[ " ${programs[*]} " == *" qmb520-utility "* ]]; then
    [[ -f $desktop ]] || fail "$desktop is not installed"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    for size in 32 48 64 128 256; do
        file="/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
        [[ $(file -b "$file" 2>/dev/null) == "PNG image data, $size x $size"* ]] ||
            fail "$file is not a $size x $size picture"
    done

    # Start it as the desktop menu does, from the installed path only, and
    # wait for its main window.
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    PATH=/usr/bin:/bin EXEC_LINE="$exec_line" scripts/with-xvfb.sh bash -c '
        $EXEC_LINE &
        pid=$!
        window=$(timeout 30 xdotool search --sync --onlyvisible --name "QMB520" | head -n1)
        if [[ -z $window ]] || ! kill -0 "$pid" 2>/dev/null; then
            echo "package-check: the utility showed no window" >&2
            kill "$pid" 2>/dev/null
            exit 1
        fi
        echo "package-check: \"$(xdotool getwindowname "$window")\" open from $(readlink /proc/$pid/exe)"
        kill "$pid"
        wait "$pid" 2>/dev/null
        exit 0' || fail "the installed utility did not start"
fi

remove_package
if is_installed; then fail "qmb520 is still installed"; fi
say "removed again; all checks passed"
