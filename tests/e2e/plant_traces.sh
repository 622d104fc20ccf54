# The intrusion traces that the planted-compromise test and bench/intrusion_side_by_side.sh plant,
# sourced by both inside a private mount namespace; begin_planting mounts the tmpfs at $plant that
# holds every planted file.
#
# Each trace is a function plant_NAME that plants it and calls `expect FACT EVIDENCE` for what
# Tarnwick must find: FACT is a fact identifier that must fail, EVIDENCE an extended regular
# expression that one of its details lines must match (empty: the fact's failure is the evidence).
# `mark` names a text by which any auditor's report shows it found the trace. A new trace is one
# more function and its name in TRACES.
source "$(dirname "${BASH_SOURCE[0]}")/plant_hostile_traces.sh"
TRACES=(deleted_executable memory_only_executable ld_preload modified_packaged_program
    kit_files preload_file backdoor_port root_account scratch_program set_id_program persistence
    disguised_process traced_process modified_library vanished_plugin posing_program
    mounted_over_process packet_capture socket_shell "${HOSTILE_TRACES[@]}")
source "$(dirname "${BASH_SOURCE[0]}")/plant_startup_doors.sh"
source "$(dirname "${BASH_SOURCE[0]}")/plant_packaged_code.sh"
source "$(dirname "${BASH_SOURCE[0]}")/plant_coverage_principles.sh"
# The coverage traces start their programs before a hostile trace stalls perl's modules.
TRACES=("${PACKAGED_CODE_TRACES_FIRST[@]}" "${COVERAGE_TRACES[@]}" "${TRACES[@]}"
    "${PACKAGED_CODE_TRACES_LAST[@]}")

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
    # A process stopped by its tracer ends only once continued. Either signal may find a planted
    # process already gone (ended, or reaped between the two): neither may fail the script, and
    # a pid that is gone must not keep the others from their CONT.
    if ((${#pids[@]})); then
        kill "${pids[@]}" 2>/dev/null || true
        kill -CONT "${pids[@]}" 2>/dev/null || true
    fi
    wait 2>/dev/null || true
    # The mounts over the host's folders use the tmpfs: they go first, the newest first.
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" 2>/dev/null || true; done
    umount "$plant" 2>/dev/null || true
    rmdir "$plant" 2>/dev/null || true
}

expectations=()
expect() { expectations+=("$1"$'\t'"$2"); }
# A path as an extended regular expression that matches it alone.
pattern() { sed 's/[]*^$+?(){}|.[]/\\&/g' <<<"$1"; }
# A mount the planting makes over a place Tarnwick reads (docs/linux-mapping.md, "A mount over
# what Tarnwick reads is evidence") is itself what an intruder's would be.
read_places='^/(etc|proc|s?bin|lib(32|64|x32)?|usr/(s?bin|lib(32|64|x32)?|libexec|local/(s?bin|lib))|var/spool/cron|var/lib/dpkg|root)(/|$)'
covered() {
    [[ $1 =~ $read_places ]] || return 0
    expect vexmoor.artefact.coveringmount "covers $(pattern "$1")(,|$)"
}
# A look-alike: no details line of any fact may match the pattern.
silences=()
silent() { silences+=("$1"); }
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

# A folder of the host made writable in this namespace only (once).
# /etc/sudoers.d, under the overlay of /etc and read by sudoers, for a trace's sudo rules.
sudoers_folder() {
    overlay /etc
    mkdir -p /etc/sudoers.d
    grep -q '^@includedir /etc/sudoers.d' /etc/sudoers 2>/dev/null ||
        echo '@includedir /etc/sudoers.d' >>/etc/sudoers
}

overlay() {
    local folder=$1 name
    [[ " ${mounts[*]} " == *" $folder "* ]] && return 0
    name=$(echo "$folder" | tr / _)
    mkdir -p "$plant/upper$name" "$plant/work$name"
    mount -t overlay overlay -o "lowerdir=$folder,upperdir=$plant/upper$name,workdir=$plant/work$name" \
        "$folder"
    mounts+=("$folder")
    covered "$folder"
}

plant_deleted_executable() {
    cp /usr/bin/sleep "$plant/updater"
    "$plant/updater" 1000 &
    started $!
    runs $! "$plant/updater"
    rm "$plant/updater"
    mark 'updater'
    expect vexmoor.artefact.nonappledaemon "pid $! runs deleted executable $plant/updater$"
    expect vexmoor.artefact.scratchprogram "Program in /tmp/: pid $! runs $plant/updater \(deleted\)$"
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
    expect vexmoor.artefact.disguisedthread \
        "pid $! calls itself \[kworker/0:1\] and runs /memfd:kworker \(deleted\)"
}

plant_ld_preload() {
    cp /usr/lib/x86_64-linux-gnu/libutil.so.1 "$plant/libinject.so" 2>/dev/null ||
        cp "$(ldd /usr/bin/tail | awk '/libc\.so/ {print $3}')" "$plant/libinject.so"
    LD_PRELOAD="$plant/libinject.so" tail -f /dev/null &
    started $!
    runs $! /usr/bin/tail
    mark 'libinject|LD_PRELOAD'
    expect vexmoor.artefact.injected "Injected library: $plant/libinject.so \(LD_PRELOAD of pid $!\)"
    expect vexmoor.artefact.strangelibrary "Code in /tmp/: $plant/libinject\.so, mapped by pid $! "
}

plant_modified_packaged_program() {
    cp /usr/bin/sleep "$plant/sleep"
    printf 'x' >>"$plant/sleep"
    local expected found
    expected=$(awk '$2 ~ /bin\/sleep$/ {print $1}' /var/lib/dpkg/info/coreutils.md5sums)
    found=$(md5sum "$plant/sleep" | cut -d' ' -f1)
    mount --bind "$plant/sleep" /usr/bin/sleep
    mounts+=(/usr/bin/sleep)
    covered /usr/bin/sleep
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
    expect vexmoor.artefact.strangelibrary "Code in /tmp/: $plant/libhide\.so, mapped by "
}


# Waits up to five seconds for a process to hold a socket on a port.
listens() {
    for _ in $(seq 50); do
        [[ $(ls -l "/proc/$1/fd" 2>/dev/null) == *socket* ]] && return 0
        sleep 0.1
    done
    echo "FAIL: pid $1 never listened (${FUNCNAME[1]})" >&2
    exit 1
}

plant_backdoor_port() {
    # On the loopback address only: nothing outside the host can reach it.
    python3 -c '
import socket, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 31337))
s.listen()
time.sleep(1000)
' &
    started $!
    listens $!
    mark '31337'
    expect vexmoor.artefact.backdoorport \
        "Backdoor port: TCP 31337 \(historic backdoor port\) open on 127\.0\.0\.1, held by pid $! "
}

