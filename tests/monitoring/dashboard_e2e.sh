#!/usr/bin/env bash
# Every query of the shipped Grafana dashboard returns series from Debian's Prometheus, scraping
# on loopback two node exporters that publish two recorded hosts: the jailbroken phone compared
# with the stock one as its baseline, and the intruded Debian host. The documented queries run.
# Usage: dashboard_e2e.sh TARNWICK_BINARY TOOLS_FOLDER
set -euo pipefail
binary=$1
tool() { command -v "$1" || echo "$2/$1"; }
prometheus=$(tool prometheus "$2")
exporter=$(tool prometheus-node-exporter "$2")
for program in "$prometheus" "$exporter"; do
    if [ ! -x "$program" ]; then
        echo "skipped: no $(basename "$program") (scripts/install-test-tools.sh unpacks it)"
        exit 77
    fi
done
if ! command -v jq >/dev/null; then
    echo "skipped: no jq to read the dashboard (scripts/install-deps.sh installs it)"
    exit 77
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
dashboard="$root/monitoring/tarnwick-dashboard.json"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
tarnwick() { "$binary" "$@" --log /dev/null; }
# Each server picks a free port and says which in its log.
port_of() {
    local log=$1 port=""
    for _ in $(seq 300); do
        port=$(grep -o 'msg="Listening on" address=127.0.0.1:[0-9]*' "$log" | head -1 | cut -d: -f2 || true)
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || fail "$(basename "$log" .log) did not start: $(cat "$log")"
    echo "$port"
}

targets=()
for host in phone debian; do
    mkdir "$work/$host"
    "$exporter" --web.listen-address=127.0.0.1:0 --collector.disable-defaults \
        --collector.textfile --collector.textfile.directory="$work/$host" 2>"$work/$host.log" &
    pids+=($!)
    targets+=("127.0.0.1:$(port_of "$work/$host.log")")
done
tarnwick --device "$root/devices/iphone6s-taurine.plist" metrics \
    --baseline "$root/devices/iphone6s-stock.plist" -o "$work/phone/tarnwick.prom"
tarnwick --device "$root/devices/debian-intruded.plist" metrics -o "$work/debian/tarnwick.prom"

cat >"$work/prometheus.yml" <<CONFIG
global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: node
    static_configs:
      - targets: ["${targets[0]}", "${targets[1]}"]
CONFIG
"$prometheus" --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
    --web.listen-address=127.0.0.1:0 2>"$work/prometheus.log" &
pids+=($!)
api="http://127.0.0.1:$(port_of "$work/prometheus.log")/api/v1/query"
query() { curl -fsS --get --data-urlencode "query=$1" "$api"; }
series() { query "$1" | jq '.data.result | length'; }

# Both hosts scraped, and their Tarnwick series stored.
for _ in $(seq 300); do
    [ "$(series 'count(tarnwick_last_run_timestamp_seconds)' 2>/dev/null)" = 1 ] &&
        [ "$(query 'count(tarnwick_last_run_timestamp_seconds)' | jq -r '.data.result[0].value[1]')" = 2 ] &&
        break
    sleep 0.2
done
[ "$(series 'tarnwick_last_run_timestamp_seconds')" = 2 ] ||
    fail "Prometheus did not scrape both hosts: $(query up)"

expressions=$(jq -r '.. | objects | select(has("expr")) | .expr' "$dashboard")
[ "$(grep -c . <<<"$expressions")" -ge 8 ] || fail "too few queries in the dashboard"
while IFS= read -r expression; do
    answer=$(query "$expression") || fail "Prometheus refused '$expression'"
    [ "$(jq '.data.result | length' <<<"$answer")" -gt 0 ] || fail "no series for '$expression'"
done <<<"$expressions"

# The failed facts carry their titles, the phone's verdict its kit.
failed=$(jq -r '.. | objects | select(.title? == "Failed facts") | .targets[0].expr' "$dashboard")
query "$failed" | jq -e --arg phone "${targets[0]}" '.data.result[].metric |
    select(.instance == $phone and .identifier == "vexmoor.artefact.jailbreakFiles" and
           .title == "Found files of a known jailbreak")' >/dev/null ||
    fail "no title for the phone's kit files: $(query "$failed")"
query "$failed" | jq -e --arg debian "${targets[1]}" '.data.result[].metric |
    select(.instance == $debian and .title == "Found hidden process")' >/dev/null ||
    fail "no title for the Debian host's hidden process: $(query "$failed")"
query 'max by (instance, jailbreak) (tarnwick_jailbreak_detected)' |
    jq -e '.data.result[].metric | select(.jailbreak == "Taurine")' >/dev/null || fail "no Taurine"
# The queries docs/monitoring.md shows are valid too (some rightly find nothing here).
documented=$(sed -n '/^## Queries/,/^## [^Q]/s/^    \([^#].*\)/\1/p' "$root/docs/monitoring.md")
[ "$(grep -c . <<<"$documented")" -ge 5 ] || fail "too few documented queries: $documented"
while IFS= read -r expression; do
    query "$expression" | jq -e '.status == "success"' >/dev/null || fail "refused: '$expression'"
done <<<"$documented"
echo "dashboard e2e: passed ($(grep -c . <<<"$expressions") queries)"
