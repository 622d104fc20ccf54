#!/usr/bin/env bash
# Plants what an intruder leaves on a running host, in a private mount namespace, and checks that
# `tarnwick facts --json` names each trace with its evidence and that no other fact fails. The
# host is left as it was: every file lives on a tmpfs or an overlay of this namespace, which ends
# with the script, and every planted process is ended.
#
# Usage: planted_compromise_e2e.sh TARNWICK_BINARY
# Needs root, unshare (util-linux) and python3; exits 77 (skipped) without them.
#
# Each trace is a function plant_NAME that plants it and calls `expect FACT EVIDENCE` for what
# must be found: FACT is a fact identifier that must fail, EVIDENCE an extended regular
# expression that one of its details lines must match. A new trace is one more function and its
# name in TRACES.
set -euo pipefail
binary=$(realpath "$1")
TRACES=(deleted_executable memory_only_executable ld_preload modified_packaged_program
    kit_files preload_file)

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
    status=0
    unshare --mount --propagation private "$0" "$binary" --inside || status=$?
    # The namespace is gone: nothing planted may remain on the host.
    [[ ! -e /etc/ld.so.preload ]] || { echo "FAIL: /etc/ld.so.preload left on the host"; exit 1; }
    [[ $(md5sum /usr/bin/sleep) == "$sleep_digest" ]] ||
        { echo "FAIL: /usr/bin/sleep changed on the host"; exit 1; }
    exit "$status"
fi

plant=$(mktemp -d /tmp/tarnwick-plant.XXXXXX)
pids=()
cleanup() {
    ((${#pids[@]})) && kill "${pids[@]}" 2>/dev/null
    wait 2>/dev/null || true
    umount -R "$plant" 2>/dev/null || true
    rmdir "$plant" 2>/dev/null || true
}
trap cleanup EXIT
mount -t tmpfs tarnwick-plant "$plant"

expectations=()
expect() { expectations+=("$1"$'\t'"$2"); }
started() { pids+=("$1"); }
# Waits up to five seconds for a process to run an executable whose path matches the pattern.
runs() {
    for _ in $(seq 50); do
        [[ $(readlink "/proc/$1/exe" 2>/dev/null) == $2 ]] && return 0
        sleep 0.1
    done
    echo "FAIL: pid $1 never ran $2" >&2
    exit 1
}

# A folder of the host made writable in this namespace only.
overlay() {
    local folder=$1 name
    name=$(echo "$folder" | tr / _)
    mkdir -p "$plant/upper$name" "$plant/work$name"
    mount -t overlay overlay -o "lowerdir=$folder,upperdir=$plant/upper$name,workdir=$plant/work$name" \
        "$folder"
}

plant_deleted_executable() {
    cp /usr/bin/sleep "$plant/updater"
    "$plant/updater" 1000 &
    started $!
    runs $! "$plant/updater"
    rm "$plant/updater"
    expect vexmoor.artefact.nonappledaemon "pid $! runs deleted executable $plant/updater$"
}

plant_memory_only_executable() {
    # The interpreter itself, not a wrapper script that starts it.
    "$(python3 -c 'import sys; print(sys.executable)')" -c '
import os
fd = os.memfd_create("kworker")
with open("/usr/bin/sleep", "rb") as program:
    os.write(fd, program.read())
os.execve(fd, ["[kworker/0:1]", "1000"], {})
' &
    started $!
    runs $! "/memfd:kworker*"
    expect vexmoor.artefact.nonappledaemon "pid $! runs memory-only executable memfd:kworker$"
}

plant_ld_preload() {
    cp /usr/lib/x86_64-linux-gnu/libutil.so.1 "$plant/libinject.so" 2>/dev/null ||
        cp "$(ldd /usr/bin/tail | awk '/libc\.so/ {print $3}')" "$plant/libinject.so"
    LD_PRELOAD="$plant/libinject.so" tail -f /dev/null &
    started $!
    runs $! /usr/bin/tail
    expect vexmoor.artefact.injected "Injected library: $plant/libinject.so \(LD_PRELOAD of pid $!\)"
}

plant_modified_packaged_program() {
    cp /usr/bin/sleep "$plant/sleep"
    printf 'x' >>"$plant/sleep"
    local expected found
    expected=$(awk '$2 ~ /bin\/sleep$/ {print $1}' /var/lib/dpkg/info/coreutils.md5sums)
    found=$(md5sum "$plant/sleep" | cut -d' ' -f1)
    mount --bind "$plant/sleep" /usr/bin/sleep
    /usr/bin/sleep 1000 &
    started $!
    runs $! /usr/bin/sleep
    expect vexmoor.artefact.ldidsigned \
        "Fake signed: /usr/bin/sleep, package coreutils, MD5 expected $expected, found $found, pid $!"
}

plant_kit_files() {
    overlay /usr/lib
    touch /usr/lib/.bkit-
    expect vexmoor.artefact.fileDoesNotExists./usr/lib/.bkit- ""
}

plant_preload_file() {
    overlay /etc
    cp /usr/lib/x86_64-linux-gnu/libutil.so.1 "$plant/libhide.so" 2>/dev/null ||
        cp "$plant/libinject.so" "$plant/libhide.so"
    echo "$plant/libhide.so" >/etc/ld.so.preload
    expect vexmoor.artefact.fileDoesNotExists./etc/ld.so.preload ""
    expect vexmoor.artefact.injected "Injected library: $plant/libhide.so \(listed in /etc/ld.so.preload\)"
}

for trace in "${TRACES[@]}"; do "plant_$trace"; done

"$binary" facts --json >"$plant/facts.json"
verdict=$("$binary" show overview | awk '/Jailbreak  / {sub(/^ *Jailbreak +/, ""); sub(/ +>$/, ""); print}')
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
