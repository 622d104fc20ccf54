#!/usr/bin/env bash
# Runs, in one tmux server of 120 × 40 on this machine: the inspector on the live host, the
# inspector on a sample device, the floor program (bench/floor.c) and htop, all refreshing once a
# second. After SECONDS it prints each one's CPU time per refresh (from /proc/PID/schedstat, in
# nanoseconds, user and kernel time), its resident memory at the start and the end, its
# proportional set size (PSS) at the end, and the ratios: CPU against the floor, memory against
# htop. Then the time to the first screen of the inspector against /bin/echo's through the same
# pseudo-terminal (bench/first_screen.py).
#
# Usage: side_by_side.sh BUILD_DIRECTORY [SECONDS]     (needs tmux, htop and python3)
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
tarnwick="$build/src/tarnwick"
floor="$build/bench/tarnwick_floor"
sample="$here/../devices/iphone6s-stock.plist"
for program in "$tarnwick" "$floor" "$(command -v htop || echo htop)" "$(command -v tmux || echo tmux)"; do
    [[ -x $program ]] || { echo "side_by_side.sh: $program is missing" >&2; exit 2; }
done

socket="tarnwick-side-by-side-$$"
tmux_() { tmux -L "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT

# Starts a program in its own window and waits until its screen shows the text.
start() {
    local window=$1 text=$2
    shift 2
    tmux_ new-window -d -t measure -n "$window" "$*"
    local tries=0
    until tmux_ capture-pane -p -t "measure:$window" 2>/dev/null | grep -qF -- "$text"; do
        ((++tries < 2500)) || { echo "side_by_side.sh: $window never showed $text" >&2; exit 1; }
        sleep 0.004
    done
}
pid_of() { tmux_ list-panes -t "measure:$1" -F '#{pane_pid}'; }
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
pss_kib() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup"; }

programs=(tarnwick sample floor htop)
tmux_ new-session -d -s measure -x 120 -y 40
start tarnwick MEMORY "exec $tarnwick"
start sample MEMORY "exec $tarnwick --device $sample"
start floor MEMORY "exec $floor"
start htop "Load average" "exec htop -d 10"
sleep 2
declare -A pid cpu0 rss0
for name in "${programs[@]}"; do
    pid[$name]=$(pid_of "$name")
    cpu0[$name]=$(cpu_ns "${pid[$name]}")
    rss0[$name]=$(rss_kib "${pid[$name]}")
done
sleep "$seconds"
declare -A per_refresh rss1 pss
for name in "${programs[@]}"; do
    per_refresh[$name]=$(awk -v d=$(($(cpu_ns "${pid[$name]}") - cpu0[$name])) -v s="$seconds" \
        'BEGIN {printf "%.3f", d / 1e6 / s}')
    rss1[$name]=$(rss_kib "${pid[$name]}")
    pss[$name]=$(pss_kib "${pid[$name]}")
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else printf "-"}'; }
printf 'In one run of %s s, refreshing once a second:\n' "$seconds"
printf '%-9s %12s %9s %10s %10s %9s %11s %11s\n' program "CPU ms/ref" "÷ floor" "RSS start" "RSS end" "PSS" "RSS ÷ htop" "PSS ÷ htop"
for name in "${programs[@]}"; do
    printf '%-9s %12s %9s %10s %10s %9s %11s %11s\n' "$name" "${per_refresh[$name]}" \
        "$(ratio "${per_refresh[$name]}" "${per_refresh[floor]}")" "${rss0[$name]}" "${rss1[$name]}" \
        "${pss[$name]}" "$(ratio "${rss1[$name]}" "${rss1[htop]}")" "$(ratio "${pss[$name]}" "${pss[htop]}")"
done
tmux_ kill-server

echo
echo "First screen through a pseudo-terminal of 120 × 40:"
median() { sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<<"$1"; }
inspector=$("$here/first_screen.py" MEMORY 15 "$tarnwick")
echo_=$("$here/first_screen.py" MEMORY 15 /bin/echo MEMORY)
printf '%s\n%s\ninspector ÷ echo: %s\n' "$inspector" "$echo_" \
    "$(ratio "$(median "$inspector")" "$(median "$echo_")")"
