#!/usr/bin/env bash
# Plants what an intruder leaves on a running host, in private mount and network namespaces, and
# checks that `tarnwick facts --json` names each trace with its evidence and that no other fact
# fails, and that `tarnwick diff` of recordings before and after planting names each trace and
# nothing else. The host is left as it was: every file lives on a tmpfs or an overlay of this
# namespace, which ends with the script, and every planted process is ended.
#
# Usage: planted_compromise_e2e.sh TARNWICK_BINARY
# Needs root, unshare (util-linux) and python3; exits 77 (skipped) without them.
# The traces are those of plant_traces.sh.
set -euo pipefail
binary=$(realpath "$1")
# The planted /etc/ld.so.preload loads its library into every program started meanwhile, this
# one included; a sanitizer build must accept not being first in line.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

skip() {
    echo "planted_compromise_e2e: skipped: $*"
    exit 77
}

if [[ ${2:-} != --inside ]]; then
    [[ $(id -u) == 0 ]] || skip "needs root to mount in a private namespace"
    command -v unshare >/dev/null || skip "needs unshare (util-linux)"
    command -v python3 >/dev/null || skip "needs python3"
    grep -qw overlay /proc/filesystems || skip "needs overlay file systems"
    unshare --mount --net --pid --fork --mount-proc --propagation private true 2>/dev/null ||
        skip "cannot create private mount, network and PID namespaces here"
    command -v ip >/dev/null || skip "needs ip (iproute2)"
    sleep_digest=$(md5sum /usr/bin/sleep)
    accounts_digest=$(md5sum /etc/passwd /etc/shadow)
    status=0
    unshare --mount --net --pid --fork --mount-proc --propagation private "$0" "$binary" --inside || status=$?
    # The namespace is gone: nothing planted may remain on the host.
    [[ ! -e /etc/ld.so.preload ]] || { echo "FAIL: /etc/ld.so.preload left on the host"; exit 1; }
    [[ $(md5sum /usr/bin/sleep) == "$sleep_digest" ]] ||
        { echo "FAIL: /usr/bin/sleep changed on the host"; exit 1; }
    [[ $(md5sum /etc/passwd /etc/shadow) == "$accounts_digest" ]] ||
        { echo "FAIL: the host's accounts changed"; exit 1; }
    [[ ! -e /usr/local/bin/rootsh && ! -e /dev/shm/.x ]] ||
        { echo "FAIL: a planted program was left on the host"; exit 1; }
    exit "$status"
fi

# The namespaces are the test's own: no port the host uses meanwhile is in the way of a planted
# one, and no program another test plants meanwhile is seen here.
ip link set lo up
source "$(dirname "$0")/plant_traces.sh"
begin_planting

"$binary" snapshot --samples 1 -o "$plant/before.plist" 2>/dev/null
for trace in "${TRACES[@]}"; do "plant_$trace"; done
"$binary" snapshot --samples 1 -o "$plant/after.plist" 2>/dev/null

# Without the host's digest cache: the overlays give every file another identity.
"$binary" facts --json --no-cache >"$plant/facts.json" || (($? == 1))  # 1: a verdict found something
verdict=$("$binary" show overview --no-cache | awk '/Jailbreak  / {sub(/^ *Jailbreak +/, ""); sub(/ +>$/, ""); print}')
printf '%s\n' "${expectations[@]}" >"$plant/expected.tsv"
printf '%s\n' "${silences[@]}" >"$plant/silent.txt"

python3 - "$plant/facts.json" "$plant/expected.tsv" "$verdict" "$plant/silent.txt" <<'EOF'
import json, re, sys
facts = {f["identifier"]: f for f in json.load(open(sys.argv[1]))["facts"]}
expected = {}
for line in open(sys.argv[2]).read().splitlines():
    identifier, evidence = line.split("\t")
    expected.setdefault(identifier, []).append(evidence)
problems = []
failed = {i for i, f in facts.items() if not f["fact"] and "notApplicable" not in f}
for identifier in sorted(failed - expected.keys()):
    problems.append(f"{identifier} failed but nothing planted it: {facts[identifier].get('details')}")
for identifier, evidences in sorted(expected.items()):
    if identifier not in failed:
        problems.append(f"{identifier} did not fail")
        continue
    details = facts[identifier].get("details", [])
    for evidence in evidences:
        if evidence and not any(re.search(evidence, d) for d in details):
            problems.append(f"{identifier}: no details line matches {evidence!r} in {details}")
