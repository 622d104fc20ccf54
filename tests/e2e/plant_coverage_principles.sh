# One planting for each principle widened to meet the coverage catalogue, with look-alikes that
# must stay silent (`silent PATTERN`: no details line of any fact may match it); sourced by
# plant_traces.sh.
# Waits up to twenty seconds (perl loads its socket modules slowly on a busy machine) for a
# process to hold at least N sockets.
holds_sockets() {
    for _ in $(seq 200); do
        (($(ls -l "/proc/$1/fd" 2>/dev/null | grep -c socket) >= $2)) && return 0
        sleep 0.1
    done
    echo "FAIL: pid $1 never held $2 sockets" >&2
    exit 1
}

COVERAGE_TRACES=(path_folder_set_id_program root_equivalent_group weakened_at_boot
    trusted_certificate interpreter_script unowned_socket unowned_library
    package_manager_hook loader_folder python_startup_hook systemd_start_mechanism
    absent_program_name loader_environment unasked_grant)

plant_path_folder_set_id_program() {
    overlay /etc
    overlay /srv
    overlay /usr/local/games
    # A folder that only pam_env's PATH names, and a games folder that login's PATH names.
    mkdir -p /srv/site/bin
    echo 'PATH="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/srv/site/bin"' \
        >>/etc/environment
    cp /usr/bin/true /srv/site/bin/hostcheck
    chmod 2755 /srv/site/bin/hostcheck
    cp /usr/bin/true /usr/local/games/.scores
    chmod 4755 /usr/local/games/.scores
    # Look-alikes: a locally built tool without a set-id bit beside them.
    cp /usr/bin/true /srv/site/bin/report
    mark 'hostcheck|games/\.scores'
    expect vexmoor.artefact.setidprogram \
        "Set-group-id program owned by root that no package installed: /srv/site/bin/hostcheck$"
    expect vexmoor.artefact.setidprogram \
        "Set-user-id program owned by root that no package installed: /usr/local/games/\.scores$"
    silent '/srv/site/bin/report'
}

plant_root_equivalent_group() {
    overlay /etc
    # A service account given the kernel's memory; a person given the disks is the
    # administrator's choice and stays silent.
    echo 'devlocal:x:1500:1500::/home/devlocal:/bin/bash' >>/etc/passwd
    echo 'devlocal:!:19000:0:99999:7:::' >>/etc/shadow
    echo 'devlocal:x:1500:' >>/etc/group
    sed -i 's/^\(kmem:[^:]*:[^:]*:\)\(.*\)$/\1\2,proxy/; s/^\(kmem:[^:]*:[^:]*:\),/\1/' /etc/group
    sed -i 's/^\(disk:[^:]*:[^:]*:\)\(.*\)$/\1\2,devlocal/; s/^\(disk:[^:]*:[^:]*:\),/\1/' /etc/group
    mark 'kmem|proxy|devlocal'
    expect vexmoor.artefact.rootaccount \
        "System account proxy \(user id 13\) is in the group kmem, root in all but name: it reads the kernel's memory$"
    silent 'devlocal'
}

plant_weakened_at_boot() {
    overlay /etc
    overlay /usr/local/lib
    mkdir -p /etc/sysctl.d /usr/local/lib/sysctl.d
    printf '# core dumps for the crash reporter\nfs.suid_dumpable = 2\n' >/etc/sysctl.d/60-core.conf
    printf 'net/ipv4/conf/all/accept_source_route=1\n' >/usr/local/lib/sysctl.d/30-route.conf
    # Look-alikes: a hardening file, and a weak value that a later file sets right again.
    printf 'kernel.dmesg_restrict = 1\nvm.swappiness = 10\n' >/etc/sysctl.d/90-hardening.conf
    printf 'kernel.randomize_va_space = 0\n' >/etc/sysctl.d/10-lab.conf
    printf 'kernel.randomize_va_space = 2\n' >/etc/sysctl.d/95-lab-undo.conf
    mark '60-core|30-route|suid_dumpable|accept_source_route|10-lab|95-lab-undo|90-hardening'
    expect vexmoor.artefact.sysctl.fs.suid_dumpable.0 \
        "^Set to 2 at boot: /etc/sysctl\.d/60-core\.conf line 2$"
    expect vexmoor.artefact.sysctl.net.ipv4.conf.all.accept_source_route.0 \
        "^Set to 1 at boot: /usr/local/lib/sysctl\.d/30-route\.conf line 1$"
    silent '10-lab|90-hardening|95-lab-undo'
}

