#!/usr/bin/env bash
# Makes the README's picture of the host's window on the terrain demo: runs the demo (or takes
# the output folder of one), shows its document in the window on a virtual X display with the
# DEM stretched along an elevation ramp, the catchments outlined and the drainage lines and
# points drawn over it (the other grids and the adjoint catchments hidden), and writes the
# window's picture. The demo's own document is left as it is: a styled copy is shown.
# Usage: window-picture.sh [DEMO-FOLDER] [PICTURE]   (default picture: doc/window-terrain.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=${1:-}
picture=${2:-$root/doc/window-terrain.png}

if [ -z "$demo" ]; then
    demo=$(mktemp -d "${TMPDIR:-/tmp}/terrain-demo.XXXXXX")
    "$root/scripts/demo.sh" "$demo" >/dev/null
else
    "$root/scripts/build.sh"
fi
if [ ! -f "$demo/terrain.qmd" ]; then
    echo "window-picture: $demo holds no terrain.qmd (run scripts/demo.sh first)" >&2
    exit 1
fi
chmod -R go-w "$root/build/plugins"

styled=$(mktemp -d "${TMPDIR:-/tmp}/window-picture.XXXXXX")
trap 'rm -rf "$styled"' EXIT
# Symbols as the document stores them: colours are red + 256 green + 65536 blue.
symbol() { # kind rgb style size width [inner]
    printf '<symbol kind="%s" rgb="%s" dither="true" style="%s" size="%s" width="%s" angle="0" xOffset="0" yOffset="0" rop2="13">%s</symbol>' "$@"
}
outline='<outline kind="line" rgb="3947580" dither="true" style="0" size="8" width="0.9" angle="0" xOffset="0" yOffset="0" rop2="13" />'
renderer() { # body [colorScheme]
    printf '<renderer kind="simple" fieldIsText="true" useDefaultSymbol="true" %sminimumBreak="0">%s</renderer>' "${2:+colorScheme=\"$2\" }" "$1"
}
dem=$(renderer "" "Elevation")
catchments=$(renderer "$(symbol fill 16777215 1 8 1 "$outline")")
lines=$(renderer "$(symbol line 16740352 0 8 1.4)")
points=$(renderer "$(symbol marker 1316070 0 4.5 1)")
hide='FlowDirGrid\|FlowAccGrid\|StreamGrid\|LinkGrid\|CatchmentGrid\|AdjointCatchment'
sed -e "/<layer [^>]*name=\"\($hide\)\"/s/visible=\"true\"/visible=\"false\"/" \
    -e "/<layer [^>]*name=\"NerinDEM\"/{n;s|\$|$dem|}" \
    -e "/<layer [^>]*name=\"Catchment\"/{n;s|\$|$catchments|}" \
    -e "/<layer [^>]*name=\"DrainageLine\"/{n;s|\$|$lines|}" \
    -e "/<layer [^>]*name=\"DrainagePoint\"/{n;s|\$|$points|}" \
    "$demo/terrain.qmd" >"$styled/terrain.qmd"

mkdir -p "$(dirname "$picture")"
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$root/build/bin/plotvane" --plugins "$root/build/plugins" --size 1400x860 \
    --screenshot "$picture" gui "$styled/terrain.qmd" >/dev/null
echo "picture: $picture"
