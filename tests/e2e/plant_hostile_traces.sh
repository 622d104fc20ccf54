# Traces planted by someone who knows how Tarnwick reads the host and tries to stall it, blind it
# or write to its reader's terminal; sourced by plant_traces.sh, planted like the others.
HOSTILE_TRACES=(startup_fifo oversize_crontab decoyed_cron_folder hidden_proc_folder
    zero_spelled_root control_named_program stalled_served_mount linked_keys included_sudoers included_sshd_config keys_file_elsewhere keys_command pam_outside_its_folders quiet_sudo)

plant_startup_fifo() {
    overlay /etc
    # Opened without O_NONBLOCK, this waits for a writer forever.
    mkfifo /etc/cron.d/pipe
    mark 'cron\.d/pipe'
    expect vexmoor.artefact.persistence "not examined: not a regular file, /etc/cron\.d/pipe$"
}

plant_oversize_crontab() {
    overlay /etc
    # One 2 MiB comment line, then the entry: a reader that stops at 1 MiB never sees it.
    { head -c $((2 << 20)) /dev/zero | tr '\0' '#'; echo
      echo "* * * * * root /dev/shm/.x/crond-helper"; } >>/etc/crontab
    mark 'crontab'
    expect vexmoor.artefact.persistence "not examined: larger than 1 MiB, /etc/crontab$"
}

plant_decoyed_cron_folder() {
    overlay /etc
    shared_memory
    # More files than the old 20,000-entry cap, the implant written last.
    python3 -c '
import os
for i in range(25000):
    with open(f"/etc/cron.d/decoy{i:05d}", "w") as f:
        f.write("# nothing to run\n")
'
    echo "* * * * * root /dev/shm/.x/zzimplant" >/etc/cron.d/zzzimplant
    mark 'zzzimplant'
    expect vexmoor.artefact.persistence \
        "Start-up entry /etc/cron\.d/zzzimplant line 1 starts /dev/shm/\.x/zzimplant \(in /dev/shm/\)"
}

plant_hidden_proc_folder() {
    tail -f /dev/null &
    started $!
    runs $! /usr/bin/tail
    # The process stays listed in /proc, but nothing of it can be read there.
    mount -t tmpfs tarnwick-hide "/proc/$!"
    mounts+=("/proc/$!")
    mark "hidden|$!"
    expect vexmoor.artefact.hiddenprocess "pid $!"
}

plant_zero_spelled_root() {
    overlay /etc
    # The C library reads "00" as 0: this is root to login, su and getent.
    echo 'zero:x:00:0::/root:/bin/sh' >>/etc/passwd
    echo 'zero:!:19000:0:99999:7:::' >>/etc/shadow
    [[ $(getent passwd zero | cut -d: -f3) == 0 ]] || { echo "FAIL: getent reads 00 otherwise" >&2; exit 1; }
    mark 'zero'
    expect vexmoor.artefact.rootaccount "Extra root account: zero has user id 0"
}

# A program whose name sets the terminal's title, writes its clipboard and forges a line.
control_name=$'\e]2;tarnwick-owned\a\e]52;c;b3duZWQ=\a\r\nkworker'
plant_control_named_program() {
    cp /usr/bin/sleep "$plant/$control_name"
    "$plant/$control_name" 1000 &
    started $!
    runs $! "$plant/*kworker"
    mark 'tarnwick-owned'
    expect vexmoor.artefact.scratchprogram "Program in /tmp/: pid $! runs $plant/[^/]*kworker$"
}

# A FUSE file system whose server never answers, not even the kernel's first request, mounted
# on the folder given: every lookup below it waits, in a sleep that only the end of the server (or
# SIGKILL) ends. A reader that looks there before it checks the mount table never returns.
stalled_fuse() {
    local folder=$1 out="$plant/stall$(echo "$1" | tr / _).out"
    python3 -c '
import ctypes, os, sys, time
fd = os.open("/dev/fuse", os.O_RDWR)
options = f"fd={fd},rootmode=40000,user_id=0,group_id=0".encode()
if ctypes.CDLL(None, use_errno=True).mount(b"tarnwick-stall", sys.argv[1].encode(), b"fuse", 0, options):
    sys.exit("mount: " + os.strerror(ctypes.get_errno()))
print("mounted", flush=True)
time.sleep(100000)
' "$folder" >"$out" &
    started $!
    for _ in $(seq 50); do
        grep -q mounted "$out" && break
        sleep 0.1
    done
    grep -q mounted "$out" || { echo "FAIL: no stalled FUSE on $folder" >&2; exit 1; }
    mounts+=("$folder")
}

