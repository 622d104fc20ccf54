#!/usr/bin/env bash
# Installs the Debian package with apt-get as a user would, checks the program, its manual page and
# its units (present, not enabled), then purges it and checks that nothing of it is left, its
# cache included.
#
# Usage: apt_install_test.sh TARNWICK_DEB
# Needs root. The installation happens in a private mount namespace whose /usr, /etc and /var are
# overlays that end with it, so that the machine running the tests is left as it was; where
# overlays cannot be made (a container without the right), the package is installed on the machine
# itself, unless a tarnwick package is there already. Without root it says it is skipped.
set -euo pipefail
deb=$(realpath "$1")

if [[ -z ${2:-} ]]; then
    if [[ $(id -u) != 0 ]]; then
        echo "apt_install_test: skipped: apt-get install needs root"
        exit 0
    fi
    if command -v unshare >/dev/null && grep -qw overlay /proc/filesystems &&
        unshare --mount --propagation private true 2>/dev/null; then
        # The layers lie in /tmp, outside the folders they cover, and are removed once the
        # namespace, and its mounts, are gone.
        layers=$(mktemp -d /tmp/tarnwick-apt.XXXXXX)
        trap 'rm -rf "$layers"' EXIT
        unshare --mount --propagation private "$0" "$deb" --inside "$layers"
        exit
    fi
    if dpkg-query -W -f='${Status}' tarnwick 2>/dev/null | grep -q "ok installed"; then
        echo "apt_install_test: skipped: no private namespace, and a tarnwick package is installed"
        exit 0
    fi
    echo "apt_install_test: no private namespace here: installing on this machine"
    exec "$0" "$deb" --on-host
fi

if [[ ${2:-} == --inside ]]; then
    layers=$3
    for folder in usr etc var; do
        layer=$layers/$folder
        mkdir -p "$layer/upper" "$layer/work"
        mount -t overlay overlay -o "lowerdir=/$folder,upperdir=$layer/upper,workdir=$layer/work" \
            "/$folder"
    done
fi

fail() {
    echo "apt_install_test: FAIL: $*" >&2
    exit 1
}
quiet_apt_get() {
    local log
    log=$(mktemp)
    local status=0
    DEBIAN_FRONTEND=noninteractive apt-get "$@" -y -qq >"$log" 2>&1 || status=$?
    ((status == 0)) || cat "$log" >&2
    rm -f "$log"
    return "$status"
}
# Files the package puts in place (the manual page and the units are looked for apart).
installed=(/usr/bin/tarnwick /usr/share/tarnwick/resources/Info.plist
    /usr/share/tarnwick/devices/iphone6s-stock.plist
    /usr/share/tarnwick/monitoring/tarnwick-alerts.yml
    /usr/share/doc/tarnwick/copyright /usr/share/bash-completion/completions/tarnwick)
units=(tarnwick-metrics.service tarnwick-metrics.timer)

cd "$(dirname "$deb")"
quiet_apt_get install "./$(basename "$deb")" ||
    fail "apt-get could not install $(basename "$deb")"
cd /
# By its path: a tarnwick installed under /usr/local would come first in PATH.
/usr/bin/tarnwick --version | grep -q "^Tarnwick " ||
    fail "tarnwick --version: $(/usr/bin/tarnwick --version 2>&1)"
if command -v man >/dev/null; then
    [[ $(man -w tarnwick) == /usr/share/man/man1/tarnwick.1.gz ]] || fail "man -w tarnwick"
else
    installed+=(/usr/share/man/man1/tarnwick.1.gz)
fi
for file in "${installed[@]}"; do
    [[ -f $file ]] || fail "$file not installed"
done
unit_folder=""
for folder in /usr/lib/systemd/system /lib/systemd/system; do
    if [[ -f $folder/${units[0]} ]]; then
        unit_folder=$folder
        break
    fi
done
[[ -n $unit_folder ]] || fail "no ${units[0]} in the systemd unit folders"
for unit in "${units[@]}"; do
    [[ -f $unit_folder/$unit ]] || fail "$unit not installed"
done
grep -qF "ExecStart=/usr/bin/tarnwick metrics " "$unit_folder/${units[0]}" ||
    fail "the service does not run /usr/bin/tarnwick"
# systemd's own reading of the units, their program and manual page (which it opens with man).
if command -v systemd-analyze >/dev/null && command -v man >/dev/null; then
    systemd-analyze verify "$unit_folder/${units[1]}" || fail "systemd-analyze verify"
fi
# A run as root on this host keeps its digests in /var/cache/tarnwick, which the purge takes; it
# exits 1 where the host has a finding.
/usr/bin/tarnwick facts >/dev/null || (($? == 1)) || fail "tarnwick facts on this host"
[[ -d /var/cache/tarnwick ]] || fail "tarnwick facts kept no cache"
# Installed, not enabled: nothing starts until the administrator says so.
[[ -z $(find /etc/systemd -name "tarnwick-*" 2>/dev/null) ]] || fail "a unit was enabled"

quiet_apt_get remove --purge tarnwick || fail "apt-get could not remove tarnwick"
status=$(dpkg-query -W -f='${Status}' tarnwick 2>/dev/null || true)
[[ -z $status || $status == *not-installed ]] || fail "dpkg still holds tarnwick: $status"
for file in "${installed[@]}" /usr/share/man/man1/tarnwick.1.gz "$unit_folder/${units[0]}" \
    "$unit_folder/${units[1]}" /usr/share/tarnwick /usr/share/doc/tarnwick /var/cache/tarnwick; do
    [[ ! -e $file ]] || fail "$file is left after the removal"
done
echo "apt_install_test: passed"
