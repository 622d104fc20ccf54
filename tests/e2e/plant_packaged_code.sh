# Packaged programs and libraries changed on disk while nothing runs them, sourced by
# plant_traces.sh: each names the path and digest its package's md5sums records. The folders are
# overlaid before any other trace binds a file into them (an overlay would hide the bind), and
# the bound program is looked at after them all.
PACKAGED_CODE_TRACES_FIRST=(changed_packaged_program changed_packaged_library missing_packaged_file
    edited_conffile)
PACKAGED_CODE_TRACES_LAST=(bound_packaged_program)

# "PATH DIGEST" of a file as the package's digest list records it (the listed path may be the
# merged /bin name of a /usr/bin file).
recorded() {
    awk -v name="$2" '$2 == name || $2 == "usr/" name || "usr/" $2 == name {print "/" $2, $1; exit}' \
        "/var/lib/dpkg/info/$1.md5sums"
}

expect_changed() {
    local package=$1 file=$2 listed expected found
    read -r listed expected <<<"$(recorded "$package" "${file#/}")"
    found=$(md5sum "$file" | cut -d' ' -f1)
    expect vexmoor.artefact.packagedcode \
        "^Changed: $listed, package $package, MD5 expected $expected, found $found$"
}

plant_changed_packaged_program() {
    overlay /usr/bin
    # Same size: one byte overwritten in place, as a patched copy would be.
    printf 'X' | dd of=/usr/bin/du bs=1 seek=200 conv=notrunc status=none
    mark '/usr/bin/du|bin/du'
    expect_changed coreutils /usr/bin/du
}

plant_changed_packaged_library() {
    local module
    overlay /usr/lib
    module=$(ls /usr/lib/*-linux-gnu/security/pam_rootok.so)
    printf 'X' | dd of="$module" bs=1 seek=300 conv=notrunc status=none
    mark 'pam_rootok'
    expect_changed "$(basename "$(grep -l 'security/pam_rootok\.so$' /var/lib/dpkg/info/*.md5sums)" .md5sums)" \
        "$module"
}

plant_missing_packaged_file() {
    overlay /usr/bin
    rm /usr/bin/tac
    mark '/usr/bin/tac|bin/tac'
    expect vexmoor.artefact.packagedcodemissing "^Missing: /usr/bin/tac, package coreutils$"
}

# A package whose configuration file lies among the libraries: the admin edits it, nothing fires.
plant_edited_conffile() {
    overlay /var/lib/dpkg/info
    mkdir -p /usr/lib/tarnwick-planted
    echo 'setting = 1' >/usr/lib/tarnwick-planted/settings.conf
    echo "$(md5sum /usr/lib/tarnwick-planted/settings.conf | cut -d' ' -f1)  usr/lib/tarnwick-planted/settings.conf" \
        >/var/lib/dpkg/info/tarnwick-planted.md5sums
    echo /usr/lib/tarnwick-planted/settings.conf >/var/lib/dpkg/info/tarnwick-planted.conffiles
    echo 'setting = 2' >/usr/lib/tarnwick-planted/settings.conf
}

# The running program that modified_packaged_program binds over /usr/bin/sleep is changed on
# disk too.
plant_bound_packaged_program() {
    expect_changed coreutils /usr/bin/sleep
}
