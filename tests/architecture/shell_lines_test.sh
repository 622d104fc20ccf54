#!/usr/bin/env bash
# A test's shell line names the program under test through testing::quoted(), since the checkout
# may lie at a path with spaces: the program's path joined into a line as it stands is a fault
# that passes wherever the checkout's path happens to be plain.
set -euo pipefail
cd "$(dirname "$0")/.."
# The sample devices and fixtures lie in the checkout too: a word of a line that joins their
# folder to a literal ("--device " + ...) is one more such path.
if grep -rnE 'std::string\(TARNWICK_BINARY\) *\+|[+] *TARNWICK_BINARY\b|TARNWICK_BINARY *\+|" *\+ *std::string\(TARNWICK_(DEVICES|FIXTURES)\)' \
    --include='*.cpp' . | grep -v 'quoted(TARNWICK_BINARY)\|quoted(std::string(TARNWICK_'; then
    echo "FAIL: the lines above join the program's path into a shell line unquoted" >&2
    exit 1
fi
echo "shell lines: the program's path is quoted everywhere"
