#!/usr/bin/env bash
# Makes the README's picture of the host's window on the terrain demo: runs the demo (or takes
# the output folder of one) and shows its document in the window on a virtual X display, as
# the demo saved it (the relief under the catchments' outlines, the drainage lines and points
# and the longest flow paths), and writes the window's picture. The document is not changed.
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

mkdir -p "$(dirname "$picture")"
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$root/build/bin/plotvane" --plugins "$root/build/plugins" --size 1400x860 \
    --screenshot "$picture" gui "$demo/terrain.qmd" >/dev/null
echo "picture: $picture"
