#!/usr/bin/env bash
# The inspector's verdict rows on the live host, in a private PID and mount namespace that this
# script controls: with a digest cache that does not know a packaged program changed on disk, the
# jailbreak row waits ("…") and then names it, as its screen does; a program started from a
# temporary folder turns the anomaly row once its screen was looked at, and turns it back once it
# ended. Then the host recorded into the default baseline is accepted as it is.
#
# Usage: verdicts_e2e.sh TARNWICK_BINARY
# Needs root, unshare (util-linux) and tmux; exits 77 (skipped) without them.
set -euo pipefail
binary=$(realpath "$1")
# The program as one word of a pane's shell line, wherever the checkout lies.
program=$(printf '%q' "$binary")

skip() {
    echo "verdicts_e2e: skipped: $*"
    exit 77
}

if [[ ${2:-} != --inside ]]; then
    [[ $(id -u) == 0 ]] || skip "needs root to mount in a private namespace"
    command -v unshare >/dev/null || skip "needs unshare (util-linux)"
    command -v tmux >/dev/null || skip "needs tmux"
    unshare --pid --fork --mount-proc --mount --propagation private true 2>/dev/null ||
        skip "cannot create a private PID and mount namespace here"
    # Run as code given to bash, not as a script file: with the checkout in /tmp the script would
    # itself be a script run from a temporary folder, which the anomaly row rightly counts.
    exec unshare --pid --fork --mount-proc --mount --propagation private \
        bash -c "$(cat "$0")" "$0" "$binary" --inside
fi

# A tmux server of its own: in a PID namespace $$ repeats, so the name is random too.
socket="tarnwick-verdicts-$$-$RANDOM$RANDOM"
source "$(dirname "$0")/tmux_steps.sh"
planted=$(mktemp -d /tmp/tarnwick-verdicts.XXXXXX)
cleanup() {
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$planted"
}
trap cleanup EXIT

# A cache of this namespace's own, which knows every packaged file but one: a program changed on
# disk since (one byte), which the inspector's own evaluations do not digest. Seen only here.
mkdir -p /var/cache/tarnwick
mount -t tmpfs -o mode=0700 tarnwick-cache /var/cache/tarnwick
# (It exits 1 on a host with a finding.)
"$binary" facts >/dev/null || (($? == 1))
cp /usr/bin/du "$planted/du"
printf 'X' | dd of="$planted/du" bs=1 seek=200 conv=notrunc status=none
mount --bind "$planted/du" /usr/bin/du

tmux_ new-session -d -s e2e -x 160 -y 60 "$program --log /dev/null; echo \"EXITED:\$?\"; sleep 30"
expect "SECURITY"
# The first verdict comes from the evaluation in the background, which digests what the cache
# does not know; until then the row waits.
expect_re "Jailbreak +…"
expect_re "Jailbreak +Custom Jailbreak"
select_row "Jailbreak"
keys Enter
expect "‹ Overview"
keys f
expect "Jailbreak · failed only"
select_row "Found packaged program or library changed on disk"
keys Enter
expect "Changed: /usr/bin/du, package coreutils"
keys BSpace
keys BSpace
expect "SECURITY"

# Opens the Anomalies screen, waits for the scratch-program fact's row there (the title given),
# comes back to the Overview and waits for the row that opened it to judge what the screen showed
# (the host may fail another anomaly fact meanwhile: a listening port is the whole host's).
look_at_anomalies() {
    local shown verdict
    select_row "Anomalies"
    keys Enter
    expect "$1"
    shown=$(screen)
    verdict="No anomaly detected"
    if grep -q "✗" <<<"$shown"; then verdict="Anomaly detected"; fi
    keys BSpace
    expect "SECURITY"
    expect_re "Anomalies +$verdict"
}
look_at_anomalies "No program runs from a temporary or hidden folder"

mkdir "$planted/bin"
cp /usr/bin/sleep "$planted/bin/worker"
"$planted/bin/worker" 600 &
worker=$!
look_at_anomalies "Found program running from a temporary or hidden folder"
expect_re "Anomalies +Anomaly detected"

kill "$worker"
wait "$worker" 2>/dev/null || true
look_at_anomalies "No program runs from a temporary or hidden folder"

keys q
expect "EXITED:0"

# Recording the host into the default baseline accepts it as it is, for every command (the
# timer's included); a baseline that others may write is no baseline.
mkdir -p /var/lib/tarnwick
mount -t tmpfs -o mode=0700 tarnwick-baseline /var/lib/tarnwick
"$binary" snapshot --samples 1 -o /var/lib/tarnwick/baseline.plist 2>/dev/null
packaged_state() {
    local metrics
    metrics=$("$binary" metrics)
    grep -o 'identifier="vexmoor.artefact.packagedcode",[^}]*state="[a-z ]*"' <<<"$metrics" |
        sed 's/.*state=//'
}
[[ $(packaged_state) == '"accepted"' ]] ||
    { echo "FAIL: the recorded change was not accepted"; exit 1; }
facts=$("$binary" facts)
grep -q "^jailbreak .*accepted  vexmoor.artefact.packagedcode " <<<"$facts" ||
    { echo "FAIL: facts does not show the change accepted"; exit 1; }
chmod g+w /var/lib/tarnwick/baseline.plist
[[ $(packaged_state) == '"failed"' ]] ||
    { echo "FAIL: a baseline others may write was used"; exit 1; }
echo "verdicts_e2e: passed"
