#!/usr/bin/env bash
# How far a warm `tarnwick facts` is from its file-system floor on this host: one run's system
# calls recorded with strace, turned into operations (bench/file_system_ops.py) and made again by
# bench/facts_floor.c with nothing parsed, on the inspector's four threads. Prints the operations
# by kind, then the wall time of each, the median of RUNS runs taken in turn, and the ratio.
#
# Usage: facts_floor.sh BUILD_DIRECTORY [RUNS]     (needs strace and python3; run as root, as the
#                                                   caches are root's)
set -euo pipefail
build=$1
runs=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
tarnwick="$build/src/tarnwick"
floor="$build/bench/tarnwick_facts_floor"
for program in "$tarnwick" "$floor" "$(command -v strace || echo strace)"; do
    [[ -x $program ]] || { echo "facts_floor.sh: $program is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A warm run: the package and digest caches hold what this host has. A finding (status 1) is no
# failure of the measurement.
"$tarnwick" facts >/dev/null || (($? == 1))
strace -ff -y -o "$work/trace" \
    -e trace=newfstatat,openat,read,pread64,close,getdents64,readlink,readlinkat,fstatfs,mmap \
    "$tarnwick" facts >/dev/null || (($? == 1))
"$here/file_system_ops.py" "$work"/trace.* >"$work/ops"
echo "Operations of one warm run:"
cut -f1 "$work/ops" | sort | uniq -c

microseconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true  # the facts' status says what they found
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
for ((i = 0; i < runs; ++i)); do
    microseconds "$tarnwick" facts >>"$work/facts"
    microseconds "$floor" "$work/ops" 4 >>"$work/floor"
done
median() { sort -n "$1" | awk '{v[NR] = $1} END {printf "%.1f", v[int((NR + 1) / 2)] / 1000}'; }
facts=$(median "$work/facts")
replay=$(median "$work/floor")
printf 'tarnwick facts: %s ms, its floor on 4 threads: %s ms (medians of %d), ratio %s\n' \
    "$facts" "$replay" "$runs" "$(awk -v a="$facts" -v b="$replay" 'BEGIN {printf "%.2f", a / b}')"