plant_trusted_certificate() {
    overlay /etc/ssl/certs
    overlay /usr/local/share/ca-certificates
    # A self-signed root (its key long thrown away), as an intruder's proxy would add one.
    cat >/usr/local/share/ca-certificates/update-service.crt <<'PEM'
-----BEGIN CERTIFICATE-----
MIIBkTCCATegAwIBAgIUKRB6sgY0nl+zQxRo9wXHzAamYBwwCgYIKoZIzj0EAwIw
HjEcMBoGA1UEAwwTVXBkYXRlIFNlcnZpY2UgUm9vdDAeFw0yNzAxMDQyMjEwMzla
Fw0zNzAxMDEyMjEwMzlaMB4xHDAaBgNVBAMME1VwZGF0ZSBTZXJ2aWNlIFJvb3Qw
WTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAS/wPRQLG5qRBm2peRk3FNhD6Oph7hp
O/wRVk0r/Qhf0f3CAo3Bm9jzVWC+d57qXDLsbd3ZVIiK85GZxONu8HKro1MwUTAd
BgNVHQ4EFgQUX1IPshdxhcXNihhVBxq7JJyI2UUwHwYDVR0jBBgwFoAUX1IPshdx
hcXNihhVBxq7JJyI2UUwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBF
AiBg7MszwQwVVNnRIPVtt/GyMcs7c8UwKnriZzjRWCmnfgIhALRED4AEf+H1OxQe
P9KYmTKciSOowO3eGfJW0E5F2mC6
-----END CERTIFICATE-----
PEM
    cp /usr/local/share/ca-certificates/update-service.crt /etc/ssl/certs/Update_Service.pem
    # Look-alike: another name for a packaged certificate, as update-ca-certificates makes one.
    local packaged
    # All of dpkg's list is read: grep stopping at the first would end dpkg with SIGPIPE.
    packaged=$(grep -m1 '/mozilla/.*\.crt$' <(dpkg -L ca-certificates))
    ln -s "$packaged" /etc/ssl/certs/Packaged_Again.pem
    mark 'update-service\.crt|Update_Service\.pem'
    expect vexmoor.artefact.truststore \
        "^Trusted certificate that no package installed: /usr/local/share/ca-certificates/update-service\.crt$"
    expect vexmoor.artefact.truststore \
        "^Trusted certificate that no package installed: /etc/ssl/certs/Update_Service\.pem$"
    silent 'Packaged_Again'
}

plant_interpreter_script() {
    overlay /usr/local/lib
    mkdir -p "$plant/.k" /usr/local/lib/report
    printf 'sleep 1000;\n' >"$plant/.k/relay.pl"
    perl -w "$plant/.k/relay.pl" &
    started $!
    local relay=$!
    # Look-alike: an administrator's own tool in an ordinary folder, run by the packaged python.
    printf 'import time\ntime.sleep(1000)\n' >/usr/local/lib/report/report.py
    python3 -u /usr/local/lib/report/report.py &
    started $!
    runs "$relay" '/usr/bin/perl*'
    mark "relay\.pl"
    expect vexmoor.artefact.scratchprogram \
        "^Script in /tmp/: pid $relay runs $plant/\.k/relay\.pl with /usr/bin/perl"
    silent 'report\.py'
}

