#!/usr/bin/env bash
# fresh_clone_test.sh [--busy] [REVISION]
#
# Clones this repository's REVISION (default main) into a new folder whose path is over 150
# characters long and holds a space, and runs the README's test command there, as CI does on a
# clean machine at a path of its own choosing. With --busy, the machine is kept busy meanwhile:
# a bounded loop starts a program from /tmp every few hundred milliseconds and ends it, as other
# users' programs do, and stops with the run. Prints how long the run took.
set -euo pipefail

busy=false
if [ "${1:-}" = "--busy" ]; then
    busy=true
    shift
fi
revision=${1:-main}
source_repo="$(cd "$(dirname "$0")/.." && pwd)"

base=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick fresh clone.XXXXXX")
# Open to others, as a checkout usually is: a test runs the build as nobody.
chmod 0755 "$base"
long="$base/a checkout that lies deep below a folder with a space in its name"
long="$long/and a second folder, so that no test can count on a short path"
clone="$long/tarnwick"
churn=""
cleanup() {
    [ -n "$churn" ] && kill "$churn" 2>/dev/null && wait "$churn" 2>/dev/null
    rm -rf "$base"
}
trap cleanup EXIT

git clone --quiet --branch "$revision" "$source_repo" "$clone" 2>/dev/null ||
    git clone --quiet "$source_repo" "$clone"
git -C "$clone" checkout --quiet "$revision"
echo "clone at ${#clone} characters: $clone"

if $busy; then
    # At most 20,000 programs (about two hours at this rate), each living a few hundred ms.
    (
        scratch=$(mktemp -d /tmp/tarnwick-busy.XXXXXX)
        trap 'rm -rf "$scratch"; exit 0' TERM
        for ((i = 0; i < 20000; i++)); do
            cp /bin/sleep "$scratch/worker-$((i % 8))" 2>/dev/null || true
            "$scratch/worker-$((i % 8))" 0.$((RANDOM % 5 + 1)) &
            sleep 0.2
        done
        rm -rf "$scratch"
    ) &
    churn=$!
    echo "a program starts from /tmp every 200 ms while the suite runs"
fi

start=$SECONDS
status=0
(cd "$clone" && bash .ci/run) || status=$?
echo "the test command ran $((SECONDS - start)) s at a path of ${#clone} characters${churn:+ on a busy machine}; status $status"
exit "$status"
