#!/usr/bin/env bash
# Runs a command inside a fresh private network namespace: a LAN of its own
# that nothing leaves.
#
#   scripts/sandbox.sh [--wide] COMMAND [ARG...]
#
# Inside: loopback up; a veth pair (lanhost, lanwire), 198.18.0.1/16 on
# lanhost with the default route on it, so that 255.255.255.255 has a route
# and stays in the namespace; 198.18.1.0/24 (with --wide 198.18.4.0/22 as
# well) is local, so a simulator bound to 0.0.0.0:900 answers for every
# address in it. 198.18.2.0/24 stays empty: nothing answers there.
# 198.18.3.0/24 is unreachable: a connection to it fails at once.
#
# As root the namespace is made with `unshare -n`; otherwise with a user
# namespace as well (`unshare -rn`).
set -euo pipefail

if [[ "${1:-}" == "--inside" ]]; then
    shift
    wide=0
    if [[ "${1:-}" == "--wide" ]]; then wide=1; shift; fi
    ip link set lo up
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
    echo "usage: $0 [--wide] COMMAND [ARG...]" >&2
    exit 1
fi
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
if [[ $(id -u) -eq 0 ]]; then
    exec unshare -n bash "$self" --inside "$@"
fi
exec unshare -rn bash "$self" --inside "$@"
