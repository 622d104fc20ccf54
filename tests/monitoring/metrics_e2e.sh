#!/usr/bin/env bash
# Debian's node exporter serves, through its textfile collector, what 'tarnwick metrics -o'
# writes, for the live host and for a sample device; bad targets fail cleanly and leave nothing.
# Usage: metrics_e2e.sh TARNWICK_BINARY TOOLS_FOLDER
set -euo pipefail
binary=$1
exporter=$(command -v prometheus-node-exporter || echo "$2/prometheus-node-exporter")
if [ ! -x "$exporter" ]; then
    echo "skipped: no prometheus-node-exporter (scripts/install-test-tools.sh unpacks it)"
    exit 77
fi
devices="$(cd "$(dirname "$0")/../../devices" && pwd)"
work=$(mktemp -d)
exporter_pid=""
cleanup() {
    [ -n "$exporter_pid" ] && kill "$exporter_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
tarnwick() { "$binary" "$@" --log /dev/null; }

mkdir "$work/textfile"
target="$work/textfile/tarnwick.prom"
# The exporter picks its own free port and says which in its log.
"$exporter" --web.listen-address=127.0.0.1:0 --collector.disable-defaults --collector.textfile \
    --collector.textfile.directory="$work/textfile" 2>"$work/exporter.log" &
exporter_pid=$!
port=""
for _ in $(seq 100); do
    port=$(grep -o 'address=127.0.0.1:[0-9]*' "$work/exporter.log" | head -1 | cut -d: -f2 || true)
    [ -n "$port" ] && curl -fsS "http://127.0.0.1:$port/metrics" >/dev/null 2>&1 && break
    sleep 0.1
done
[ -n "$port" ] || fail "the node exporter did not start: $(cat "$work/exporter.log")"
scrape() { curl -fsS "http://127.0.0.1:$port/metrics"; }
has() { grep -qxF -- "$2" <<<"$1" || fail "no line '$2' in the scrape: $(grep tarnwick <<<"$1")"; }

# The live host: one series and one info series per fact, the file facts folded into three, the
# verdicts as the overview shows them, and no error.
tarnwick metrics -o "$target" || fail "metrics on the live host exited $?"
live=$(scrape)
has "$live" "node_textfile_scrape_error 0"
facts=$(($({ tarnwick facts --json || (($? == 1)); } | grep -o '"identifier":"[^"]*' |
    grep -vc 'vexmoor.artefact.file') + 3))
[ "$(grep -c '^tarnwick_fact{' <<<"$live")" -eq "$facts" ] || fail "not $facts fact series"
[ "$(grep -c '^tarnwick_fact_info{' <<<"$live")" -eq "$facts" ] || fail "not $facts info series"
if tarnwick show overview | grep -q "No Jailbreak found"; then
    has "$live" "tarnwick_jailbreak_detected 0"
else
    grep -q '^tarnwick_jailbreak_detected{jailbreak=".*"} 1$' <<<"$live" || fail "live verdict"
fi
system=$(. /etc/os-release && echo "$PRETTY_NAME")
grep -qF "system=\"$system\"" <<<"$live" || fail "the device info names no '$system'"
grep -q '^tarnwick_last_run_timestamp_seconds [0-9.e+]*$' <<<"$live" || fail "no run time"
# A recorded Debian host with a dozen findings stays well within the bound the docs state.
series=$(tarnwick --device "$devices/debian-intruded.plist" metrics | grep -vc '^#')
[ "$series" -lt 150 ] || fail "$series series for one host"

# A sample device with a known jailbreak replaces the file; no temporary file stays behind.
tarnwick --device "$devices/iphone6s-taurine.plist" metrics -o "$target" || fail "taurine: $?"
taurine=$(scrape)
has "$taurine" "node_textfile_scrape_error 0"
has "$taurine" 'tarnwick_jailbreak_detected{jailbreak="Taurine"} 1'
has "$taurine" "tarnwick_anomaly_detected 1"
has "$taurine" 'tarnwick_facts_failed{usage="jailbreak"} 4'
has "$taurine" 'tarnwick_facts_failed{usage="anomaly"} 2'
# A phone has its own facts only: none of them is without a counterpart there.
has "$taurine" 'tarnwick_facts_not_applicable{usage="jailbreak"} 0'
has "$taurine" 'tarnwick_facts_not_applicable{usage="anomaly"} 0'
# The exporter gives the labels in the order of their names. The kit's files are one fact, and
# the kit has a series of its own.
has "$taurine" 'tarnwick_fact{applicable="true",identifier="vexmoor.artefact.injected",state="failed",usage="anomaly"} 0'
has "$taurine" 'tarnwick_fact{applicable="true",identifier="vexmoor.artefact.jailbreakFiles",state="failed",usage="jailbreak"} 0'
has "$taurine" 'tarnwick_fact_info{identifier="vexmoor.artefact.jailbreakFiles",techniques="",title="Found files of a known jailbreak",usage="jailbreak"} 1'
has "$taurine" 'tarnwick_jailbreak_files_found{jailbreak="Taurine"} 2'
grep -qF 'machine="iPhone8,1",model="N71AP"' <<<"$taurine" || fail "taurine's identity"
[ "$(ls -A "$work/textfile")" = "tarnwick.prom" ] || fail "left behind: $(ls -A "$work/textfile")"

# The stock phone as the baseline: the changes per kind; a kind the phones do not report has none.
tarnwick --device "$devices/iphone6s-taurine.plist" metrics -o "$target" \
    --baseline "$devices/iphone6s-stock.plist" || fail "baseline: $?"
changed=$(scrape)
has "$changed" 'tarnwick_changes{kind="identity"} 4'
has "$changed" 'tarnwick_changes{kind="verdict"} 1'
has "$changed" 'tarnwick_changes{kind="facts"} 14'
has "$changed" 'tarnwick_changes{kind="programs"} 2'
has "$changed" 'tarnwick_changes{kind="files"} 10'
has "$changed" 'tarnwick_changes{kind="boot"} 0'
! grep -q 'kind="accounts"' <<<"$changed" || fail "the phones report no accounts"

# Bad targets: a clear message, status 1, and what was there stays as it was.
refused() {
    local expected=$1
    shift
    local output status=0
    output=$(tarnwick metrics -o "$@" 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "metrics -o $* exited $status: $output"
    grep -qF -- "$expected" <<<"$output" || fail "metrics -o $*: '$output' lacks '$expected'"
}
refused "cannot write in $work/missing" "$work/missing/tarnwick.prom"
mkfifo "$work/fifo"
refused "is not a regular file" "$work/fifo"
[ -p "$work/fifo" ] || fail "the FIFO was replaced"
mkdir "$work/folder"
refused "is not a regular file" "$work/folder"

# A full disk and a read-only folder need a private mount, so root.
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
    mkdir "$work/full" "$work/readonly"
    cat >"$work/mounted.sh" <<SCRIPT
set -eu
mount -t tmpfs -o size=4k tmpfs "$work/full"
echo old >"$work/full/tarnwick.prom"
mount -t tmpfs -o ro tmpfs "$work/readonly"
for target in "$work/full/tarnwick.prom" "$work/readonly/tarnwick.prom"; do
    status=0
    "$binary" metrics -o "\$target" --log /dev/null 2>>"$work/messages" || status=\$?
    echo "\$status" >>"$work/statuses"
done
cat "$work/full/tarnwick.prom" >"$work/kept"
ls -A "$work/full" "$work/readonly" >"$work/listing"
SCRIPT
    unshare --mount --propagation private bash "$work/mounted.sh"
    [ "$(tr '\n' ' ' <"$work/statuses")" = "1 1 " ] || fail "statuses $(cat "$work/statuses")"
    grep -qF "cannot write $work/full/tarnwick.prom: No space left on device" "$work/messages" ||
        fail "full disk: $(cat "$work/messages")"
    grep -qF "cannot write in $work/readonly: Read-only file system" "$work/messages" ||
        fail "read-only: $(cat "$work/messages")"
    [ "$(cat "$work/kept")" = "old" ] || fail "the old file changed on a full disk"
    [ "$(grep -c . "$work/listing")" -eq 3 ] || fail "left behind: $(cat "$work/listing")"
else
    echo "not root: the full-disk and read-only cases are skipped"
fi
echo "metrics e2e: passed"
