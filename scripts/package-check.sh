#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get as a user would, checks
# the installed programs, the manual pages, the icons and the desktop entry,
# starts the utility from its desktop entry on a private virtual display, and
# removes the package again so the machine is left as it was.
#
#   BUILD_DIR=build scripts/package-check.sh
#
# Installing needs root or password-less sudo; without either it is skipped.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${BUILD_DIR:-build}"

say() { echo "package-check: $*"; }
fail() { say "FAILED: $*" >&2; exit 1; }

sudo=""
if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        sudo="sudo"
    else
        say "skipped: installing a package needs root or password-less sudo"
        exit 0
    fi
fi
is_installed() { dpkg-query -W -f='${Status}' qmb520 2>/dev/null | grep -q "install ok installed"; }
if is_installed; then
    say "skipped: qmb520 is already installed here, and is left alone"
    exit 0
fi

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

apt() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -qq "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }; }
log=$(mktemp)
installed=""
remove_package() {
    if [[ -n $installed ]]; then
        installed=""
        apt remove qmb520 || say "could not remove qmb520" >&2
    fi
    rm -f "$log"
}
trap remove_package EXIT
installed=1
apt install "$deb" || fail "apt-get could not install $deb"
say "installed"

# Every program the build made is installed and tells the package's version.
programs=()
for p in qmb520 qmb520-boxsim qmb520-utility; do
    if [[ -x "$build/bin/$p" ]]; then programs+=("$p"); fi
done
for p in "${programs[@]}"; do
    [[ -x /usr/bin/$p ]] || fail "/usr/bin/$p is not installed"
    # Without a display: the utility must answer before it opens a window.
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "/usr/bin/$p" --version) ||
        fail "$p --version failed"
    [[ $out == "$p $version" ]] || fail "$p --version printed '$out', expected '$p $version'"
    say "$out"
done

for p in "${programs[@]}"; do
    gzip -t "/usr/share/man/man1/$p.1.gz" || fail "manual page of $p missing or damaged"
done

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
