#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command inside a fresh private network namespace: a LAN of its own
# that nothing leaves.
#
#   scripts/sandbox.sh [--wide | --two-segments | --sites N] COMMAND [ARG...]
#
# Inside: loopback up; a veth pair (lanhost, lanwire), 198.18.0.1/16 on
# lanhost with the default route on it, so that 255.255.255.255 has a route
# and stays in the namespace; 198.18.1.0/24 (with --wide 198.18.4.0/22 as
# well) is local, so a simulator bound to 0.0.0.0:900 answers for every
# address in it. 198.18.2.0/24 stays empty: nothing answers there.
# 198.18.3.0/24 is unreachable: a connection to it fails at once.
#
# --two-segments: a host with two network adapters instead. The command's
# namespace holds sega (198.18.10.1/24, with the default route) and segb
# (198.18.20.1/24); each is a veth link to a box namespace of its own,
# whose adapter (boxa 198.18.10.2/24, boxb 198.18.20.2/24) carries that
# namespace's default route. In each box namespace the upper half of the
# subnet (198.18.10.128/25, 198.18.20.128/25) is local, so a simulator
# started there answers for every address in it, and so is a larger range
# beyond the subnet that the command's namespace routes to that segment
# (198.18.12.0/22 behind sega, 198.18.24.0/22 behind segb) for a thousand
# boxes. The command finds the box namespaces as
# /proc/$QMB_SEGMENT_A_PID/ns/net and /proc/$QMB_SEGMENT_B_PID/ns/net (for
# `nsenter --net=...`).
#
# --sites N (1 to 9): plants with a host each, reached over routed links. The
# command's namespace is the control room: for each site k, a veth link
# sitek (198.18.10k.1/24) leads to the site host's namespace (uplink
# 198.18.10k.2/24), which has a second adapter lan (198.18.11k.1/24, with the
# default route) leading to the site's own box namespace (boxes
# 198.18.11k.2/24, default route on it, 198.18.11k.128/25 local). Neither a
# site host nor a box namespace forwards: a box LAN is reached only from its
# own site host. The command finds them as /proc/PID/ns/net of the PIDs
# listed, in site order, in QMB_SITE_PIDS and QMB_SITE_BOX_PIDS.
#
# As root the namespace is made with `unshare -n`; otherwise with a user
# namespace as well (`unshare -rn`).
set -euo pipefail

# Starts a holder process in a new network namespace and sets holder_pid.
# The namespace lives as long as a process is inside it; the holder ends
# with this script, even when the script is killed.
start_box_namespace() {
    unshare -n tail --pid=$$ -f /dev/null &
    holder_pid=$!
    # unshare has moved to the new namespace once its net link differs.
    for _ in $(seq 1 100); do
        [[ -e /proc/$holder_pid/ns/net && $(readlink /proc/$holder_pid/ns/net) != $(readlink /proc/$$/ns/net) ]] && return 0
        sleep 0.01
    done
    echo "sandbox: the box namespace did not start" >&2
    return 1
}

# link_segment CLIENT_IF CLIENT_ADDR BOX_PID BOX_IF BOX_ADDR LOCAL_RANGE ROUTED_RANGE
link_segment() {
    local client_if="$1" client_addr="$2" pid="$3" box_if="$4" box_addr="$5" local_range="$6" routed="$7"
    ip link add "$client_if" type veth peer name "$box_if" netns "$pid"
    ip addr add "$client_addr" dev "$client_if"
    ip link set "$client_if" up
    ip route add "$routed" dev "$client_if"
    nsenter --net="/proc/$pid/ns/net" sh -c "
        ip link set lo up
        ip addr add $box_addr dev $box_if
        ip link set $box_if up
        ip route add default dev $box_if
        ip route add local $local_range dev lo
        ip route add local $routed dev lo"
}

