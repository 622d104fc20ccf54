#!/usr/bin/env bash
# Runs, in one tmux server of 120 × 40 on this machine: the inspector on the live host, the
# inspector on a sample device, the floor program (bench/floor.c), htop, btop and top, all
# refreshing once a second. After SECONDS it prints for each one its CPU time per refresh (the
# user and kernel time of all its threads, from /proc/PID/task/*/schedstat, in nanoseconds), its
# threads, its resident memory at the start and the end, its proportional and unique set sizes
# (PSS, USS: smaps_rollup) at the end, and the ratios: CPU against the floor, RSS against btop's,
# PSS and USS against htop's. Then the time to the first screen of each terminal program against
# /bin/echo's through the same pseudo-terminal (bench/first_screen.py): the inspector's overview,
# htop's header, btop's process list (its box titles come before any figure), top's header.
#
# Usage: side_by_side.sh BUILD_DIRECTORY [SECONDS]
# Needs tmux, htop, btop, top and python3 (Debian: apt-get install tmux htop btop procps python3).
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
tarnwick="$build/src/tarnwick"
floor="$build/bench/tarnwick_floor"
sample="$here/../devices/iphone6s-stock.plist"
for program in "$tarnwick" "$floor" htop btop top tmux python3; do
    [[ -x $program ]] || command -v "$program" >/dev/null ||
        { echo "side_by_side.sh: $program is missing" >&2; exit 2; }
done

socket="tarnwick-side-by-side-$$"
tmux_() { tmux -L "$socket" "$@"; }
# btop refreshes every 2 s unless its configuration says otherwise: a private one says 1 s.
btop_config=$(mktemp -d)
mkdir -p "$btop_config/btop"
echo "update_ms = 1000" >"$btop_config/btop/btop.conf"
btop_="env LANG=C.UTF-8 XDG_CONFIG_HOME=$btop_config btop"
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$btop_config"' EXIT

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
# All threads' time; a thread that ended meanwhile is not counted.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {print sum}'; }
threads() { ls /proc/"$1"/task | wc -l; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
pss_kib() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup"; }
uss_kib() { awk '/^Private_(Clean|Dirty):/ {sum += $2} END {print sum}' "/proc/$1/smaps_rollup"; }

programs=(tarnwick sample floor htop btop top)
tmux_ new-session -d -s measure -x 120 -y 40
start tarnwick MEMORY "exec $tarnwick"
start sample MEMORY "exec $tarnwick --device $sample"
start floor MEMORY "exec $floor"
start htop "Load average" "exec htop -d 10"
start btop "Pid:" "exec $btop_"
start top "load average" "exec top -d 1"
sleep 2
declare -A pid cpu0 rss0
for name in "${programs[@]}"; do
    pid[$name]=$(pid_of "$name")
    cpu0[$name]=$(cpu_ns "${pid[$name]}")
    rss0[$name]=$(rss_kib "${pid[$name]}")
done
sleep "$seconds"
declare -A per_refresh rss1 pss uss tasks
for name in "${programs[@]}"; do
    per_refresh[$name]=$(awk -v d=$(($(cpu_ns "${pid[$name]}") - cpu0[$name])) -v s="$seconds" \
        'BEGIN {printf "%.3f", d / 1e6 / s}')
    rss1[$name]=$(rss_kib "${pid[$name]}")
    pss[$name]=$(pss_kib "${pid[$name]}")
    uss[$name]=$(uss_kib "${pid[$name]}")
    tasks[$name]=$(threads "${pid[$name]}")
done
tmux_ kill-server

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else printf "-"}'; }
printf 'In one run of %s s, refreshing once a second (memory in KiB):\n' "$seconds"
printf '%-9s %10s %7s %7s %9s %9s %7s %7s %8s %8s %8s\n' program "CPU ms/ref" "÷ floor" threads \
    "RSS start" "RSS end" PSS USS "RSS÷btop" "PSS÷htop" "USS÷htop"
for name in "${programs[@]}"; do
    printf '%-9s %10s %7s %7s %9s %9s %7s %7s %8s %8s %8s\n' "$name" "${per_refresh[$name]}" \
        "$(ratio "${per_refresh[$name]}" "${per_refresh[floor]}")" "${tasks[$name]}" \
        "${rss0[$name]}" "${rss1[$name]}" "${pss[$name]}" "${uss[$name]}" \
        "$(ratio "${rss1[$name]}" "${rss1[btop]}")" "$(ratio "${pss[$name]}" "${pss[htop]}")" \
        "$(ratio "${uss[$name]}" "${uss[htop]}")"
done

echo
echo "First screen through a pseudo-terminal of 120 × 40:"
median() { sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<<"$1"; }
echo_=$("$here/first_screen.py" MEMORY 15 /bin/echo MEMORY)
echo "$echo_"
first() {
    local name=$1 text=$2
    shift 2
    local shown
    shown=$("$here/first_screen.py" "$text" 15 "$@")
    printf '%s:%s (÷ echo: %s)\n' "$name" "${shown#*:}" \
        "$(ratio "$(median "$shown")" "$(median "$echo_")")"
}
first tarnwick MEMORY "$tarnwick"
first htop "Load average" htop -d 10
first btop "Pid:" env LANG=C.UTF-8 XDG_CONFIG_HOME="$btop_config" btop
first top "load average" top -d 1
