#!/usr/bin/env bash
# Drives the real inspector in tmux as a user would: keys in, screen text out.
# Usage: inspector_e2e.sh TARNWICK_BINARY COLUMNS LINES
set -euo pipefail
binary=$1
# The program as one word of a pane's shell line, wherever the checkout lies.
program=$(printf '%q' "$binary")
columns=${2:-80}
lines=${3:-24}
# A tmux server of its own: in a PID namespace $$ repeats, so the name is random too.
socket="tarnwick-e2e-$$-$RANDOM$RANDOM"
source "$(dirname "$0")/tmux_steps.sh"
cleanup() { tmux_ kill-server 2>/dev/null || true; }
trap cleanup EXIT

devices="$(cd "$(dirname "$0")/../../devices" && pwd)"

# Log lines to standard error wait until the inspector has given the terminal back.
tmux_ new-session -d -s e2e -x "$columns" -y "$lines" \
    "$program --log -; echo \"EXITED:\$?\"; sleep 30"

expect "Overview"
expect "CPU"
expect "1 Overview"
keys End
expect "Jailbreak"

keys 3
expect "About"
keys End
expect "Vexmoor GmbH"
expect "Tarnwick"

keys 1
expect "MEMORY"
# The Processes row opens the process screen, and Backspace comes back to the Overview.
select_row "Processes"
keys Enter
expect "‹ Overview"
keys BSpace
expect "MEMORY"
if screen | grep -qF "‹ Overview"; then echo "did not come back" >&2; exit 1; fi

if screen | grep -qF "start update Timer"; then echo "a log line reached the screen" >&2; exit 1; fi
keys q
expect "EXITED:0"
expect "start update Timer"
if screen | grep -qE "CPU|1 Overview"; then
    echo "the terminal was not restored" >&2
    screen >&2
    exit 1
fi

# Starts the inspector on the Taurine sample and opens its jailbreak facts.
open_taurine_jailbreak_facts() {
    tmux_ respawn-pane -k -t e2e \
        "$program --device $(printf '%q' "$devices/iphone6s-taurine.plist") --log /dev/null; echo \"EXITED:\$?\"; sleep 30"
    expect "CPU"
    select_row "Jailbreak"
    keys Enter
    expect "‹ Overview"
}

# On a jailbroken device: Overview, its jailbreak facts, a failing fact's details, and back.
open_taurine_jailbreak_facts
expect "File \"/.installed_taurine\" exist"
select_row "Found fake signed application"
keys Enter
expect "‹ Jailbreak"
expect "Fake signed: /Applications/Sileo.app/Sileo"
keys BSpace
expect "Found fake signed application"
keys BSpace
expect "MEMORY"
keys q
expect "EXITED:0"

# Leaves with q and checks that the terminal shows the shell's output again, not the inspector.
quit_restored() {
    keys q
    expect "EXITED:0"
    if screen | grep -qE "1 Overview|Any key closes"; then
        echo "the terminal was not restored after: $1" >&2
        screen >&2
        exit 1
    fi
}
inspector_pid() { pgrep -P "$(tmux_ list-panes -t e2e -F '#{pane_pid}')" | head -n 1; }

# The live process list filtered by name down to the inspector's own process; the filter stays
# when the list is rebuilt on coming back from a process's details.
tmux_ respawn-pane -k -t e2e "$program --log /dev/null; echo \"EXITED:\$?\"; sleep 30"
expect "CPU"
own=$(inspector_pid)
select_row "Processes"
keys Enter
expect "by pid"
keys /
tmux_ send-keys -t e2e -l "TARNWICK ($own)"
expect "filter: TARNWICK ($own)"
expect "tarnwick ($own)"
# Rows start with the selection mark or two blanks; the title and the prompt do not.
rows=$(screen | grep -cE '^(▸ |  )[^ ].*\([0-9]+\)' || true)
[ "$rows" -eq 1 ] || { echo "the filter kept $rows rows" >&2; screen >&2; exit 1; }
keys Enter
keys Enter
expect "‹ Processes"
keys BSpace
expect "filter: TARNWICK ($own)"
expect "tarnwick ($own)"
keys Escape
expect "Processes · by pid"
keys s
expect "Processes · by name"
quit_restored "the process list"

# Failed facts only on the Taurine sample, and every fact again.
open_taurine_jailbreak_facts
keys f
expect "Jailbreak · failed only"
if screen | grep -qF "✓"; then echo "a fact that holds is still listed" >&2; screen >&2; exit 1; fi
expect "✗"
keys f
expect "✓"
if screen | grep -qF "failed only"; then echo "failed only did not switch off" >&2; exit 1; fi
quit_restored "failed only"

# The CPU history grows into a graph; the help opens over it and any key closes it.
tmux_ respawn-pane -k -t e2e "$program --log /dev/null; echo \"EXITED:\$?\"; sleep 30"
expect "CPU"
keys Home Enter
expect "CPU busy"
expect "LAST 10 MINUTES"
expect_re "Samples +([3-9]|[0-9]{2,}) over"
if ! screen | LC_ALL=C.UTF-8 grep -qP '[\x{2801}-\x{28FF}]'; then
    echo "no graph in the history" >&2
    screen >&2
    exit 1
fi
keys F1
expect "Any key closes this help."
expect "next or previous match"
keys x
expect "CPU busy"
if screen | grep -qF "Any key closes"; then echo "the help did not close" >&2; exit 1; fi
keys ?
expect "Any key closes this help."
keys Space
expect "LAST 10 MINUTES"
quit_restored "the history and the help"

# Ctrl-C leaves as cleanly.
tmux_ respawn-pane -k -t e2e "$program --log /dev/null; echo \"EXITED:\$?\"; sleep 30"
expect "CPU"
keys C-c
expect "EXITED:0"

# Every signal that ends the program gives the terminal back.
for signal in HUP QUIT USR1 ALRM PIPE; do
    tmux_ respawn-pane -k -t e2e "$program --log /dev/null; echo \"EXITED:\$?\"; sleep 30"
    expect "CPU"
    kill -"$signal" "$(pgrep -P "$(tmux_ list-panes -t e2e -F '#{pane_pid}')" | head -n 1)"
    expect "EXITED:"
    if screen | grep -qE "CPU|1 Overview"; then
        echo "the terminal was not restored after SIG$signal" >&2
        screen >&2
        exit 1
    fi
done

# A crash gives the terminal back too.
tmux_ respawn-pane -k -t e2e "$program --log /dev/null; echo \"EXITED:\$?\"; sleep 30"
expect "CPU"
kill -SEGV "$(pgrep -P "$(tmux_ list-panes -t e2e -F '#{pane_pid}')" | head -n 1)"
expect "EXITED:"
if screen | grep -qE "CPU|1 Overview"; then
    echo "the terminal was not restored after a crash" >&2
    screen >&2
    exit 1
fi
echo "inspector end-to-end at ${columns}x${lines}: passed"
