# Steps of a tmux journey through the inspector, sourced by the end-to-end scripts: each waits for
# what it expects until a deadline (a busy machine or the sanitizer build can take seconds to draw
# a screen) and fails with the screen when it never comes, so no step races the machine and none
# waits silently. The caller sets `socket` and starts the session `e2e`.
deadline=${TARNWICK_E2E_DEADLINE:-120}
tmux_() { tmux -L "$socket" "$@"; }
screen() { tmux_ capture-pane -p -t e2e; }
keys() { tmux_ send-keys -t e2e "$@"; }
fail_showing() {
    echo "$1" >&2
    screen >&2
    exit 1
}
# Waits for the screen to show a line matching the grep options and pattern.
wait_for() {
    local until=$((SECONDS + deadline))
    while ((SECONDS < until)); do
        if screen | grep -q "$@"; then return 0; fi
        sleep 0.1
    done
    fail_showing "expected to see: ${*: -1}"
}
expect() { wait_for -F -- "$1"; }
expect_re() { wait_for -E -- "$1"; }
# The selected row's line, or nothing.
selection() { screen | grep -nF "▸" || true; }
# Waits until the selection is on the first row of the screen's rows.
at_first_row() {
    local until=$((SECONDS + deadline))
    while ((SECONDS < until)); do
        # Below the title bar, rows begin with the mark or two blanks, section headers with one.
        [[ $(screen | tail -n +2 | grep -E '^(▸ |  )' | head -n 1) == "▸"* ]] && return 0
        sleep 0.1
    done
    fail_showing "the selection did not go to the first row"
}
# Moves the selection down from the top until it rests on a row showing the text. After each key
# it waits for the screen to show the move, so a slow build never overshoots; a move that never
# shows (a lost key, the end of the rows) fails the step.
select_row() {
    keys Home
    at_first_row
    local before until
    for _ in $(seq 80); do
        before=$(selection)
        if grep -qF -- "$1" <<<"$before"; then return 0; fi
        keys Down
        until=$((SECONDS + deadline))
        while [[ $(selection) == "$before" ]]; do
            ((SECONDS < until)) || fail_showing "the selection never moved on towards: $1"
            sleep 0.05
        done
    done
    fail_showing "could not select: $1"
}