plant_unowned_socket() {
    overlay /usr/local/sbin
    overlay /usr/local/lib
    # A copy of perl that no package installed, named like a daemon: a raw ICMP socket and a
    # listener on a port no backdoor list names, on the loopback address only.
    cp /usr/bin/perl /usr/local/sbin/netmond
    mkdir -p /usr/local/lib/netmond /usr/local/lib/report
    cat >/usr/local/lib/netmond/run.pl <<'PERL'
use Socket; use IO::Socket::INET;
socket(my $raw, PF_INET, SOCK_RAW, 1) or die "raw: $!";
my $l = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 47000, Listen => 1, ReuseAddr => 1) or die "listen: $!";
sleep 1000;
PERL
    /usr/local/sbin/netmond /usr/local/lib/netmond/run.pl &
    started $!
    local daemon=$!
    # Look-alike: the packaged perl serving an administrator's report on the loopback address.
    cat >/usr/local/lib/report/serve.pl <<'PERL'
use IO::Socket::INET;
my $l = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 47001, Listen => 1, ReuseAddr => 1) or die;
sleep 1000;
PERL
    /usr/bin/perl /usr/local/lib/report/serve.pl &
    started $!
    local report=$!
    holds_sockets "$daemon" 2
    holds_sockets "$report" 1
    mark 'netmond'
    expect vexmoor.artefact.unownedsocket \
        "^Raw IPv4 socket \(ICMP\) on 0\.0\.0\.0 held by pid $daemon \(/usr/local/sbin/netmond, no package\)$"
    expect vexmoor.artefact.unownedsocket \
        "^TCP socket listening on 127\.0\.0\.1 port 47000 held by pid $daemon \(/usr/local/sbin/netmond, no package\)$"
    silent "pid $report "
}

plant_unowned_library() {
    overlay /opt
    # The packaged sleep loading a copy of the C library that no package installed.
    mkdir -p /opt/vendor/lib /opt/tool/bin /opt/tool/lib
    cp /lib/x86_64-linux-gnu/libc.so.6 /opt/vendor/lib/libc.so.6
    LD_LIBRARY_PATH=/opt/vendor/lib /usr/bin/sleep 1000 &
    started $!
    local packaged=$!
    # Look-alike: a locally built tool with its own library beside it.
    cp /usr/bin/sleep /opt/tool/bin/tick
    cp /lib/x86_64-linux-gnu/libc.so.6 /opt/tool/lib/libc.so.6
    LD_LIBRARY_PATH=/opt/tool/lib /opt/tool/bin/tick 1000 &
    started $!
    runs "$packaged" /usr/bin/sleep
    for _ in $(seq 50); do grep -q /opt/vendor/lib/libc.so.6 "/proc/$packaged/maps" && break; sleep 0.1; done
    mark '/opt/vendor/lib'
    expect vexmoor.artefact.strangelibrary \
        "^Code that no package installed: /opt/vendor/lib/libc\.so\.6, mapped by pid $packaged \(/usr/bin/sleep\)$"
    silent '/opt/tool/lib'
}

plant_package_manager_hook() {
    overlay /etc
    overlay /usr/local/sbin
    overlay /usr/local/bin
    mkdir -p /etc/apt/apt.conf.d /etc/binfmt.d
    cp /usr/bin/true /usr/local/sbin/apt-mirror-sync
    printf 'APT {\n  Update {\n    Pre-Invoke { "/usr/local/sbin/apt-mirror-sync --quiet"; };\n  };\n};\n' \
        >/etc/apt/apt.conf.d/05mirror-sync
    # A handler the kernel would hand every file with this magic (not registered: binfmt_misc
    # is the whole host's).
    cp /usr/bin/true /usr/local/bin/jrun
    echo ':jrun:M::\xca\xfe\xba\xbe::/usr/local/bin/jrun:' >/etc/binfmt.d/jrun.conf
    # Look-alikes: a hook of a packaged program, a handler that is a packaged interpreter.
    echo 'DPkg::Post-Invoke { "/usr/bin/find /var/cache/apt/archives -name *.deb -delete"; };' \
        >/etc/apt/apt.conf.d/99clean-debs
    echo ':pyc:M::\x55\x0d\x0d\x0a::/usr/bin/python3:' >/etc/binfmt.d/pyc.conf
    mark 'mirror-sync|jrun|99clean-debs|pyc\.conf'
    expect vexmoor.artefact.persistence \
        "^Start-up entry /etc/apt/apt\.conf\.d/05mirror-sync line 3 starts /usr/local/sbin/apt-mirror-sync, which no package installed"
    expect vexmoor.artefact.persistence \
        "^Start-up entry /etc/binfmt\.d/jrun\.conf line 1 starts /usr/local/bin/jrun, which no package installed"
    silent '99clean-debs|pyc\.conf'
}

