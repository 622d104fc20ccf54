#!/usr/bin/env bash
# Plants the traces of plant_hostile_traces.sh in a private mount namespace, as someone who knows
# how Tarnwick reads the host would, and checks that each is reported with its evidence, that the
# run ends quickly, and that nothing the device named reaches the terminal raw: neither the text
# commands' output nor the inspector's byte stream in tmux holds a control byte of the planted
# name.
#
# Usage: hostile_host_e2e.sh TARNWICK_BINARY
# Needs root, unshare (util-linux), python3 and tmux; exits 77 (skipped) without them.
set -euo pipefail
binary=$(realpath "$1")

skip() {
    echo "hostile_host_e2e: skipped: $*"
    exit 77
}

if [[ ${2:-} != --inside ]]; then
    [[ $(id -u) == 0 ]] || skip "needs root to mount in a private namespace"
    for tool in unshare python3 tmux getent; do
        command -v $tool >/dev/null || skip "needs $tool"
    done
    grep -qw overlay /proc/filesystems || skip "needs overlay file systems"
    unshare --mount --net --pid --fork --mount-proc --propagation private true 2>/dev/null ||
        skip "cannot create private mount, network and PID namespaces here"
    command -v ip >/dev/null || skip "needs ip (iproute2)"
    exec unshare --mount --net --pid --fork --mount-proc --propagation private "$0" "$binary" --inside
fi

# The namespaces are the test's own: no port the host uses meanwhile is in the way of a planted
# one, and no program another test plants meanwhile is seen here.
ip link set lo up
source "$(dirname "$0")/plant_traces.sh"
begin_planting
for trace in "${HOSTILE_TRACES[@]}"; do "plant_$trace"; done

# Nothing planted may stall a run: each command gets 60 seconds at most, and is measured.
run() {
    local started=$SECONDS status=0
    timeout 60 "$binary" "$@" || status=$?
    ((status != 124)) || { echo "FAIL: tarnwick $* did not end within 60 s" >&2; exit 1; }
    echo "hostile_host_e2e: tarnwick $* took $((SECONDS - started)) s" >&2
}
run facts --json >"$plant/facts.json"
printf '%s\n' "${expectations[@]}" >"$plant/expected.tsv"
python3 - "$plant/facts.json" "$plant/expected.tsv" <<'PY'
import json, re, sys
facts = {f["identifier"]: f for f in json.load(open(sys.argv[1]))["facts"]}
problems = []
expected = open(sys.argv[2]).read().splitlines()
for line in expected:
    identifier, evidence = line.split("\t")
    fact = facts.get(identifier, {})
    details = fact.get("details", [])
    if fact.get("fact", True):
        problems.append(f"{identifier} did not fail")
    elif not any(re.search(evidence, d) for d in details):
        problems.append(f"{identifier}: no details line matches {evidence!r} in {details[:5]}")
for problem in problems:
    print("FAIL:", problem)
sys.exit(1 if problems else 0)
PY

# Text output: no control byte but the line ends, and the planted name shown escaped.
run facts >"$plant/facts.txt"
run items >"$plant/items.txt"
run show overview >"$plant/overview.txt"
run show overview --open Anomalies \
    --open "Found program running from a temporary or hidden folder" >"$plant/scratch.txt"
grep -qF 'tarnwick-owned' "$plant/scratch.txt" ||
    { echo "FAIL: the details do not name the planted program"; cat "$plant/scratch.txt"; exit 1; }
for output in facts items overview scratch; do
    if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$plant/$output.txt"; then
        echo "FAIL: a control byte reached the text output of $output"
        LC_ALL=C grep -n $'[\x01-\x08\x0b-\x1f\x7f]' "$plant/$output.txt" | cat -v | head -3
        exit 1
    fi
done

# The inspector on the same host, opened on the planted program's details: its raw output to the
# terminal never holds the planted sequences (it draws with escapes of its own, so only the
# planted ones are looked for), and its screen shows the name escaped.
# A tmux server of its own: in a PID namespace $$ repeats, so the name is random too.
socket="tarnwick-hostile-$$-$RANDOM$RANDOM"
source "$(dirname "$0")/tmux_steps.sh"
trap 'timeout 10 tmux -L "$socket" kill-server 2>/dev/null || true; end_planting' EXIT
tmux_ new-session -d -s e2e -x 160 -y 50 "$(printf '%q' "$binary"); sleep 30"
tmux_ pipe-pane -o -t e2e "cat >>$plant/terminal.raw"
expect Overview
select_row Anomalies
keys Enter
expect "Found program running"
select_row "Found program running"
keys Enter
expect 'tarnwick-owned'
keys q
# The tmux server runs in this namespace and reads /etc/passwd when asked to end: it goes before
# the FIFO below takes that file's place.
tmux_ kill-server
if grep -qF $'\e]2;tarnwick-owned' "$plant/terminal.raw" || grep -qF $'\e]52;' "$plant/terminal.raw"; then
    echo "FAIL: the planted name's escape sequences reached the terminal"
    exit 1
fi

# Without HOME the home folder is looked up in /etc/passwd, here a FIFO that no one writes: a
# reader that opens it blocking, or asks the C library, waits forever.
mkfifo "$plant/passwd-fifo"
mount --bind "$plant/passwd-fifo" /etc/passwd
mounts+=(/etc/passwd)
env -u HOME timeout 60 "$binary" show overview >/dev/null ||
    { echo "FAIL: show overview without HOME and with a FIFO for /etc/passwd: status $?"; exit 1; }
echo "hostile_host_e2e: ${#expectations[@]} traces reported with their evidence, no control byte shown"
