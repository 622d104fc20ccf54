#!/usr/bin/env bash
# Starts N sleeping processes (for each N given), then times `tarnwick facts`, the process list
# (`tarnwick show overview --open Processes`) and `ps -e` on the live host: wall time, CPU time
# (user + system) and peak resident memory, each the best of three runs. The sleepers are
# started in batches, at most 10,000, and all of them are killed on exit, however it ends.
#
# Usage: process_scale.sh BUILD_DIRECTORY [N...]     (default N: 0 3000)
set -euo pipefail
build=$1
shift
counts=("${@:-0}")
(($# > 0)) || counts=(0 3000)
tarnwick="$build/src/tarnwick"
[[ -x $tarnwick ]] || { echo "process_scale.sh: $tarnwick is missing" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "process_scale.sh: /usr/bin/time is missing" >&2; exit 2; }

sleepers=()
stop_sleepers() {
    if ((${#sleepers[@]})); then
        kill "${sleepers[@]}" 2>/dev/null || true
        wait "${sleepers[@]}" 2>/dev/null || true
    fi
    sleepers=()
}
trap stop_sleepers EXIT

# Best of three: "wall-seconds cpu-seconds peak-KiB".
measure() {
    local best="" line
    for _ in 1 2 3; do
        line=$(/usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >/dev/null | tail -1)
        line=$(awk '{printf "%.3f %.3f %d", $1, $2 + $3, $4}' <<<"$line")
        if [[ -z $best ]] || awk -v a="$line" -v b="$best" 'BEGIN {split(a, x); split(b, y); exit !(x[1] < y[1])}'; then
            best=$line
        fi
    done
    echo "$best"
}

printf '%-8s %-10s %10s %10s %10s\n' N command wall_s cpu_s peak_KiB
for n in "${counts[@]}"; do
    ((n >= 0 && n <= 10000)) || { echo "process_scale.sh: N must be 0 to 10000" >&2; exit 2; }
    while ((${#sleepers[@]} < n)); do
        sleep 600 &
        sleepers+=($!)
    done
    total=$(ps -e --no-headers | wc -l)
    for command in facts processes ps; do
        case $command in
            facts) run=("$tarnwick" facts) ;;
            processes) run=("$tarnwick" show overview --open Processes) ;;
            ps) run=(ps -e) ;;
        esac
        # A command that fails would be timed doing nothing.
        "${run[@]}" >/dev/null 2>&1 || { echo "process_scale.sh: ${run[*]} failed" >&2; exit 1; }
        read -r wall cpu peak <<<"$(measure "${run[@]}")"
        printf '%-8s %-10s %10s %10s %10s\n' "$n" "$command" "$wall" "$cpu" "$peak"
    done
    echo "(processes on the host: $total)"
    stop_sleepers
done
