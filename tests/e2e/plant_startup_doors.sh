# The start-up entries, open doors, woken accounts, capability programs and /dev files that the
# planted-compromise test plants, one trace per class; sourced by plant_traces.sh.

# /dev of this namespace only, made writable over the host's own nodes. It goes first, before
# the traces that mount their own file systems below /dev.
TRACES=(device_folder "${TRACES[@]}" sysv_script shell_startup autostart_and_units
    udev_program modprobe_remove boot_module pam_exec_door sudo_door system_account_keys
    sshd_empty_passwords system_account capability_program)

plant_device_folder() {
    overlay /dev
    mkdir -p /dev/.lib
    cp /usr/bin/true /dev/.lib/agent
    printf 'host=10.0.0.1\n' >/dev/sdz.conf
    mark 'sdz\.conf|/dev/\.lib'
    expect vexmoor.artefact.devicefolder "Hidden folder in /dev: /dev/\.lib$"
    expect vexmoor.artefact.devicefolder "Program in /dev: /dev/\.lib/agent$"
    expect vexmoor.artefact.devicefolder "Regular file in /dev: /dev/sdz\.conf$"
    # A folder of that name is also a known kit's (rkhunter lists /dev/.lib).
    expect vexmoor.artefact.fileDoesNotExists./dev/.lib ""
}

plant_sysv_script() {
    overlay /etc
    printf '#!/bin/sh\ncase "$1" in start) /var/lib/.cache/netd & ;; esac\n' >/etc/init.d/netcfg
    chmod 755 /etc/init.d/netcfg
    mkdir -p /etc/rc3.d
    ln -sf ../init.d/netcfg /etc/rc3.d/S02netcfg
    mark 'netcfg'
    expect vexmoor.artefact.persistence \
        "Start-up entry /etc/init\.d/netcfg line 2 starts /var/lib/\.cache/netd \(hidden name \.cache\)"
    expect vexmoor.artefact.persistence \
        "Start-up entry /etc/init\.d/netcfg starts /etc/init\.d/netcfg, which no package installed"
}

plant_shell_startup() {
    overlay /root
    overlay /usr/local/lib
    cp /usr/bin/true /usr/local/lib/upd
    echo '/usr/local/lib/upd >/dev/null 2>&1 &' >>/root/.profile
    local line
    line=$(wc -l </root/.profile)
    mark '\.profile|/usr/local/lib/upd'
    expect vexmoor.artefact.persistence \
        "Start-up entry /root/\.profile line $line starts /usr/local/lib/upd, which no package installed"
}

plant_autostart_and_units() {
    overlay /etc
    mkdir -p /etc/xdg/autostart /etc/systemd/user
    printf '[Desktop Entry]\nType=Application\nExec=%s/.a/agent --quiet\n' "$plant" \
        >/etc/xdg/autostart/indexer.desktop
    printf '[Service]\nExecStart=/opt/.sync/syncd\n' >/etc/systemd/user/sync.service
    printf '[Timer]\nOnCalendar=hourly\n' >/etc/systemd/user/sync.timer
    mark 'indexer\.desktop|syncd'
    expect vexmoor.artefact.persistence \
        "Start-up entry /etc/xdg/autostart/indexer\.desktop line 3 starts $plant/\.a/agent \(in /tmp/\)"
    expect vexmoor.artefact.persistence \
        "Start-up entry /etc/systemd/user/sync\.service line 2 starts /opt/\.sync/syncd \(hidden name \.sync\)"
}

plant_udev_program() {
    overlay /etc
    mkdir -p /etc/udev/rules.d
    echo 'SUBSYSTEM=="block", PROGRAM="/var/tmp/probe %k", RESULT=="1"' >/etc/udev/rules.d/70-probe.rules
    mark '70-probe|/var/tmp/probe'
    expect vexmoor.artefact.persistence \
        "Start-up entry /etc/udev/rules\.d/70-probe\.rules line 1 starts /var/tmp/probe \(in /var/tmp/\)"
}

plant_modprobe_remove() {
    overlay /etc
    mkdir -p /etc/modprobe.d
    echo "remove dummy $plant/.k/unhide; /sbin/modprobe -r --ignore-remove dummy" \
        >/etc/modprobe.d/dummy.conf
    mark 'modprobe\.d/dummy|unhide'
    expect vexmoor.artefact.persistence \
        "Start-up entry /etc/modprobe\.d/dummy\.conf line 1 starts $plant/\.k/unhide \(in /tmp/\)"
}

