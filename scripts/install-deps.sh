#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tarnwick needs.
set -euo pipefail
packages=(
    g++ cmake ninja-build pkg-config
    libplist-dev libssl-dev libmd-dev libncurses-dev libzip-dev libre2-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-format tmux procps curl iproute2
    dpkg-dev lintian
    clang libclang-rt-14-dev lld
    jq
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