# link_site K HOST_PID BOX_PID: the control room's link to site K's host and
# the host's link to the site's box LAN.
link_site() {
    local k="$1" host="$2" boxes="$3"
    ip link add "site$k" type veth peer name uplink netns "$host"
    ip addr add "198.18.10$k.1/24" dev "site$k"
    ip link set "site$k" up
    nsenter --net="/proc/$host/ns/net" sh -c "
        ip link set lo up
        ip addr add 198.18.10$k.2/24 dev uplink
        ip link set uplink up
        ip link add lan type veth peer name boxes netns $boxes
        ip addr add 198.18.11$k.1/24 dev lan
        ip link set lan up
        ip route add default dev lan"
    nsenter --net="/proc/$boxes/ns/net" sh -c "
        ip link set lo up
        ip addr add 198.18.11$k.2/24 dev boxes
        ip link set boxes up
        ip route add default dev boxes
        ip route add local 198.18.11$k.128/25 dev lo"
}

if [[ "${1:-}" == "--inside" ]]; then
    shift
    ip link set lo up
    if [[ "${1:-}" == "--sites" ]]; then
        count="${2:-}"
        shift 2
        [[ $count =~ ^[1-9]$ ]] || { echo "sandbox: --sites takes a number from 1 to 9" >&2; exit 1; }
        holders=()
        stop_holders() { [[ ${#holders[@]} -gt 0 ]] && kill "${holders[@]}" 2>/dev/null; true; }
        trap stop_holders EXIT
        QMB_SITE_PIDS=""
        QMB_SITE_BOX_PIDS=""
        for k in $(seq 1 "$count"); do
            start_box_namespace; host=$holder_pid; holders+=("$host")
            start_box_namespace; boxes=$holder_pid; holders+=("$boxes")
            link_site "$k" "$host" "$boxes"
            QMB_SITE_PIDS+="${QMB_SITE_PIDS:+ }$host"
            QMB_SITE_BOX_PIDS+="${QMB_SITE_BOX_PIDS:+ }$boxes"
        done
        export QMB_SITE_PIDS QMB_SITE_BOX_PIDS QMB_SANDBOX=1
        status=0
        "$@" || status=$?
        exit "$status"
    fi
    if [[ "${1:-}" == "--two-segments" ]]; then
        shift
        holders=()
        stop_holders() { [[ ${#holders[@]} -gt 0 ]] && kill "${holders[@]}" 2>/dev/null; true; }
        trap stop_holders EXIT
        start_box_namespace; QMB_SEGMENT_A_PID=$holder_pid; holders+=("$holder_pid")
        start_box_namespace; QMB_SEGMENT_B_PID=$holder_pid; holders+=("$holder_pid")
        link_segment sega 198.18.10.1/24 "$QMB_SEGMENT_A_PID" boxa 198.18.10.2/24 198.18.10.128/25 198.18.12.0/22
        link_segment segb 198.18.20.1/24 "$QMB_SEGMENT_B_PID" boxb 198.18.20.2/24 198.18.20.128/25 198.18.24.0/22
        ip route add default dev sega
        export QMB_SEGMENT_A_PID QMB_SEGMENT_B_PID QMB_SANDBOX=1
        status=0
        "$@" || status=$?
        exit "$status"
    fi
    wide=0
    if [[ "${1:-}" == "--wide" ]]; then wide=1; shift; fi
    ip link add lanhost type veth peer name lanwire
    ip link set lanhost up
    ip link set lanwire up
    ip addr add 198.18.0.1/16 dev lanhost
    ip route add default dev lanhost
    ip route add local 198.18.1.0/24 dev lo
    ip route add unreachable 198.18.3.0/24
    if [[ $wide == 1 ]]; then ip route add local 198.18.4.0/22 dev lo; fi
    export QMB_SANDBOX=1
    exec "$@"
fi

if [[ $# -eq 0 ]]; then
    echo "usage: $0 [--wide | --two-segments | --sites N] COMMAND [ARG...]" >&2
    exit 1
fi
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
if [[ $(id -u) -eq 0 ]]; then
    exec unshare -n bash "$self" --inside "$@"
fi
exec unshare -rn bash "$self" --inside "$@"
