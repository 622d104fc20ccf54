#!/usr/bin/env bash
# Builds Tarnwick and starts it on the live host; extra arguments go to tarnwick.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tarnwick
exec build/default/src/tarnwick "$@"
