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
#   SIDE_BY_SIDE_REPORTS=DIR             keep every report there (bench/intrusion_table.py
#                                        prints the table again from it)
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
# A planting that reads the first line of a listing (grep -m1) ends its writer early; with
# pipefail that writer's SIGPIPE would end the whole run at random.
set +o pipefail
for trace in "${TRACES[@]}" "${MAP_TRACES[@]}" "${MAP_LOOKALIKES[@]}"; do "plant_$trace"; done
set -o pipefail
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
printf '%s\n' "${techniques[@]}" >"$plant/techniques.tsv"
printf '%s\n' "${TRACES[@]}" >"$plant/e2e.txt"
printf '%s\n' "${MAP_TRACES[@]}" >"$plant/map.txt"
echo "$plant" >"$plant/folder.txt"
if [[ -n ${SIDE_BY_SIDE_REPORTS:-} ]]; then
    mkdir -p "$SIDE_BY_SIDE_REPORTS"
    cp -r "$plant/reports" "$plant"/*.tsv "$plant"/*.txt "$SIDE_BY_SIDE_REPORTS/"
fi
python3 "$here/intrusion_table.py" "$plant" "$tools" "$here/../resources/LinuxCoverage.plist"