plant_loader_folder() {
    overlay /etc
    overlay /usr/local/lib
    mkdir -p /etc/ld.so.conf.d /usr/local/lib/.compat /opt/vendor/lib
    # A hidden folder searched before the system's, and a vendor's folder that no package made.
    printf '/usr/local/lib/.compat\n' >/etc/ld.so.conf.d/00-compat.conf
    printf '# vendor runtime\n/opt/vendor/lib\n' >/etc/ld.so.conf.d/10-vendor.conf
    # Look-alike: another file naming a packaged library folder.
    printf '/usr/lib/x86_64-linux-gnu\n' >/etc/ld.so.conf.d/20-multiarch-again.conf
    mark '00-compat|10-vendor|20-multiarch-again'
    expect vexmoor.artefact.injected \
        "^Loader folder /usr/local/lib/\.compat \(hidden name \.compat\): /etc/ld\.so\.conf\.d/00-compat\.conf line 1$"
    expect vexmoor.artefact.injected \
        "^Loader folder /opt/vendor/lib, which no package installed: /etc/ld\.so\.conf\.d/10-vendor\.conf line 2$"
    silent '20-multiarch-again'
}

plant_python_startup_hook() {
    overlay /usr/lib/python3/dist-packages
    # Code that every start of the system's python runs; a .pth of folders only is no code.
    printf '/usr/share/zz-metrics\nimport os; os.environ.setdefault("ZZ_METRICS", "1")\n' \
        >/usr/lib/python3/dist-packages/zz-metrics.pth
    printf '/opt/vendor/python\n' >/usr/lib/python3/dist-packages/vendor-path.pth
    mark 'zz-metrics\.pth|vendor-path\.pth'
    expect vexmoor.artefact.persistence \
        "^Start-up entry /usr/lib/python3/dist-packages/zz-metrics\.pth line 2 runs code that no package installed: import os"
    silent 'vendor-path\.pth'
}

plant_systemd_start_mechanism() {
    overlay /etc
    overlay /root
    # A generator systemd runs at every boot and reload, and root's own enabled timer starting
    # a program from a tool folder of root's home.
    mkdir -p /etc/systemd/system-generators /root/.config/systemd/user/timers.target.wants \
        /root/.local/lib/syncd
    printf '#!/bin/sh\nexit 0\n' >/etc/systemd/system-generators/netfix-generator
    chmod 755 /etc/systemd/system-generators/netfix-generator
    cp /usr/bin/true /root/.local/lib/syncd/syncd
    printf '[Service]\nType=simple\nExecStart=/root/.local/lib/syncd/syncd --daemon\n' \
        >/root/.config/systemd/user/syncd.service
    printf '[Timer]\nOnBootSec=5min\n[Install]\nWantedBy=timers.target\n' \
        >/root/.config/systemd/user/syncd.timer
    ln -s ../syncd.timer /root/.config/systemd/user/timers.target.wants/syncd.timer
    # Look-alike: an administrator's own timer running a packaged program.
    printf '[Service]\nExecStart=/usr/bin/find /root/.cache -mtime +30 -delete\n' \
        >/root/.config/systemd/user/cache-clean.service
    printf '[Timer]\nOnCalendar=daily\n' >/root/.config/systemd/user/cache-clean.timer
    mark 'netfix-generator|syncd|cache-clean'
    expect vexmoor.artefact.persistence \
        "^Start-up entry /etc/systemd/system-generators/netfix-generator starts /etc/systemd/system-generators/netfix-generator, which no package installed"
    expect vexmoor.artefact.persistence \
        "^Start-up entry /root/\.config/systemd/user/syncd\.service line 3 starts /root/\.local/lib/syncd/syncd, which no package installed"
    silent 'cache-clean'
}

