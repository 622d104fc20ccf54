#!/usr/bin/env bash
# Builds the readers' fuzz target with clang and runs it for the given seconds (default 60) on
# the committed corpus: the sample devices, binary property lists, code signatures, Mach-O files
# and one hostile file for each way in found so far. Inputs reach 1 MiB, the size at which
# offset tables, shared containers and long arrays cost out of proportion when unchecked.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# New inputs go to the scratch folder; the committed corpora are only read.
build/fuzz/fuzz/tarnwick_fuzz -max_total_time="$seconds" -max_len=1048576 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$work" fuzz/corpus devices