for pattern in filter(None, open(sys.argv[4]).read().splitlines()):
    for identifier, fact in facts.items():
        for line in fact.get("details", []):
            if re.search(pattern, line):
                problems.append(f"{identifier} names a look-alike ({pattern!r}): {line}")
if sys.argv[3] != "Bobkit":
    problems.append(f"the jailbreak verdict is {sys.argv[3]!r}, not the planted kit's 'Bobkit'")
for problem in problems:
    print("FAIL:", problem)
if problems:
    sys.exit(1)
print(f"planted_compromise_e2e: {len(expected)} facts failed with their evidence, nothing else")
EOF

# What changed: the two recordings, and the live host against the second one.
status=0
"$binary" diff "$plant/before.plist" "$plant/after.plist" --json >"$plant/diff.json" || status=$?
[[ $status == 1 ]] || { echo "FAIL: diff of the recordings exited $status, not 1"; exit 1; }
status=0
"$binary" diff "$plant/after.plist" --json >"$plant/same.json" || status=$?
[[ $status == 0 || $status == 1 ]] || { echo "FAIL: diff with the live host exited $status"; exit 1; }
printf '%s\n' "${marks[@]}" >"$plant/marks.tsv"
# The processes this test runs: a program or socket held only by others is the host's own
# activity meanwhile (a build, a login), which no planted trace explains.
ours=$(ps -e -o pid=,ppid= | awk -v top=$$ -v started="${pids[*]}" '
    { parent[$1] = $2 }
    END {
        split(started, s, " ")
        for (i in s) mine[s[i]] = 1
        for (p in parent) {
            q = p
            while (q > 0 && !(q in mine) && q != top) q = parent[q]
            if (q > 0) print p
        }
    }')
python3 - "$plant/diff.json" "$plant/same.json" "$plant/expected.tsv" "$plant/marks.tsv" "$ours" <<'EOF'
import json, re, sys
changes = json.load(open(sys.argv[1]))["changes"]
same = json.load(open(sys.argv[2]))["changes"]
expected = {line.split("\t")[0] for line in open(sys.argv[3]).read().splitlines()}
marks = [line.split("\t", 1) for line in open(sys.argv[4]).read().splitlines()]
ours = set(sys.argv[5].split())
problems, foreign = [], 0

def text(change):
    fields = " ".join(f"{f.get('old', '')} {f.get('new', '')}" for f in change["fields"])
    return f"{change['key']} {fields} {' '.join(change['notes'])}"

def holders(change):
    return set(re.findall(r"\bpid (\d+)\b", " ".join(change["notes"])))

def host_activity(change):
    return change["kind"] in ("programs", "sockets") and holders(change) and not holders(change) & ours

# A planted fact may have failed before already (the host had such a trace); none may flip else.
flipped = {c["key"] for c in changes if c["kind"] == "facts"}
if not flipped <= expected or not flipped:
    problems.append(f"facts flipped {sorted(flipped)}, planted {sorted(expected)}")
found = set()
# A trace is named by a change of its own concept, or by the evidence of a fact it flipped; a
# file that one trace planted explains every change of that file (a module list's other lines).
def named_by(change):
    return [trace for trace, mark in marks if re.search(mark, text(change))]
planted_files = set()
for change in changes:
    named = named_by(change)
    found.update(named)
    if named and change["kind"] != "facts":
        planted_files.add(change["key"].split(":")[0])
for change in changes:
    if change["kind"] == "facts" and change["key"] in expected:
        continue
    if named_by(change) or change["key"].split(":")[0] in planted_files:
        continue
    if change["kind"] in ("programs", "sockets") and holders(change) & ours:
        continue
    if host_activity(change):
        foreign += 1
        continue
    problems.append(f"a change no trace explains: {change}")
for trace, mark in marks:
    if trace not in found:
        problems.append(f"the diff does not name the trace {trace} ({mark})")
# Between the recording and the live reading only the host moves: a program or socket that a
# process not planted here holds (a short-lived one running the same path) is its activity.
for change in same:
    if change["kind"] in ("programs", "sockets") and holders(change) - ours:
        foreign += 1
    else:
        problems.append(f"the live host differs from its fresh recording: {change}")
for problem in problems:
    print("FAIL:", problem)
if problems:
    sys.exit(1)
print(f"planted_compromise_e2e: the diff names {len(marks)} traces and nothing else"
      f" ({foreign} changes were other processes of the host)")
EOF