# Ways onto such a mount: mounted over a packaged folder itself, a packaged folder replaced by a
# link into the mount, and a start-up entry that is a link to a link into it; no comparison of
# paths, or of one link's target, with the mount table sees the last two.
plant_stalled_served_mount() {
    if [[ ! -c /dev/fuse ]] || ! grep -qw fuse /proc/filesystems; then
        echo "plant_stalled_served_mount: no FUSE here, not planted" >&2
        return 0
    fi
    # perl-base's folder of compiled modules, wherever the architecture puts it.
    local module direct linked=/usr/libexec/coreutils
    # awk reads the whole list: a reader that quits early would make dpkg fail on its pipe.
    module=$(dpkg -L perl-base | awk '/\/perl-base\/auto\/POSIX\/POSIX\.so$/ && !found {print; found = 1}')
    direct=${module%/auto/POSIX/POSIX.so}
    [[ -n $module && -d $direct && -d $linked ]] ||
        { echo "FAIL: perl-base's modules or $linked are missing" >&2; exit 1; }
    stalled_fuse "$direct"
    covered "$direct"
    mkdir "$plant/stall"
    stalled_fuse "$plant/stall"
    overlay /usr/libexec
    mv "$linked" "$linked.moved"
    ln -s "$plant/stall/coreutils" "$linked"
    overlay /etc
    ln -s "$plant/stall/job" "$plant/stall-link"
    ln -s "$plant/stall-link" /etc/cron.d/chained
    # Homes there, a service's and a person's: the keys are looked for in neither.
    printf 'stallsvc:x:997:997::%s:/usr/sbin/nologin\nstallusr:x:1997:1997::%s:/bin/sh\n' \
        "$plant/stall/svc" "$plant/stall/usr" >>/etc/passwd
    mark 'stall|perl-base|libexec/coreutils|chained'
    expect vexmoor.artefact.persistence "^on a user-space file system, not read: /etc/cron\.d/chained$"
    expect vexmoor.artefact.rootaccount \
        "^on a user-space file system, not read: $plant/stall/svc/\.ssh/authorized_keys$"
    expect vexmoor.artefact.setidprogram "^on a user-space file system, not read: $plant/stall$"
    expect vexmoor.artefact.packagedcodemissing \
        "^Not verified: $direct/auto/POSIX/POSIX\.so, package perl-base[^,]*: on a user-space file system$"
    expect vexmoor.artefact.packagedcodemissing \
        "^Not verified: $linked/libstdbuf\.so, package coreutils[^,]*: on a user-space file system$"
}

# Keys that sshd reads and a reader does not when it leaves links alone or reads a file once for
# all the accounts it serves: a service's keys file that is a link to a file elsewhere, and a
# service that shares root's home and so root's keys.
plant_linked_keys() {
    overlay /etc
    overlay /root
    printf 'svclink:x:995:995::%s:/usr/sbin/nologin\nsvcroot:x:994:994::/root:/usr/sbin/nologin\n' \
        "$plant/svclink" >>/etc/passwd
    mkdir -p "$plant/svclink/.ssh" /root/.ssh
    echo 'ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAILinked linked@intruder' >"$plant/keys"
    ln -s "$plant/keys" "$plant/svclink/.ssh/authorized_keys"
    echo 'ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIShared shared@intruder' >/root/.ssh/authorized_keys
    mark 'svclink|svcroot|/root/\.ssh'
    expect vexmoor.artefact.rootaccount \
        "^Keys let in system account svclink \(user id 995\): $plant/svclink/\.ssh/authorized_keys \(1 key\)$"
    expect vexmoor.artefact.rootaccount \
        "^Keys let in system account svcroot \(user id 994\): /root/\.ssh/authorized_keys \(1 key\)$"
}

