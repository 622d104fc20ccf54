#!/usr/bin/env bash
# 'facts --jsonl' and 'metrics --jsonl' append one JSON line per finding that appeared or
# disappeared since the last run, and nothing when nothing changed; a broken state starts afresh,
# and a target that is no regular file is refused without blocking.
# Usage: finding_events_e2e.sh TARNWICK_BINARY
set -euo pipefail
binary=$1
devices="$(cd "$(dirname "$0")/../../devices" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
tarnwick() { timeout 60 "$binary" "$@" --log /dev/null; }
# facts exits 1 when a verdict finds something, as with every other output.
findings() { tarnwick "$@" || (($? == 1)); }
events="$work/findings.jsonl"
taurine=(--device "$devices/iphone6s-taurine.plist")
stock=(--device "$devices/iphone6s-stock.plist")
lines() { grep -c . "$events" || true; }
has() { grep -qF -- "$1" "$events" || fail "no event with '$1': $(cat "$events")"; }

# The jailbroken phone before its kit left one of its files: at the first run every finding
# appears, with its host, time and evidence; each path found is a finding of its own.
sed '\|<key>/.installed_taurine</key>|,+1d' "$devices/iphone6s-taurine.plist" >"$work/early.plist"
findings --device "$work/early.plist" facts --jsonl "$events" || fail "facts --jsonl exited $?"
[ "$(lines)" -eq 13 ] || fail "not 13 findings: $(cat "$events")"
[ "$(grep -c '^{"time":"20[0-9-]*T[0-9:]*Z","host":"jb-test-phone","event":"appeared",' "$events")" -eq 13 ] ||
    fail "not 13 appeared lines of jb-test-phone: $(cat "$events")"
has '"identifier":"vexmoor.artefact.jailbreakFiles","usage":"jailbreak","title":"Found files of a known jailbreak","techniques":[],"evidence":["Found: /Applications/Taurine.app (Taurine)"]}'
has '"identifier":"vexmoor.artefact.injected","usage":"anomaly","title":"Found Injected libraries","techniques":[],"evidence":["Injected library: /Library/TweakInject/FLEXing.dylib"]}'

# The kit's second file: one line, though the fact was failing already.
findings "${taurine[@]}" facts --jsonl "$events" || fail "taurine: $?"
[ "$(lines)" -eq 14 ] || fail "not one new finding: $(tail -n +14 "$events")"
tail -n 1 "$events" | grep -qF '"event":"appeared","identifier":"vexmoor.artefact.jailbreakFiles","usage":"jailbreak","title":"Found files of a known jailbreak","techniques":[],"evidence":["Found: /.installed_taurine (Taurine)"]}' ||
    fail "the kit's second file: $(tail -n 1 "$events")"

# The timer's way, with the metrics: nothing changed, so nothing is appended.
tarnwick "${taurine[@]}" metrics -o "$work/tarnwick.prom" --jsonl "$events" || fail "metrics: $?"
[ "$(lines)" -eq 14 ] || fail "a run without change appended: $(tail -n +15 "$events")"
grep -q '^tarnwick_jailbreak_detected{jailbreak="Taurine"} 1$' "$work/tarnwick.prom" || fail "metrics"

# The stock phone: each finding disappears, told as it was last found.
tarnwick "${stock[@]}" facts --jsonl "$events" || fail "stock: $?"
[ "$(grep -c '"event":"disappeared"' "$events")" -eq 14 ] || fail "not 14 disappeared: $(cat "$events")"
tail -n 14 "$events" | grep -qF '"event":"disappeared","identifier":"vexmoor.artefact.injected","usage":"anomaly","title":"Found Injected libraries","techniques":[],"evidence":["Injected library: /Library/TweakInject/FLEXing.dylib"]}' ||
    fail "the injected library did not disappear as found: $(tail -n 14 "$events")"

# A broken state starts afresh and says so.
echo "not a property list" >"$events.state"
message=$(findings "${taurine[@]}" facts --jsonl "$events" 2>&1) || fail "broken state: $?"
grep -qF "the state of the last run is unreadable" <<<"$message" || fail "no message: $message"
[ "$(lines)" -eq 42 ] || fail "not every finding appeared again: $(lines) lines"

# Not a regular file, or a folder it cannot write in: status 2, a message, the state as it was.
mkfifo "$work/fifo"
status=0
message=$(tarnwick "${stock[@]}" facts --jsonl "$work/fifo" 2>&1) || status=$?
[ "$status" -eq 2 ] && grep -qF "$work/fifo" <<<"$message" || fail "FIFO: $status $message"
status=0
message=$(tarnwick "${stock[@]}" facts --jsonl "$work/missing/findings.jsonl" 2>&1) || status=$?
[ "$status" -eq 2 ] && grep -qF "cannot open $work/missing/findings.jsonl" <<<"$message" ||
    fail "missing folder: $status $message"
[ ! -e "$work/missing" ] || fail "the missing folder was made"
echo "finding events e2e: passed"
