#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds, once per machine, the Qt 6 kit the window needs for 64-bit Windows:
# Debian's own qtbase source package, of the very version of the host's
# qt6-base-dev (whose moc, rcc and uic then serve the cross build), compiled
# with the MinGW-w64 posix compilers of cmake/toolchains/mingw-w64-x86_64.cmake.
# Only Core, Gui, Widgets and Test are built, with the windows platform
# plugin and the styles; Qt stays in shared DLLs.
#
#   scripts/qt-kit-windows.sh       prints the kit's folder, building it first if missing
#
# The kit lives outside the work tree, in a folder named by the Qt version and
# the compiler (QMB_QT_KIT_CACHE, default /var/cache/qmb520), so every later
# run on this machine, CI included, reuses it. It is built and installed in a
# temporary folder beside it and renamed into place only once whole, so a
# half-built kit is never taken for a whole one; a lock keeps two runs from
# building it at once. The build log stays as build.log in the kit.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cache="${QMB_QT_KIT_CACHE:-/var/cache/qmb520}"
compiler=x86_64-w64-mingw32-g++-posix
toolchain="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake"

deb_version="$(dpkg-query -W -f '${source:Version}' qt6-base-dev)"
qt_version="${deb_version%%[+-]*}"
kit="$cache/qt-$qt_version-mingw-gcc$("$compiler" -dumpversion)"

# What the kit is made of: a kit whose stamp differs is built anew.
configure=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    # Only what the window and its tests use.
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    # No OpenGL: the widgets paint through the raster engine. Every OpenGL
    # flavour goes at once, as the opengl feature alone would leave dynamic
    # GL on, with which the windows platform plugin does not compile.
    -DINPUT_opengl=no
    # Widgets, documents and calendars nothing of ours shows.
    -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF
    -DFEATURE_datetimeedit=OFF -DFEATURE_wizard=OFF -DFEATURE_colordialog=OFF
    -DFEATURE_fontdialog=OFF -DFEATURE_fontcombobox=OFF -DFEATURE_lcdnumber=OFF
    -DFEATURE_dial=OFF -DFEATURE_splashscreen=OFF -DFEATURE_keysequenceedit=OFF
    -DFEATURE_toolbox=OFF -DFEATURE_columnview=OFF -DFEATURE_undoview=OFF
    -DFEATURE_undogroup=OFF -DFEATURE_undostack=OFF -DFEATURE_undocommand=OFF
    -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_textodfwriter=OFF -DFEATURE_pdf=OFF
    -DFEATURE_islamiccivilcalendar=OFF -DFEATURE_jalalicalendar=OFF
    # Compiled for size, as Qt's own -optimize-size does.
    -DFEATURE_optimize_size=ON
    # The third-party code comes from the source package, not from the
    # cross compiler's folder.
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF
)
stamp="qt6-base $deb_version
$("$compiler" --version | head -n 1)
${configure[*]}"

kit_is_whole() { [[ -f "$kit/qmb520-kit.stamp" && "$(cat "$kit/qmb520-kit.stamp")" == "$stamp" ]]; }

if kit_is_whole; then
    echo "$kit"
    exit 0
fi

mkdir -p "$cache"
exec 9>"$cache/.kit.lock"
if ! flock -n 9; then
    echo "Waiting for the Qt kit that another run is building into $kit" >&2
    flock 9
fi
if kit_is_whole; then # built by another run while this one waited
    echo "$kit"
    exit 0
fi

work="$(mktemp -d "$cache/.kit-build.XXXXXX")"
log="$work/build.log"
# The work folder goes in any case; the log of a failed build stays beside
# the kit's place.
trap 'status=$?; if [[ $status -ne 0 && -f "$log" ]]; then
    cp "$log" "$cache/kit-build-failed.log" && echo "whole log: $cache/kit-build-failed.log" >&2; fi
    rm -rf "$work"' EXIT
