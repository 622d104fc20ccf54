#!/usr/bin/env bash
# The include rules of docs/architecture.md, checked on the source tree: each folder may include
# only the folders below it. Prints every include that goes the wrong way.
set -euo pipefail
src=$(cd "$(dirname "$0")/../../src" && pwd)

# folder: the folders it must not include
declare -A forbidden=(
    [foundation]="platform core checks info process signing kit ui tui render cli"
    [platform]="core checks info process signing kit ui tui render cli"
    [core]="signing kit ui tui render cli"
    [checks]="signing kit ui tui render cli"
    [info]="signing kit ui tui render cli"
    [process]="signing kit ui tui render cli"
    [signing]="kit ui tui render cli"
    [kit]="platform core checks info process signing ui tui render cli"
    [render]="signing ui tui cli"
    [ui]="signing tui cli"
    [tui]="signing cli"
)
# Above platform/, nothing names a backend.
backends="platform/linux platform/snapshot"
above_platform="core checks info process signing kit ui render tui"

status=0
# refuse FOLDER INCLUDED WHY: every include of INCLUDED/ inside FOLDER/ is a fault.
refuse() {
    local hits
    if hits=$(grep -rn "#include \"$2/" "$src/$1" 2>/dev/null); then
        echo "$1/ must not $3 $2/:"
        echo "$hits" | sed "s|$src/||"
        status=1
    fi
}
for folder in "${!forbidden[@]}"; do
    for other in ${forbidden[$folder]}; do refuse "$folder" "$other" include; done
done
for folder in $above_platform; do
    for backend in $backends; do refuse "$folder" "$backend" "know the backend"; done
done
exit $status
