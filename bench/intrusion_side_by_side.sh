#!/usr/bin/env bash
# Plants the intrusion traces of tests/e2e/plant_traces.sh in a private mount namespace, then runs
# Tarnwick's full evaluation (`tarnwick facts --json`) and the Linux auditors in Debian on the same
# planted host: `chkrootkit -q`, `rkhunter --check --sk --rwo` (warnings only), `unhide quick`
# and `unhide-tcp` (hidden processes and ports) and `debsums -s`.
# Prints, for each trace, which of them reported it, and how long each took (wall clock). Before
# planting it times `tarnwick facts --json` on the clean host, the first run (cold digest cache
# of the run, warm page cache) and the median of five.
#
# Usage: intrusion_side_by_side.sh BUILD_DIRECTORY
# Needs root, unshare, python3, and the auditors:  apt-get install chkrootkit rkhunter unhide debsums
# The host is left as it was: everything planted lives in the namespace, which ends with the
# script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tarnwick=$(realpath "$1/src/tarnwick")

if [[ ${2:-} != --inside ]]; then
    [[ $(id -u) == 0 ]] || { echo "intrusion_side_by_side.sh: needs root" >&2; exit 2; }
    for tool in unshare python3 chkrootkit rkhunter unhide unhide-tcp debsums; do
        command -v "$tool" >/dev/null || {
            echo "intrusion_side_by_side.sh: $tool is missing (apt-get install chkrootkit rkhunter unhide debsums)" >&2
            exit 2
        }
    done
    echo "Clean host: tarnwick facts --json"
    for run in 1 2 3 4 5; do
        start=$(date +%s%N)
        "$tarnwick" facts --json >/tmp/tarnwick-clean-facts.json || (($? == 1))
        echo $((($(date +%s%N) - start) / 1000000))
    done | sort -n | awk '{ms[NR] = $1} END {printf "  median %d ms, min %d ms, max %d ms\n", ms[3], ms[1], ms[5]}'
    python3 -c '
import json, sys
failed = [f["identifier"] for f in json.load(open("/tmp/tarnwick-clean-facts.json"))["facts"]
          if not f["fact"] and "notApplicable" not in f]
print("  failed facts on the clean host:", failed or "none")'
    exec unshare --mount --propagation private "$0" "$1" --inside
fi

source "$here/../tests/e2e/plant_traces.sh"
begin_planting
for trace in "${TRACES[@]}"; do "plant_$trace"; done
mkdir -p "$plant/reports"

# Runs one auditor for at most AUDITOR_TIMEOUT seconds (default 600), keeping its report and its
# time in milliseconds (negative when it was stopped).
measure() {
    local name=$1
    shift
    local start status=0
    start=$(date +%s%N)
    timeout "${AUDITOR_TIMEOUT:-600}" "$@" >"$plant/reports/$name" 2>&1 || status=$?
    local ms=$((($(date +%s%N) - start) / 1000000))
    ((status == 124)) && ms=-$ms
    echo "$ms" >"$plant/reports/$name.ms"
}
measure tarnwick "$tarnwick" facts --json
measure chkrootkit chkrootkit -q
measure rkhunter rkhunter --check --sk --rwo --nocolors
measure unhide sh -c 'unhide quick; unhide-tcp'
measure debsums debsums -s

printf '%s\n' "${expectations[@]}" >"$plant/expected.tsv"
printf '%s\n' "${marks[@]}" >"$plant/marks.tsv"
python3 - "$plant" "${TRACES[@]}" <<'EOF'
import json, re, sys
plant, traces = sys.argv[1], sys.argv[2:]
tools = ["tarnwick", "chkrootkit", "rkhunter", "unhide", "debsums"]
reports = {t: open(f"{plant}/reports/{t}").read() for t in tools}
times = {t: int(open(f"{plant}/reports/{t}.ms").read()) for t in tools}
facts = {f["identifier"]: f for f in json.loads(reports["tarnwick"])}
marks = dict(line.split("\t", 1) for line in open(f"{plant}/marks.tsv").read().splitlines())

def found_by_tarnwick(trace):
    # The trace's mark in a failed fact's details or identifier.
    pattern = re.compile(marks[trace])
    return any(not f["fact"] and (pattern.search(f["identifier"]) or
                                  any(pattern.search(d) for d in f.get("details", [])))
               for f in facts.values())

def found_in_report(tool, trace):
    return re.search(marks[trace], reports[tool]) is not None

print(f"{'trace':28}" + "".join(f"{t:>12}" for t in tools))
for trace in traces:
    row = [found_by_tarnwick(trace)] + [found_in_report(t, trace) for t in tools[1:]]
    print(f"{trace:28}" + "".join(f"{'yes' if r else 'no':>12}" for r in row))
print(f"{'time (ms)':28}" + "".join(
    f"{times[t]:>12}" if times[t] >= 0 else f"{'>' + str(-times[t]):>12}" for t in tools))
others = [l for t in tools[1:] for l in reports[t].splitlines()
          if l.strip() and not any(re.search(m, l) for m in marks.values())]
print(f"\nauditor report lines that name no planted trace: {len(others)}")
for line in others[:40]:
    print("  ", line[:150])
EOF