echo "Building the Qt $qt_version kit for Windows into $kit (log: $log)" >&2
started=$SECONDS

# deb-src entries for the archive that serves the host's qt6-base-dev, made
# from its own apt source entries, in a private apt state so the machine's
# sources and package lists stay as they are.
apt_dir="$work/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache"
apt_options=(
    -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
    -o APT::Sandbox::User=root
)
origins="$(apt-cache policy qt6-base-dev | awk -v v="$(dpkg-query -W -f '${Version}' qt6-base-dev)" '
    /^ (\*\*\*| {3}) [^ ]+ [0-9]+$/ { mine = ($(NF-1) == v); next }
    mine && $2 ~ /:\/\// { print $2, $3 }')"
entries="$(apt-get indextargets --format '$(SITE) $(RELEASE)/$(COMPONENT) $(SOURCESENTRY)' 'Identifier: Packages' |
    sort -u | while read -r site release entry; do
        if grep -qxF "$site $release" <<<"$origins"; then echo "$entry"; fi
    done | sort -u)"
[[ -n "$entries" ]] || { echo "no apt source entry serves qt6-base-dev $deb_version" >&2; exit 1; }
n=0
while IFS= read -r entry; do
    file="${entry%:*}" index="${entry##*:}"
    n=$((n + 1))
    if [[ "$file" == *.sources ]]; then
        # The index counts the file's stanzas (paragraphs that are more than comments).
        awk -v want="$index" 'BEGIN { RS = "" }
            { body = $0; gsub(/(^|\n)#[^\n]*/, "", body) }
            body ~ /[^ \t\n]/ && ++seen == want { print; exit }' "$file" |
            sed -E 's/^Types:.*/Types: deb-src/' >"$apt_dir/sources.list.d/origin$n.sources"
    else
        sed -n "${index}p" "$file" | sed -E 's/^deb([[:space:]])/deb-src\1/' >"$apt_dir/sources.list.d/origin$n.list"
    fi
done <<<"$entries"

apt-get "${apt_options[@]}" update -qq >>"$log" 2>&1 || { tail -n 20 "$log" >&2; exit 1; }
(cd "$work" && apt-get "${apt_options[@]}" source -qq --only-source "qt6-base=$deb_version") >>"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; exit 1; }
source_dir="$(find "$work" -maxdepth 1 -type d -name "qt6-base-*" | head -n 1)"
[[ -f "$source_dir/CMakeLists.txt" ]] || { echo "apt-get source brought no qtbase tree" >&2; exit 1; }

# Built with the final folder as its prefix (Qt on Windows finds its plugins
# relative to Qt6Core.dll anyway), installed under a staging root, then moved.
nice -n 10 cmake -S "$source_dir" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$kit" "${configure[@]}" >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; exit 1; }
configured=$SECONDS
nice -n 10 cmake --build "$work/build" -j"$(nproc)" >>"$log" 2>&1 ||
    { grep -m 3 -A 20 '^FAILED: ' "$log" >&2 || tail -n 40 "$log" >&2; exit 1; }
DESTDIR="$work/stage" cmake --install "$work/build" >>"$log" 2>&1 || { tail -n 20 "$log" >&2; exit 1; }

staged="$work/stage$kit"
printf '%s\n' "$stamp" >"$staged/qmb520-kit.stamp"
echo "configured in $((configured - started)) s, built and installed in $((SECONDS - configured)) s" >>"$log"
cp "$log" "$staged/build.log"
# The licence texts of Qt and of the third-party code built into it, for
# whatever ships its DLLs.
mkdir -p "$staged/licenses"
cp "$source_dir"/LICENSES/* "$staged/licenses/"
cp "$source_dir/debian/copyright" "$staged/licenses/debian-copyright"

if [[ -e "$kit" ]]; then
    mv "$kit" "$work/old-kit"
fi
mv "$staged" "$kit"
echo "Qt kit built in $((SECONDS - started)) s" >&2
echo "$kit"
