#!/usr/bin/env bash
# The alerting rules are valid and fire as their unit tests expect.
# Usage: alert_rules_test.sh TOOLS_FOLDER
set -euo pipefail
promtool=$(command -v promtool || echo "$1/promtool")
if [ ! -x "$promtool" ]; then
    echo "skipped: no promtool (scripts/install-test-tools.sh unpacks it)"
    exit 77
fi
cd "$(dirname "$0")/../../monitoring"
"$promtool" check rules tarnwick-alerts.yml
"$promtool" test rules tarnwick-alerts.test.yml