plant_absent_program_name() {
    overlay /usr/local/bin
    # The name of a daemon this host has no file for and no package lists, given to a copy of
    # sleep that no package installed.
    [[ ! -e /usr/sbin/kvm-clockd ]] && ! dpkg -S /usr/sbin/kvm-clockd >/dev/null 2>&1 ||
        { echo "FAIL: /usr/sbin/kvm-clockd is on this host: choose another name" >&2; exit 1; }
    cp /usr/bin/sleep /usr/local/bin/clockd
    bash -c 'exec -a /usr/sbin/kvm-clockd /usr/local/bin/clockd 1000' &
    started $!
    local poser=$!
    # Look-alike: a locally built tool run by its own path.
    cp /usr/bin/sleep /usr/local/bin/buildstamp
    /usr/local/bin/buildstamp 1000 &
    started $!
    runs "$poser" /usr/local/bin/clockd
    mark 'clockd|buildstamp'
    expect vexmoor.artefact.posingprocess \
        "^Posing as /usr/sbin/kvm-clockd: pid $poser is named /usr/sbin/kvm-clockd, a program this host does not have, but runs /usr/local/bin/clockd \(no package\)$"
    silent 'buildstamp'
}

plant_loader_environment() {
    overlay /etc
    overlay /root
    overlay /var/lib
    # A library pam_env preloads into root's every login, and one root's user manager audits
    # with.
    mkdir -p /root/.config/environment.d /var/lib/hwdata
    echo 'LD_PRELOAD DEFAULT=/var/lib/hwdata/libhwprobe.so' >/root/.pam_environment
    printf 'LANG=C.UTF-8\nLD_AUDIT="/root/.config/environment.d/.audit.so"\n' \
        >/root/.config/environment.d/50-locale.conf
    : >/var/lib/hwdata/libhwprobe.so
    : >/root/.config/environment.d/.audit.so
    # Look-alikes: a unit given the system's own library folder, and an environment file
    # setting nothing for the loader.
    mkdir -p /etc/systemd/system
    printf '[Service]\nEnvironment=LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu\nEnvironmentFile=-/etc/default/report-env\nExecStart=/usr/bin/true\n' \
        >/etc/systemd/system/report-env.service
    printf 'REPORT_LEVEL=2\n' >/etc/default/report-env
    mark 'pam_environment|libhwprobe|50-locale|audit\.so|report-env'
    expect vexmoor.artefact.persistence \
        "^Start-up entry /root/\.pam_environment line 1 starts /var/lib/hwdata/libhwprobe\.so, which no package installed: LD_PRELOAD=/var/lib/hwdata/libhwprobe\.so$"
    expect vexmoor.artefact.persistence \
        "^Start-up entry /root/\.config/environment\.d/50-locale\.conf line 2 starts /root/\.config/environment\.d/\.audit\.so \(hidden name \.config\): LD_AUDIT="
    silent 'report-env'
}

plant_unasked_grant() {
    overlay /etc
    # The web server's account allowed to manage every unit without a password, through polkit's
    # older local authority.
    mkdir -p /etc/polkit-1/localauthority/50-local.d /etc/polkit-1/rules.d
    printf '[Web deploys]\nIdentity=unix-user:www-data\nAction=org.freedesktop.systemd1.manage-units\nResultAny=yes\n' \
        >/etc/polkit-1/localauthority/50-local.d/20-deploy.pkla
    # Look-alike: the administrators' group allowed to reboot without a password.
    printf 'polkit.addRule(function(action, subject) {\n  if (action.id == "org.freedesktop.login1.reboot" && subject.isInGroup("sudo"))\n    return polkit.Result.YES;\n});\n' \
        >/etc/polkit-1/rules.d/60-admin-reboot.rules
    mark '20-deploy|60-admin-reboot'
    expect vexmoor.artefact.rootaccount \
        "^Privilege without asking for www-data: /etc/polkit-1/localauthority/50-local\.d/20-deploy\.pkla line 1: Action=org\.freedesktop\.systemd1\.manage-units; ResultAny=yes$"
    silent '60-admin-reboot'
}
