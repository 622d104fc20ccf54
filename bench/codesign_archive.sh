#!/usr/bin/env bash
# Builds an app archive of about 200 MB around a real signed macOS binary (npm's bun for arm64,
# 88 MB, fetched with `npm pack` when not given) and 210 MB of sealed resources (60 MB of
# compressible text, 150 MB of random bytes), then times `tarnwick codesign --verify` on it against
# `unzip -t` on the same archive, with each one's peak memory (GNU time's maximum resident set).
# bun's signature binds no Info.plist or resource seal, so the verdict names those; every page
# and every resource is read and hashed all the same.
#
# Usage: codesign_archive.sh BUILD_DIRECTORY [SIGNED_BINARY] [RUNS]    (needs python3, unzip)
set -euo pipefail
build=$1
binary=${2:-}
runs=${3:-5}
tarnwick="$build/src/tarnwick"
[[ -x $tarnwick ]] || { echo "codesign_archive.sh: $tarnwick is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ -z $binary ]]; then
    (cd "$work" && npm pack --silent @oven/bun-darwin-aarch64@1.4.5 >/dev/null &&
        tar -xzf oven-bun-darwin-aarch64-1.4.5.tgz)
    binary="$work/package/bin/bun"
fi

python3 - "$binary" "$work/bench.ipa" <<'PY'
import hashlib, os, plistlib, random, sys, zipfile
binary, out = sys.argv[1], sys.argv[2]
app = "Payload/Bench.app/"
random.seed(7)
resources = {}
for i in range(30):
    words = " ".join(random.choice(["sealed", "resource", "bundle", "page", "hash"])
                     for _ in range(400000))
    resources["Resources/text%02d.txt" % i] = words.encode()[:2 << 20]
for i in range(75):
    resources["Resources/blob%02d.bin" % i] = random.randbytes(2 << 20)
files2 = {path: {"hash2": hashlib.sha256(data).digest()} for path, data in resources.items()}
seal = plistlib.dumps({"files2": files2, "rules2": {"^.*": True}})
info = plistlib.dumps({"CFBundleExecutable": "bun"})
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr(app + "Info.plist", info)
    z.writestr(app + "_CodeSignature/CodeResources", seal)
    z.write(binary, app + "bun")
    for path, data in resources.items():
        z.writestr(app + path, data)
print("archive: %d bytes" % os.path.getsize(out))
PY

measure() {
    local name=$1
    shift
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "$name %e s %M KiB" "$@" >/dev/null 2>>"$work/times" || true
    done
}
"$tarnwick" codesign --verify "$work/bench.ipa" >/dev/null 2>&1 || true  # warm the page cache
measure tarnwick "$tarnwick" codesign --verify "$work/bench.ipa"
measure unzip unzip -tqq "$work/bench.ipa"
grep -E '^(tarnwick|unzip) ' "$work/times" | sort -k1,1 -s