plant_boot_module() {
    overlay /usr/lib
    overlay /usr/local/lib
    # A kernel index of this namespace where the host has none (a container).
    local index="/usr/lib/modules/$(uname -r)"
    if [[ ! -e $index/modules.dep ]]; then
        mkdir -p "$index"
        echo 'kernel/drivers/block/loop.ko.xz:' >"$index/modules.dep"
    fi
    mkdir -p /usr/local/lib/modules-load.d
    printf '# boot modules\nloop\nvfs_cache_helper\n' >/usr/local/lib/modules-load.d/cache.conf
    mark 'vfs_cache_helper'
    expect vexmoor.artefact.persistence \
        "Start-up entry /usr/local/lib/modules-load\.d/cache\.conf line 3 loads kernel module vfs_cache_helper, which the kernel does not have"
}

plant_pam_exec_door() {
    overlay /etc
    overlay /usr/local/sbin
    cp /usr/bin/true /usr/local/sbin/pwlog
    mkdir -p /etc/pam.d
    sed -i '1i auth optional pam_exec.so quiet expose_authtok /usr/local/sbin/pwlog' /etc/pam.d/common-auth
    mark 'pam_exec|pwlog'
    expect vexmoor.artefact.rootaccount \
        "Authentication by /usr/local/sbin/pwlog, which no package installed: /etc/pam\.d/common-auth line 1"
}

plant_sudo_door() {
    sudoers_folder
    echo 'www-data ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/webadmin
    mark 'sudoers|webadmin|NOPASSWD'
    expect vexmoor.artefact.rootaccount \
        "Every command as root without a password for www-data, no administrator: /etc/sudoers\.d/webadmin line 1"
}

plant_system_account_keys() {
    overlay /var/backups
    mkdir -p /var/backups/.ssh
    echo 'ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPlanted planted@intruder' >/var/backups/.ssh/authorized_keys
    mark 'authorized_keys'
    expect vexmoor.artefact.rootaccount \
        "Keys let in system account backup \(user id 34\): /var/backups/\.ssh/authorized_keys \(1 key\)"
    # Where the file system keeps the immutable flag, an account's locked keys count as well.
    if chattr +i /var/backups/.ssh/authorized_keys 2>/dev/null; then
        expect vexmoor.artefact.rootaccount \
            "Keys that cannot be removed \(immutable\) let in backup: /var/backups/\.ssh/authorized_keys"
    fi
}

plant_sshd_empty_passwords() {
    overlay /etc
    mkdir -p /etc/ssh/sshd_config.d
    echo 'PermitEmptyPasswords yes' >/etc/ssh/sshd_config.d/50-debug.conf
    mark 'PermitEmptyPasswords|accepts empty passwords'
    expect vexmoor.artefact.rootaccount \
        "sshd accepts empty passwords: /etc/ssh/sshd_config\.d/50-debug\.conf line 1"
}

plant_system_account() {
    overlay /etc
    echo 'svc-mon:x:998:998::/var/lib/svc-mon:/bin/sh' >>/etc/passwd
    echo 'svc-mon:$6$planted$0123456789abcdef:19000:0:99999:7:::' >>/etc/shadow
    echo 'svc-mon:x:998:' >>/etc/group
    sed -i 's/^\(sudo:[^:]*:[^:]*:\)\(.*\)$/\1\2,svc-mon/; s/^\(sudo:[^:]*:[^:]*:\),/\1/' /etc/group
    mark 'svc-mon'
    expect vexmoor.artefact.rootaccount \
        "System account svc-mon \(user id 998\) logs in with /bin/sh and a password"
    expect vexmoor.artefact.rootaccount \
        "System account svc-mon \(user id 998\) is in the administrators' group sudo"
}

plant_capability_program() {
    overlay /usr/local/lib
    mkdir -p /usr/local/lib/pyenv
    cp /usr/bin/true /usr/local/lib/pyenv/reader
    # cap_dac_read_search (bit 2) permitted and effective, as setcap writes it.
    python3 -c '
import os, sys
value = bytes.fromhex("01000002" "04000000" "00000000" "00000000" "00000000")
os.setxattr(sys.argv[1], "security.capability", value)
' /usr/local/lib/pyenv/reader
    mark 'reader|cap_dac_read_search'
    expect vexmoor.artefact.setidprogram \
        "Program with capabilities cap_dac_read_search\+ep that no package installed: /usr/local/lib/pyenv/reader"
}
