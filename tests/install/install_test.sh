#!/usr/bin/env bash
# A packager's plain Release build, installed under a temporary prefix and run from elsewhere:
# it finds its own resources, and a broken one is a one-line error naming the file.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(mktemp -d)
prefix=$(mktemp -d)
trap 'rm -rf "$build" "$prefix"' EXIT
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tarnwick >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null
cd /
"$prefix/bin/tarnwick" show about | grep -q "Vexmoor GmbH"
"$prefix/bin/tarnwick" --help | grep -q -- "--log WHERE"
test -f "$prefix/share/man/man1/tarnwick.1"
test -f "$prefix/share/bash-completion/completions/tarnwick"
grep -qxF "ExecStart=$prefix/bin/tarnwick metrics -o /var/lib/prometheus/node-exporter/tarnwick.prom --jsonl /var/log/tarnwick/findings.jsonl" \
    "$prefix/lib/systemd/system/tarnwick-metrics.service"
test -f "$prefix/lib/systemd/system/tarnwick-metrics.timer"
test -f "$prefix/share/tarnwick/monitoring/tarnwick-alerts.yml"
test -f "$prefix/share/tarnwick/monitoring/tarnwick-dashboard.json"
"$prefix/bin/tarnwick" metrics | grep -q "^tarnwick_anomaly_detected [01]$"

echo "not a property list" >"$prefix/share/tarnwick/resources/Main.storyboard"
set +e
message=$("$prefix/bin/tarnwick" show about 2>&1)
status=$?
set -e
if [ "$status" -ne 1 ] || [ "$(printf '%s\n' "$message" | wc -l)" -ne 1 ] ||
    ! grep -q "share/tarnwick/resources/Main.storyboard" <<<"$message"; then
    echo "a broken resource gave status $status: $message" >&2
    exit 1
fi
echo "install: passed"