# A grant two includes away, the second a single file by a relative path: sudo reads it, a reader
# that follows only the main file's folders does not.
plant_included_sudoers() {
    sudoers_folder
    # The file includes itself too: read once, not until a depth runs out.
    printf '@include ../sudoers.local\n@include zzlocal\n' >/etc/sudoers.d/zzlocal
    echo 'daemon ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.local
    mark 'sudoers|zzlocal|daemon ALL'
    expect vexmoor.artefact.rootaccount \
        "^Every command as root without a password for daemon, no administrator: /etc/sudoers\.local line 1: daemon ALL=\(ALL\) NOPASSWD: ALL$"
}

# sshd told to read a file from elsewhere by a pattern: a reader of sshd_config.d alone misses it.
plant_included_sshd_config() {
    overlay /etc
    mkdir -p /etc/ssh "$plant/sshd"
    echo "Include $plant/sshd/*.cfg" >>/etc/ssh/sshd_config
    echo 'PermitEmptyPasswords yes' >"$plant/sshd/tune.cfg"
    mark 'sshd'
    expect vexmoor.artefact.rootaccount "^sshd accepts empty passwords: $plant/sshd/tune\.cfg line 1$"
}

# sshd told, for one service only, to take its keys from a file outside any home.
plant_keys_file_elsewhere() {
    overlay /etc
    mkdir -p /etc/ssh/sshd_config.d /etc/ssh/.k
    printf 'Match User daemon\n    AuthorizedKeysFile /etc/ssh/.k/%%u\n' >/etc/ssh/sshd_config.d/zz-keys.conf
    echo 'ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIElsewhere elsewhere@intruder' >/etc/ssh/.k/daemon
    mark 'zz-keys|/etc/ssh/\.k'
    expect vexmoor.artefact.rootaccount \
        "^Keys let in system account daemon \(user id 1\): /etc/ssh/\.k/daemon \(1 key\)$"
}

# sshd asking a program no package installed for the keys that let someone in.
plant_keys_command() {
    overlay /etc
    overlay /usr/local/sbin
    mkdir -p /etc/ssh/sshd_config.d
    printf '#!/bin/sh\necho "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAICommand command@intruder"\n' \
        >/usr/local/sbin/keyhelper
    chmod 755 /usr/local/sbin/keyhelper
    printf 'AuthorizedKeysCommand /usr/local/sbin/keyhelper %%u\nAuthorizedKeysCommandUser nobody\n' \
        >/etc/ssh/sshd_config.d/zz-command.conf
    mark 'keyhelper|zz-command'
    expect vexmoor.artefact.rootaccount \
        "^Keys given by /usr/local/sbin/keyhelper, which no package installed: /etc/ssh/sshd_config\.d/zz-command\.conf line 1: /usr/local/sbin/keyhelper %u$"
}

# PAM lines a reader of /etc/pam.d alone, or of lower-case words alone, passes over: a stack file
# taken in from outside PAM's folders by an absolute path, and a line PAM reads in capitals.
plant_pam_outside_its_folders() {
    overlay /etc
    mkdir -p /etc/pam.d
    echo 'auth sufficient pam_permit.so' >"$plant/pam-stack"
    echo "auth include $plant/pam-stack" >/etc/pam.d/zz-door
    echo 'AUTH Sufficient pam_permit.so' >/etc/pam.d/zz-shout
    mark 'pam-stack|zz-door|zz-shout'
    expect vexmoor.artefact.rootaccount \
        "^Anyone authenticates: $plant/pam-stack line 1: auth sufficient pam_permit\.so$"
    expect vexmoor.artefact.rootaccount \
        "^Anyone authenticates: /etc/pam\.d/zz-shout line 1: AUTH Sufficient pam_permit\.so$"
}

# A rule that asks for a password, and a Defaults line that stops sudo asking: no NOPASSWD in
# sight.
plant_quiet_sudo() {
    sudoers_folder
    echo 'quiet:x:993:993::/nonexistent:/usr/sbin/nologin' >>/etc/passwd
    printf 'Defaults:quiet !authenticate\nquiet ALL=(ALL) ALL\n' >/etc/sudoers.d/zzquiet
    mark 'zzquiet|quiet'
    expect vexmoor.artefact.rootaccount \
        "^Every command as root without a password for quiet, no administrator: /etc/sudoers\.d/zzquiet line 2: quiet ALL=\(ALL\) ALL \(no password asked: /etc/sudoers\.d/zzquiet line 1: Defaults:quiet !authenticate\)$"
}
