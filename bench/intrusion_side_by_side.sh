#!/usr/bin/env bash
# Plants two sets of compromises in a private mount namespace, then runs Tarnwick's full
# evaluation (`tarnwick facts --json`) and the Linux auditors in Debian on the same planted host:
# `chkrootkit -q`, `rkhunter --check --sk --rwo` (warnings only), `unhide quick` and `unhide-tcp`
# (hidden processes and ports), `debsums -s` and `lynis audit system --quick` (its warnings and
# suggestions). The sets are the traces of the end-to-end test (tests/e2e/plant_traces.sh) and
# those of bench/plant_attack_map.sh, drawn from across ATT&CK's Linux techniques, which no test
# plants; both come with benign look-alikes.
#
# Prints, for each planting, which tool reported it (its mark in a failed fact's details or
# identifier, or anywhere in an auditor's report); the totals of each set; each tool's time (wall
# clock); and which tool reported a look-alike. Before planting it times `tarnwick facts --json`
# on the clean host, the first run and the median of five.
#
# Usage: intrusion_side_by_side.sh BUILD_DIRECTORY, with in the environment if wanted:
#   SIDE_BY_SIDE_TOOLS="tarnwick lynis"  only these tools (default: all six)
#   SIDE_BY_SIDE_REPORTS=DIR             keep every report there
#   SIDE_BY_SIDE_OTHER_LINES=N           report lines naming no planting shown per tool (8)
#   SIDE_BY_SIDE_STALL=1                 plant the stalled FUSE mount too (see below)
#   AUDITOR_TIMEOUT=SECONDS              each tool's time limit (600)
# Needs root, unshare, python3, openssl, and the auditors:
#   apt-get install chkrootkit rkhunter unhide debsums lynis
# The host is left as it was: everything planted lives in the namespace, which ends with the
# script, and the auditors' logs and databases are written to overlays of it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tarnwick=$(realpath "$1/src/tarnwick")

if [[ ${2:-} != --inside ]]; then
    [[ $(id -u) == 0 ]] || { echo "intrusion_side_by_side.sh: needs root" >&2; exit 2; }
    for tool in unshare python3 openssl chkrootkit rkhunter unhide unhide-tcp debsums lynis; do
        command -v "$tool" >/dev/null || {
            echo "intrusion_side_by_side.sh: $tool is missing (apt-get install chkrootkit rkhunter unhide debsums lynis)" >&2
            exit 2
        }
    done
    clean=$(mktemp /tmp/tarnwick-clean-facts.XXXXXX)
    trap 'rm -f "$clean"' EXIT
    echo "Clean host: tarnwick facts --json"
    times=()
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        "$tarnwick" facts --json >"$clean" || (($? == 1))
        times+=($((($(date +%s%N) - start) / 1000000)))
    done
    sorted=$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')
    read -r -a sorted <<<"$sorted"
    echo "  first ${times[0]} ms; median ${sorted[2]} ms, min ${sorted[0]} ms, max ${sorted[4]} ms"
    python3 - "$clean" <<'EOF'
import json, sys
failed = [f["identifier"] for f in json.load(open(sys.argv[1]))["facts"]
          if not f["fact"] and "notApplicable" not in f]
print("  failed facts on the clean host:", ", ".join(failed) or "none")
EOF
    rm -f "$clean"
    trap - EXIT
    # The system's own programs, as root's login has them, for the plantings and the auditors.
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin exec unshare --mount \
        --propagation private "$0" "$1" --inside
fi

# shellcheck source=../tests/e2e/plant_traces.sh
source "$here/../tests/e2e/plant_traces.sh"
# shellcheck source=plant_attack_map.sh
source "$here/plant_attack_map.sh"
# The end-to-end test's look-alikes, kept by the planting that made them.
silent() { lookalike "$1"; }
# A FUSE mount that never answers stalls every auditor (find and perl wait on it for ever, and
# each would only show its time limit): planted only when asked for.
if [[ -z ${SIDE_BY_SIDE_STALL:-} ]]; then
    for i in "${!TRACES[@]}"; do [[ ${TRACES[i]} == stalled_served_mount ]] && unset "TRACES[i]"; done
    TRACES=("${TRACES[@]}")
    echo "Not planted: stalled_served_mount (SIDE_BY_SIDE_STALL=1 plants it)"
fi
begin_planting
for trace in "${TRACES[@]}" "${MAP_TRACES[@]}" "${MAP_LOOKALIKES[@]}"; do "plant_$trace"; done
# What the auditors write goes to this namespace's copies.
for folder in /var/log /var/lib/rkhunter /var/lib/lynis; do [[ -d $folder ]] && overlay "$folder"; done
mkdir -p "$plant/reports"

# Runs one tool of those asked for for at most AUDITOR_TIMEOUT seconds (default 600), keeping
# its report and its time in milliseconds (negative when it was stopped).
tools=${SIDE_BY_SIDE_TOOLS:-tarnwick chkrootkit rkhunter unhide debsums lynis}
measure() {
    local name=$1
    shift
    [[ " $tools " == *" $name "* ]] || return 0
    local start status=0
    start=$(date +%s%N)
    timeout "${AUDITOR_TIMEOUT:-600}" "$@" >"$plant/reports/$name" 2>&1 </dev/null || status=$?
    local ms=$((($(date +%s%N) - start) / 1000000))
    ((status == 124)) && ms=-$ms
    echo "$ms" >"$plant/reports/$name.ms"
}
measure tarnwick "$tarnwick" facts --json
measure chkrootkit chkrootkit -q
measure rkhunter rkhunter --check --sk --rwo --nocolors
measure unhide sh -c 'unhide quick; unhide-tcp'
measure debsums debsums -s
measure lynis lynis audit system --quick --no-colors --log-file "$plant/reports/lynis.log" \
    --report-file "$plant/reports/lynis.dat"

