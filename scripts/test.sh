#!/usr/bin/env bash
# Builds the normal and the sanitizer configuration and runs the whole test suite in both, then
# the Debian package (built, checked by lintian, installed and removed), and a minute of fuzzing
# the readers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-test-tools.sh
for preset in default sanitize; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
tests/install/install_test.sh
# The readers' fuzz target, for about a minute.
scripts/fuzz.sh 60
