#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the utility and runs it on the operator's display.
#
#   scripts/run.sh           the utility, on the machine's own network
#   scripts/run.sh --demo    the utility inside a private LAN (scripts/sandbox.sh)
#                            with a few simulated boxes (scripts/lib/demo-boxes.conf)
#                            and a demo firmware image
#
# QMB_BUILD_DIR chooses the build directory (default: build).
#
# The window inside the private LAN reaches the display through the X
# server's socket file in /tmp/.X11-unix: a new network namespace keeps the
# file system, so the socket file stays reachable, while the abstract socket
# of the same name (which belongs to the network namespace) does not. So
# DISPLAY must name a local display (":0"), not one over TCP
# ("localhost:10.0" of ssh -X). Without root the LAN lives in an
# unprivileged user namespace where the operator keeps their own user id on
# the file system, so the XAUTHORITY cookie file stays readable.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QMB_BUILD_DIR:-build}"
[[ "$build" = /* ]] || build="$root/$build"
utility="$build/bin/qmb520-utility"
boxsim="$build/bin/qmb520-boxsim"

# Inside the private LAN: the simulator first, then the window; the
# simulator stops when the window closes.
if [[ "${1:-}" == "--inside-demo" ]]; then
    demo="$2"
    source "$root/scripts/lib/boxsim.sh"
    start_boxsim "$boxsim" "$demo/boxsim.log" --config "$root/scripts/lib/demo-boxes.conf" \
        --receive-dir "$demo/received" || exit 1
    trap 'kill "$boxsim_pid" 2>/dev/null; wait "$boxsim_pid" 2>/dev/null' EXIT
    "$utility"
    exit $?
fi

demo=0
case "${1:-}" in
    "") ;;
    --demo) demo=1 ;;
    *) echo "usage: $0 [--demo]" >&2; exit 1 ;;
esac

cd "$root"
[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -G Ninja
# Only what runs: the tests are built by scripts/test.sh.
targets=(qmb520-utility)
[[ $demo == 1 ]] && targets+=(qmb520-boxsim)
cmake --build "$build" --target "${targets[@]}"

if [[ $demo == 0 ]]; then
    exec "$utility"
fi

case "${DISPLAY:-}" in
    :* | unix:*) ;;
    "") echo "no DISPLAY: the demo shows its window on your X display" >&2; exit 1 ;;
    *) echo "DISPLAY=$DISPLAY is reached over the network, which the private LAN cannot do;" \
            "use a local display (such as :0)" >&2; exit 1 ;;
esac

demo_dir="$build/demo"
mkdir -p "$demo_dir/received"
image="$demo_dir/demo-firmware-2.2.hex"
"$boxsim" make-image "$image" --random-body 262144 --label "QMB520 demo firmware 2.2" >/dev/null

cat <<EOF
Demo: a private LAN with four simulated boxes
  198.18.1.10  Packing line   firmware 2.1
  198.18.1.11  Office         firmware 2.1, password "demo"
  198.18.1.12  Old store      firmware 1.0 (old)
  198.18.1.13  Slow link      firmware 2.0, takes its firmware slowly
Demo firmware image: $image
Bodies the boxes receive are written to: $demo_dir/received
Close the window to end the demo.
EOF
exec "$root/scripts/sandbox.sh" bash "$root/scripts/run.sh" --inside-demo "$demo_dir"
