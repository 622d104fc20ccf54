#!/usr/bin/env bash
# The monitoring tests need Debian's node exporter, promtool and the Prometheus server (the last two
# from the prometheus package). The packages are unpacked into build/monitoring-tools rather than
# installed: installing them would start an exporter and a Prometheus server as services on the
# machine; the tests start their own on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
tools=build/monitoring-tools
[ -x "$tools/usr/bin/promtool" ] && [ -x "$tools/usr/bin/prometheus" ] &&
    [ -x "$tools/usr/bin/prometheus-node-exporter" ] && exit 0
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
fetch() { (cd "$download" && apt-get download -qq prometheus prometheus-node-exporter); }
# Stale package lists are the usual reason a download fails; the second try speaks for itself.
if ! fetch 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    fetch
fi
mkdir -p "$tools"
for package in "$download"/*.deb; do
    dpkg-deb -x "$package" "$tools"
done
