#!/usr/bin/env bash
# Builds the normal and the sanitizer configuration and runs the whole test suite in both, then
# a packager's Release build and installation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for preset in default sanitize; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
tests/install/install_test.sh