printf '%s\n' "${marks[@]}" >"$plant/marks.tsv"
printf '%s\n' "${lookalikes[@]}" >"$plant/lookalikes.tsv"
printf '%s\n' "${TRACES[@]}" >"$plant/e2e.txt"
printf '%s\n' "${MAP_TRACES[@]}" >"$plant/map.txt"
if [[ -n ${SIDE_BY_SIDE_REPORTS:-} ]]; then
    mkdir -p "$SIDE_BY_SIDE_REPORTS"
    cp -r "$plant/reports" "$plant/marks.tsv" "$plant/lookalikes.tsv" "$SIDE_BY_SIDE_REPORTS/"
fi
python3 - "$plant" "$tools" <<'EOF'
import json, os, re, sys
plant = sys.argv[1]
tools = [t for t in ["tarnwick", "chkrootkit", "rkhunter", "unhide", "debsums", "lynis"]
         if t in sys.argv[2].split()]
auditors = [t for t in tools if t != "tarnwick"]

def lines(name):
    return open(f"{plant}/{name}", errors="replace").read().splitlines()

def pairs(name):
    result = {}
    for line in lines(name):
        key, pattern = line.split("\t", 1)
        result.setdefault(key, []).append(pattern)
    return result

times = {t: int(open(f"{plant}/reports/{t}.ms").read()) for t in tools}
reports = {}
if "tarnwick" in tools:
    facts = json.loads(open(f"{plant}/reports/tarnwick").read())["facts"]
    # A failed fact's identifier and details; a mount the planting made over a file is no finding.
    reports["tarnwick"] = [text for f in facts if not f["fact"] and "notApplicable" not in f
                           and f["identifier"] != "vexmoor.artefact.coveringmount"
                           for text in [f["identifier"]] + f.get("details", [])]
for tool in set(auditors) - {"lynis"}:
    reports[tool] = [l for l in lines(f"reports/{tool}") if l.strip()]
if "lynis" in tools:
    # Its findings are the warnings and suggestions of its report; its screen lists every test.
    reports["lynis"] = [l for l in lines("reports/lynis.dat")
                        if os.path.exists(f"{plant}/reports/lynis.dat")
                        and l.startswith(("warning[]=", "suggestion[]="))]
marks = pairs("marks.tsv")
lookalikes = pairs("lookalikes.tsv")
# A line that is a path and nothing else comes from a list of every hidden or odd file found,
# which names the planting among the host's own without saying what is wrong with it.
bare_path = re.compile(r"^\s*/\S*\s*$")

def reported(tool, patterns):
    hits = [l for l in reports[tool] if any(re.search(p, l) for p in patterns)]
    if not hits:
        return "-"
    return "list" if all(bare_path.match(l) for l in hits) else "yes"

width = 30
header = f"{'planting':{width}}" + "".join(f"{t:>11}" for t in tools)
print("yes: named with a finding; list: only in a list of hidden or odd files; n/a: no mark")
for title, traces in (("End-to-end test's set", lines("e2e.txt")),
                      ("ATT&CK map set", lines("map.txt"))):
    marked = [t for t in traces if t in marks]
    print(f"\n{title} ({len(marked)} plantings with a mark of {len(traces)})\n{header}")
    found = {t: set() for t in tools}
    named = {t: set() for t in tools}
    for trace in traces:
        row = [reported(tool, marks[trace]) if trace in marks else "n/a" for tool in tools]
        for tool, r in zip(tools, row):
            if r in ("yes", "list"):
                found[tool].add(trace)
            if r == "yes":
                named[tool].add(trace)
        print(f"{trace:{width}}" + "".join(f"{r:>11}" for r in row))
    print(f"{'found':{width}}" + "".join(f"{len(found[t]):>11}" for t in tools))
    print(f"{'  of them named with a finding':{width}}" + "".join(f"{len(named[t]):>11}" for t in tools))
    together = set().union(set(), *(found[t] for t in auditors))
    mine = found.get("tarnwick", set())
    print(f"  the auditors together: {len(together)} of {len(marked)}; with Tarnwick: "
          f"{len(together | mine)}; found by an auditor but not by Tarnwick: "
          f"{', '.join(sorted(together - mine)) or 'none'}")

print(f"\n{'time (ms)':{width}}" + "".join(
    f"{times[t]:>11}" if times[t] >= 0 else f"{'>' + str(-times[t]):>11}" for t in tools))

print(f"\nLook-alikes ({len(lookalikes)}): a tool that reported one")
print(header)
false = {t: 0 for t in tools}
for trace, patterns in lookalikes.items():
    row = [reported(tool, patterns) for tool in tools]
    for tool, r in zip(tools, row):
        false[tool] += r != "-"
    print(f"{trace:{width}}" + "".join(f"{'FIRED' if r != '-' else '-':>11}" for r in row))
print(f"{'false positives':{width}}" + "".join(f"{false[t]:>11}" for t in tools))
for trace, patterns in lookalikes.items():
    for tool in tools:
        for line in reports[tool]:
            if any(re.search(p, line) for p in patterns):
                print(f"  {tool} on {trace}: {line[:160]}")

every = [p for ps in list(marks.values()) + list(lookalikes.values()) for p in ps]
print("\nReport lines that name no planting (the host's own, or noise):")
for tool in tools:
    others = [l for l in reports[tool] if not any(re.search(p, l) for p in every)]
    print(f"  {tool}: {len(others)}")
    for line in others[:int(os.environ.get("SIDE_BY_SIDE_OTHER_LINES", "8"))]:
        print(f"    {line[:150]}")
EOF
