#!/usr/bin/env bash
# Records which of the program's functions the inspector runs on the live host, in the order a
# run first needs them, and writes them (mangled, one a line) to src/inspector_function_order.txt,
# which the link places first (src/CMakeLists.txt): the pages the inspector touches then lie
# together, and the kernel's fault-around maps few others.
#
# Two runs under callgrind in a tmux window of 120 × 40, on the live host and then on a sample
# device, each showing the overview until SECONDS have passed (its first frame and a refresh a
# second), then the other tabs, then quitting. A function of the background evaluation's child is
# not listed: the child's pages are its own.
#
# Usage: record_function_order.sh BUILD_DIRECTORY [SECONDS]
# Needs valgrind and tmux (Debian: apt-get install valgrind tmux).
set -euo pipefail
build=$1
seconds=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
tarnwick="$(cd "$build" && pwd)/src/tarnwick"
order="$here/../src/inspector_function_order.txt"
for program in "$tarnwick" valgrind callgrind_control tmux; do
    [[ -x $program ]] || command -v "$program" >/dev/null ||
        { echo "record_function_order.sh: $program is missing" >&2; exit 2; }
done
work=$(mktemp -d)
socket="tarnwick-function-order-$$"
tmux_() { tmux -L "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# One run of the inspector under callgrind, with the arguments given: its output files are
# $work/NAME.PID.1 (up to the first frame and SECONDS of refreshes) and $work/NAME.PID (the rest).
record() {
    local name=$1
    shift
    tmux_ new-session -d -s "$name" -x 120 -y 40 \
        "exec valgrind --tool=callgrind --demangle=no \
        --callgrind-out-file=$(printf %q "$work")/$name.%p $(printf '%q ' "$tarnwick" "$@") 2>/dev/null"
    local pid tries=0
    pid=$(tmux_ list-panes -t "$name" -F '#{pane_pid}')
    until tmux_ capture-pane -p -t "$name" 2>/dev/null | grep -qF MEMORY; do
        ((++tries < 600)) || { echo "record_function_order.sh: no first frame" >&2; exit 1; }
        sleep 0.1
    done
    sleep "$seconds"
    # The overview's part, written apart so that its functions come first.
    callgrind_control -d "$pid" >/dev/null 2>&1
    for key in 2 3 1 q; do
        tmux_ send-keys -t "$name" "$key"
        sleep 3
    done
    tries=0
    while kill -0 "$pid" 2>/dev/null; do
        ((++tries < 300)) || { echo "record_function_order.sh: the inspector did not end" >&2; exit 1; }
        sleep 0.1
    done
    runs+=("$work/$name.$pid.1" "$work/$name.$pid")
}
runs=()
record live
record sample --device "$here/../devices/iphone6s-stock.plist"

# callgrind names a function once by "(id) name" and then by "(id)" alone, per file.
functions() {
    awk '
        match($0, /^(c?ob|c?fn)=\([0-9]+\)/) {
            kind = substr($0, 1, index($0, "=") - 1)
            id = substr($0, index($0, "(") + 1, index($0, ")") - index($0, "(") - 1)
            name = substr($0, index($0, ")") + 2)
            if (kind ~ /ob$/) { if (name != "") object[id] = name } else if (name != "") fn[id] = name
            if (kind == "ob") current = object[id]
            if (kind == "fn" && current ~ /\/src\/tarnwick$/ && fn[id] ~ /^_Z|^[A-Za-z_]/) print fn[id]
        }' "$1"
}
{
    echo "# The functions the inspector runs, the live host's overview first:" \
        "made by bench/record_function_order.sh."
    for run in "${runs[@]}"; do functions "$run"; done | awk '!seen[$0]++'
} >"$order"
echo "record_function_order.sh: $(($(wc -l <"$order") - 1)) functions in $order"
