#!/usr/bin/env bash
# Builds the Debian package from this tree: the program alone (no tests), in a Release build with
# the compiler and linker flags Debian builds its own packages with (dpkg-buildflags, hardening
# on), made into tarnwick_VERSION_ARCH.deb by CPack. The package's path is the last line printed.
# Usage: scripts/package.sh [BUILD_DIR]   (default build/package)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build/package}
# Debian's flags are read from the environment on the first configure; CMake has no CPPFLAGS.
# From the source folder, so that their -ffile-prefix-map names it.
eval "$(cd "$source_dir" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
# The build date (About screen, changelog) is the last commit's: one tree, one date.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]] && git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
fi
# Neither GoogleTest nor Google Benchmark may be looked for.
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    --no-warn-unused-cli >/dev/null
cmake --build "$build"
rm -f "$build"/tarnwick_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tarnwick_*.deb
