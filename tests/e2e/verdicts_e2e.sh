#!/usr/bin/env bash
# The inspector's verdict rows on the live host, in a private PID and mount namespace that this
# script controls: with a cold digest cache the jailbreak row waits ("…") and then names the
# packaged program changed on disk, which its screen lists; a program started from a temporary
# folder turns the anomaly row once its screen was looked at, and turns it back once it ended.
#
# Usage: verdicts_e2e.sh TARNWICK_BINARY
# Needs root, unshare (util-linux) and tmux; exits 77 (skipped) without them.
set -euo pipefail
binary=$(realpath "$1")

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
    exec unshare --pid --fork --mount-proc --mount --propagation private "$0" "$binary" --inside
fi

socket="tarnwick-verdicts-$$"
source "$(dirname "$0")/tmux_steps.sh"
planted=$(mktemp -d /tmp/tarnwick-verdicts.XXXXXX)
cleanup() {
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$planted"
}
trap cleanup EXIT

# A cold cache, and one byte of a packaged program changed: both seen only in this namespace.
mkdir -p /var/cache/tarnwick
mount -t tmpfs -o mode=0700 tarnwick-cold-cache /var/cache/tarnwick
cp /usr/bin/du "$planted/du"
printf 'X' | dd of="$planted/du" bs=1 seek=200 conv=notrunc status=none
mount --bind "$planted/du" /usr/bin/du

tmux_ new-session -d -s e2e -x 160 -y 60 "$binary --log /dev/null; echo \"EXITED:\$?\"; sleep 30"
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

# Opens the Anomalies screen and comes back to the Overview.
look_at_anomalies() {
    select_row "Anomalies"
    keys Enter
    expect "‹ Overview"
    keys BSpace
    expect "SECURITY"
}
look_at_anomalies
expect_re "Anomalies +No anomaly detected"

mkdir "$planted/bin"
cp /usr/bin/sleep "$planted/bin/worker"
"$planted/bin/worker" 600 &
worker=$!
look_at_anomalies
expect_re "Anomalies +Anomaly detected"

kill "$worker"
wait "$worker" 2>/dev/null || true
look_at_anomalies
expect_re "Anomalies +No anomaly detected"

keys q
expect "EXITED:0"
echo "verdicts_e2e: passed"
