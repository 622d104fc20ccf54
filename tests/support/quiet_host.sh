#!/usr/bin/env bash
# quiet_host.sh KEEP... -- COMMAND [ARGUMENT...]
#
# Runs a command on a host that holds still, so that it can be compared with itself: in private
# PID, mount and network namespaces (no other program's processes or sockets), with empty /tmp,
# /var/tmp and /dev/shm (no other program's scratch files). The folders named before `--` (the
# program under test, the test's own folder) stay where they are, even below a folder that is
# emptied. Nothing changes outside the namespaces.
#
# Exits 77 (skipped) with the reason when root or the namespaces are missing.
set -euo pipefail

skip() {
    echo "skipped: $*"
    exit 77
}

keep=()
while (($#)) && [ "$1" != "--" ]; do
    keep+=("$(realpath -- "$1")")
    shift
done
(($# >= 2)) || { echo "usage: quiet_host.sh KEEP... -- COMMAND [ARGUMENT...]" >&2; exit 2; }
shift

namespaces=(--pid --fork --mount-proc --net --propagation private)
if [ -z "${TARNWICK_QUIET_HOST:-}" ]; then
    [ "$(id -u)" -eq 0 ] || skip "needs root for private PID, mount and network namespaces"
    command -v unshare >/dev/null || skip "needs unshare (util-linux)"
    unshare "${namespaces[@]}" true 2>/dev/null || skip "private namespaces are not allowed here"
    TARNWICK_QUIET_HOST=1 exec unshare "${namespaces[@]}" "$0" "${keep[@]}" -- "$@"
fi
unset TARNWICK_QUIET_HOST

# Each kept folder is bound aside first, onto a stash of this namespace's own, and bound back
# once the scratch folders are empty.
stash=/mnt
mount -t tmpfs -o mode=0700 tarnwick-stash "$stash"
for i in "${!keep[@]}"; do
    mkdir "$stash/$i"
    mount --rbind "${keep[$i]}" "$stash/$i"
done
for scratch in /tmp /var/tmp /dev/shm; do
    [ -d "$scratch" ] && mount -t tmpfs -o mode=1777 tarnwick-scratch "$scratch"
done
for i in "${!keep[@]}"; do
    mkdir -p "${keep[$i]}"
    mount --rbind "$stash/$i" "${keep[$i]}"
done
ip link set lo up 2>/dev/null || true
exec "$@"
