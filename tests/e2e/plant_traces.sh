# The intrusion traces that the planted-compromise test and bench/intrusion_side_by_side.sh plant,
# sourced by both inside a private mount namespace; begin_planting mounts the tmpfs at $plant that
# holds every planted file.
#
# Each trace is a function plant_NAME that plants it and calls `expect FACT EVIDENCE` for what
# Tarnwick must find: FACT is a fact identifier that must fail, EVIDENCE an extended regular
# expression that one of its details lines must match (empty: the fact's failure is the evidence).
# `mark` names a text by which any auditor's report shows it found the trace. A new trace is one
# more function and its name in TRACES.
TRACES=(deleted_executable memory_only_executable ld_preload modified_packaged_program
    kit_files preload_file)

# A tmpfs for the planted files; when the script ends (or is stopped), every planted process is
# ended and the tmpfs and the overlays below it are unmounted.
begin_planting() {
    plant=$(mktemp -d /tmp/tarnwick-plant.XXXXXX)
    pids=()
    mounts=()
    trap end_planting EXIT
    trap 'exit 1' INT TERM
    mount -t tmpfs tarnwick-plant "$plant"
}
end_planting() {
    ((${#pids[@]})) && kill "${pids[@]}" 2>/dev/null
    wait 2>/dev/null || true
    # The mounts over the host's folders use the tmpfs: they go first, the newest first.
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" 2>/dev/null || true; done
    umount "$plant" 2>/dev/null || true
    rmdir "$plant" 2>/dev/null || true
}

expectations=()
expect() { expectations+=("$1"$'\t'"$2"); }
marks=()
mark() { marks+=("$trace"$'\t'"$1"); }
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
    mounts+=("$folder")
}

plant_deleted_executable() {
    cp /usr/bin/sleep "$plant/updater"
    "$plant/updater" 1000 &
    started $!
    runs $! "$plant/updater"
    rm "$plant/updater"
    mark 'updater'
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
    mark 'memfd|kworker/0:1'
    expect vexmoor.artefact.nonappledaemon "pid $! runs memory-only executable memfd:kworker$"
}

plant_ld_preload() {
    cp /usr/lib/x86_64-linux-gnu/libutil.so.1 "$plant/libinject.so" 2>/dev/null ||
        cp "$(ldd /usr/bin/tail | awk '/libc\.so/ {print $3}')" "$plant/libinject.so"
    LD_PRELOAD="$plant/libinject.so" tail -f /dev/null &
    started $!
    runs $! /usr/bin/tail
    mark 'libinject|LD_PRELOAD'
    expect vexmoor.artefact.injected "Injected library: $plant/libinject.so \(LD_PRELOAD of pid $!\)"
}

plant_modified_packaged_program() {
    cp /usr/bin/sleep "$plant/sleep"
    printf 'x' >>"$plant/sleep"
    local expected found
    expected=$(awk '$2 ~ /bin\/sleep$/ {print $1}' /var/lib/dpkg/info/coreutils.md5sums)
    found=$(md5sum "$plant/sleep" | cut -d' ' -f1)
    mount --bind "$plant/sleep" /usr/bin/sleep
    mounts+=(/usr/bin/sleep)
    /usr/bin/sleep 1000 &
    started $!
    runs $! /usr/bin/sleep
    mark '/usr/bin/sleep|bin/sleep'
    expect vexmoor.artefact.ldidsigned \
        "Fake signed: /usr/bin/sleep, package coreutils, MD5 expected $expected, found $found, pid $!"
}

plant_kit_files() {
    overlay /usr/lib
    touch /usr/lib/.bkit-
    mark 'bkit|Bobkit'
    expect vexmoor.artefact.fileDoesNotExists./usr/lib/.bkit- ""
}

plant_preload_file() {
    overlay /etc
    cp /usr/lib/x86_64-linux-gnu/libutil.so.1 "$plant/libhide.so" 2>/dev/null ||
        cp "$plant/libinject.so" "$plant/libhide.so"
    echo "$plant/libhide.so" >/etc/ld.so.preload
    mark 'ld\.so\.preload|libhide'
    expect vexmoor.artefact.fileDoesNotExists./etc/ld.so.preload ""
    expect vexmoor.artefact.injected "Injected library: $plant/libhide.so \(listed in /etc/ld.so.preload\)"
}

