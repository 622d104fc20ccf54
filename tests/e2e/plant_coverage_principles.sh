# One planting for each principle widened to meet the coverage catalogue, with look-alikes that
# must stay silent (`silent PATTERN`: no details line of any fact may match it); sourced by
# plant_traces.sh.
COVERAGE_TRACES=(path_folder_set_id_program root_equivalent_group)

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
