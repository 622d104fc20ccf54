#!/usr/bin/env bash
# The packager's build (scripts/package.sh: Release, no tests, Debian's flags) from a fresh folder:
# it prints no warning; installed under a temporary prefix and run from elsewhere, the program finds
# its own resources, and a broken one is a one-line error naming the file; lintian finds no error
# in the Debian package, which apt_install_test.sh then installs and removes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
prefix=$work/prefix
fail() {
    echo "install: FAIL: $*" >&2
    exit 1
}

"$source_dir/scripts/package.sh" "$build" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; fail "the package did not build"; }
if grep -q "warning:" "$work/build.log"; then
    grep -A3 "warning:" "$work/build.log" >&2
    fail "the Release build printed warnings"
fi
deb=$(tail -n 1 "$work/build.log")

cmake --install "$build" --prefix "$prefix" >/dev/null
cd /
"$prefix/bin/tarnwick" show about | grep -q "Vexmoor GmbH"
"$prefix/bin/tarnwick" --help | grep -q -- "--log WHERE"
for file in share/man/man1/tarnwick.1.gz share/bash-completion/completions/tarnwick \
    lib/systemd/system/tarnwick-metrics.timer share/tarnwick/monitoring/tarnwick-alerts.yml \
    share/tarnwick/monitoring/tarnwick-dashboard.json \
    share/doc/tarnwick/copyright share/doc/tarnwick/changelog.gz share/doc/tarnwick/monitoring.md \
    share/tarnwick/devices/iphone6s-stock.plist; do
    [[ -f $prefix/$file ]] || fail "$file not installed"
done
grep -qF "ExecStart=$prefix/bin/tarnwick metrics " \
    "$prefix/lib/systemd/system/tarnwick-metrics.service" ||
    fail "the service does not run the installed program"
"$prefix/bin/tarnwick" metrics | grep -q "^tarnwick_anomaly_detected [01]$"
"$prefix/bin/tarnwick" --device "$prefix/share/tarnwick/devices/iphone6s-taurine.plist" \
    show overview | grep -q "Jailbreak  *Taurine"

echo "not a property list" >"$prefix/share/tarnwick/resources/Main.storyboard"
set +e
message=$("$prefix/bin/tarnwick" show about 2>&1)
status=$?
set -e
if [ "$status" -ne 1 ] || [ "$(printf '%s\n' "$message" | wc -l)" -ne 1 ] ||
    ! grep -q "share/tarnwick/resources/Main.storyboard" <<<"$message"; then
    fail "a broken resource gave status $status: $message"
fi

command -v lintian >/dev/null || fail "lintian is missing (scripts/install-deps.sh installs it)"
# Errors fail the test; warnings and notes are shown. Lintian's advice against root is not one.
lintian_status=0
lintian --fail-on error --info "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$work/lintian.log" || true
[[ $lintian_status == 0 ]] || fail "lintian found errors in $(basename "$deb")"
"$here/apt_install_test.sh" "$deb"
echo "install: passed"
