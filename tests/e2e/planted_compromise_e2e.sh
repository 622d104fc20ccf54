#!/usr/bin/env bash
# Plants what an intruder leaves on a running host, in a private mount namespace, and checks that
# `tarnwick facts --json` names each trace with its evidence and that no other fact fails. The
# host is left as it was: every file lives on a tmpfs or an overlay of this namespace, which ends
# with the script, and every planted process is ended.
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
    unshare --mount --propagation private true 2>/dev/null ||
        skip "cannot create a private mount namespace here"
    sleep_digest=$(md5sum /usr/bin/sleep)
    accounts_digest=$(md5sum /etc/passwd /etc/shadow)
    status=0
    unshare --mount --propagation private "$0" "$binary" --inside || status=$?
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

source "$(dirname "$0")/plant_traces.sh"
begin_planting

for trace in "${TRACES[@]}"; do "plant_$trace"; done

# Without the host's digest cache: the overlays give every file another identity.
"$binary" facts --json --no-cache >"$plant/facts.json"
verdict=$("$binary" show overview --no-cache | awk '/Jailbreak  / {sub(/^ *Jailbreak +/, ""); sub(/ +>$/, ""); print}')
printf '%s\n' "${expectations[@]}" >"$plant/expected.tsv"

python3 - "$plant/facts.json" "$plant/expected.tsv" "$verdict" <<'EOF'
import json, re, sys
facts = {f["identifier"]: f for f in json.load(open(sys.argv[1]))}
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
if sys.argv[3] != "Bobkit":
    problems.append(f"the jailbreak verdict is {sys.argv[3]!r}, not the planted kit's 'Bobkit'")
for problem in problems:
    print("FAIL:", problem)
if problems:
    sys.exit(1)
print(f"planted_compromise_e2e: {len(expected)} facts failed with their evidence, nothing else")
EOF