plant_root_account() {
    overlay /etc
    echo 'toor:x:0:0::/root:/bin/sh' >>/etc/passwd
    echo 'toor::19000:0:99999:7:::' >>/etc/shadow
    mark 'toor'
    expect vexmoor.artefact.rootaccount "Extra root account: toor has user id 0"
    expect vexmoor.artefact.rootaccount "Open account: toor has an empty password field"
}

# /dev/shm of this namespace only.
shared_memory() {
    [[ " ${mounts[*]} " == *" /dev/shm "* ]] && return 0
    mount -t tmpfs tarnwick-shm /dev/shm
    mounts+=(/dev/shm)
}

plant_scratch_program() {
    shared_memory
    mkdir -p /dev/shm/.x
    cp /usr/bin/tail /dev/shm/.x/kdevtmpfsi
    /dev/shm/.x/kdevtmpfsi -f /dev/null &
    started $!
    runs $! /dev/shm/.x/kdevtmpfsi
    mark 'kdevtmpfsi'
    expect vexmoor.artefact.scratchprogram "Program in /dev/shm/: pid $! runs /dev/shm/.x/kdevtmpfsi$"
}

plant_set_id_program() {
    cp /bin/dash "$plant/rootsh"
    chmod 4755 "$plant/rootsh"
    overlay /usr/local/bin
    cp /bin/dash /usr/local/bin/rootsh
    chmod 4755 /usr/local/bin/rootsh
    mark 'rootsh'
    expect vexmoor.artefact.setidprogram \
        "Set-user-id program in a folder everyone may write to: $plant/rootsh \(owner 0\)"
    expect vexmoor.artefact.setidprogram \
        "Set-user-id program owned by root that no package installed: /usr/local/bin/rootsh"
}

plant_persistence() {
    overlay /etc
    shared_memory
    echo "* * * * * root $plant/.x/run >/dev/null 2>&1" >/etc/cron.d/updater
    mkdir -p /etc/systemd/system
    printf '[Unit]\nDescription=Agent\n[Service]\nExecStart=/usr/local/sbin/agent --daemon\n' \
        >/etc/systemd/system/agent.service
    printf '#!/bin/sh -e\n/bin/sh -c "/dev/shm/.x/kdevtmpfsi -f /dev/null" &\nexit 0\n' >/etc/rc.local
    mark 'cron\.d/updater|agent\.service|rc\.local'
    expect vexmoor.artefact.persistence \
        "Start-up entry /etc/cron.d/updater line 1 starts $plant/\.x/run \(in /tmp/\)"
    expect vexmoor.artefact.persistence \
        "Start-up entry /etc/systemd/system/agent.service line 4 starts /usr/local/sbin/agent, which is on no disk"
    expect vexmoor.artefact.persistence \
        "Start-up entry /etc/rc.local line 2 starts /dev/shm/\.x/kdevtmpfsi \(in /dev/shm/\)"
}

plant_disguised_process() {
    bash -c 'exec -a "[kswapd0]" /usr/bin/tail -f /dev/null' &
    started $!
    runs $! /usr/bin/tail
    mark 'kswapd0'
    expect vexmoor.artefact.disguisedthread "pid $! calls itself \[kswapd0\] and runs /usr/bin/tail"
}

plant_traced_process() {
    tail -f /dev/null &
    local traced=$!
    started $traced
    runs $traced /usr/bin/tail
    # A tracer that is no debugger, as a credential thief attaches to a daemon.
    python3 -c '
import ctypes, sys, time
libc = ctypes.CDLL(None, use_errno=True)
if libc.ptrace(16, int(sys.argv[1]), None, None) != 0:
    sys.exit("ptrace: errno %d" % ctypes.get_errno())
time.sleep(1000)
' "$traced" &
    started $!
    local tracer=$!
    for _ in $(seq 50); do
        [[ $(awk '/^TracerPid/ {print $2}' "/proc/$traced/status") == "$tracer" ]] && break
        sleep 0.1
    done
    # A developer's own debugger session on a program of theirs is no trace.
    if command -v strace >/dev/null; then
        tail -f /dev/null &
        started $!
        strace -p $! -o /dev/null 2>/dev/null &
        started $!
    fi
    mark 'Traced process'
    expect vexmoor.artefact.tracedprocess \
        "Traced process: pid $traced \(/usr/bin/tail, user 0\) is traced by pid $tracer \([^,]*python3[^,]*, user 0\)"
}

source "$(dirname "${BASH_SOURCE[0]}")/plant_running_code.sh"
