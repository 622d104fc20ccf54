#!/usr/bin/env bash
# Runs the inspector and htop side by side in tmux on the same machine and reports, for each,
# the time to its first screen, its CPU time per one-second refresh and its resident memory at
# the start and the end. Usage: measure_inspector.sh TARNWICK_BINARY [SECONDS]
set -euo pipefail
binary=$1
seconds=${2:-60}
socket="tarnwick-measure-$$"
tmux_() { tmux -L "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT
ticks=$(getconf CLK_TCK)

# Starts a program in its own window; prints the milliseconds until its screen shows the text.
start() {
    local window=$1 text=$2
    shift 2
    local began
    began=$(date +%s%N)
    tmux_ new-window -d -t measure -n "$window" "$*"
    until tmux_ capture-pane -p -t "measure:$window" 2>/dev/null | grep -qF -- "$text"; do sleep 0.002; done
    echo $((($(date +%s%N) - began) / 1000000))
}
pid_of() { tmux_ list-panes -t "measure:$1" -F '#{pane_pid}'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

tmux_ new-session -d -s measure -x 120 -y 40
first_tarnwick=$(start tarnwick "MEMORY" "exec $binary --log /dev/null")
first_htop=$(start htop "Load average" "exec htop -d 10")
sleep 2
for name in tarnwick htop; do
    pid=$(pid_of $name)
    eval "${name}_pid=$pid; ${name}_cpu0=$(cpu_ticks "$pid"); ${name}_rss0=$(rss_kib "$pid")"
done
sleep "$seconds"
printf '%-9s %16s %22s %14s %12s\n' program "first screen ms" "CPU ms per refresh" "RSS KiB start" "RSS KiB end"
for name in tarnwick htop; do
    eval "pid=\$${name}_pid; cpu0=\$${name}_cpu0; rss0=\$${name}_rss0; first=\$first_${name}"
    cpu1=$(cpu_ticks "$pid")
    per_refresh=$(awk -v d=$((cpu1 - cpu0)) -v t="$ticks" -v s="$seconds" 'BEGIN {printf "%.2f", d * 1000 / t / s}')
    printf '%-9s %16s %22s %14s %12s\n' "$name" "$first" "$per_refresh" "$rss0" "$(rss_kib "$pid")"
done
