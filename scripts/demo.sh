#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the terrain chain on a real elevation
# grid (the Trinidad DEM, UTM 13 N, 90 m) through the host as a user would, every dialog
# answered with its default: from the raw grid, added to the map as the layer "DEM", fill sinks
# (Fill All), then on its filled grid flow direction, flow accumulation, stream definition,
# stream segmentation, catchment grid, catchment polygons, drainage lines, adjoint catchments,
# drainage points and the catchments' longest flow paths; then, on the raw grid added as the
# layer "RawDEM", its slope and its steep and north-facing steep cells. Prints each step's
# message and time and names the output folder: the map document (.qmd, arranged to open on
# the relief with the vector results over it), the grids (GeoTIFF) and the feature classes (a
# GeoPackage).
# Usage: demo.sh [OUTPUT-FOLDER]   (default: a new folder under the system temporary folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
# The host loads nothing that other users could have written: under a permissive umask the
# build's plugin folder would be refused, so take other users' write access away first.
chmod -R go-w "$root/build/plugins"

out=${1:-$(mktemp -d "${TMPDIR:-/tmp}/terrain-demo.XXXXXX")}
mkdir -p "$out"
if [ -e "$out/terrain.qmd" ]; then
    echo "demo: $out already holds a terrain.qmd; give an empty folder" >&2
    exit 1
fi
out=$(cd "$out" && pwd)
plotvane=("$root/build/bin/plotvane" --plugins "$root/build/plugins")
"${plotvane[@]}" selfcheck | tail -1 || true

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

echo "== preparing the elevation grid"
"$root/scripts/prepare-demo-dem.sh" "$out/source/trinidad.tif"

"${plotvane[@]}" new "$out/terrain.qmd" >/dev/null
"${plotvane[@]}" --name DEM add "$out/terrain.qmd" "$out/source/trinidad.tif" >/dev/null

total=0
failed=0
# step COMMAND [OPTION...]: runs the command in the host on the document, every dialog the
# options do not answer answered with its default, and reports its messages and time.
step() {
    local command=$1
    shift
    local start log seconds
    start=$(now)
    log=$("${plotvane[@]}" --document "$out/terrain.qmd" --accept-defaults --save "$@" \
        run "Quellith9.$command" 2>&1) || failed=1
    seconds=$(elapsed "$start" "$(now)")
    total=$(awk -v a="$total" -v b="$seconds" 'BEGIN { printf "%.2f", a + b }')
    echo "== $command: $seconds s"
    grep '^message box' <<<"$log" | sed 's/^/   /' || true
    # A step succeeded only when its command said so; an error or a silent end is a failure.
    if ! grep -q 'successfully completed!' <<<"$log"; then
        echo "   (no success message)"
        failed=1
    fi
}

for command in clsFillSinks clsFlowDirection clsFlowAccumulation clsStreamDefinition \
    clsStreamSegmentation clsWatershedDelineation clsWatershedPolyPro clsStreamSegmentlinePro \
    clsAggregatedWatershed clsDrainagePoint clsCatchmentLongestFp; do
    step "$command"
done
# The slopes are those of the raw grid, whose vertical unit the file does not name: the slope
# takes it to be the linear unit when the user says Yes.
"${plotvane[@]}" --name RawDEM add "$out/terrain.qmd" "$out/source/trinidad.tif" >/dev/null
step clsSlope --answer 'msgbox: Yes'
step clsSlopeGE30
step clsSlopeGE30N

# The document opens in the window on the relief with the vector results over it: the filled
# DEM stretched along an elevation ramp under the catchments' outlines, the longest flow paths,
# and the drainage lines and points; the other grids and the adjoint catchments (which cover
# the catchments) are hidden. Colours are red + 256 green + 65536 blue.
/usr/bin/python3 - "$out/terrain.qmd" <<'ARRANGE'
import sys
import xml.etree.ElementTree as ET

path = sys.argv[1]
tree = ET.parse(path)
layers = tree.getroot().find("maps/map/layers")
order = ["DrainagePoint", "DrainageLine", "LongestFlowPathCat", "Catchment", "AdjointCatchment",
         "NerinDEM"]
shown = {"DrainagePoint", "LongestFlowPathCat", "DrainageLine", "Catchment", "NerinDEM"}


def symbol(kind, rgb, style, size, width, outline=None):
    node = ET.Element("symbol", kind=kind, rgb=str(rgb), dither="true", style=str(style),
                      size=str(size), width=str(width), angle="0", xOffset="0", yOffset="0",
                      rop2="13")
    if outline is not None:
        node.append(outline)
    return node


def simple(node=None, scheme=None):
    renderer = ET.Element("renderer", kind="simple", fieldIsText="true", useDefaultSymbol="true",
                          minimumBreak="0")
    if scheme:
        renderer.set("colorScheme", scheme)
    if node is not None:
        renderer.append(node)
    return renderer


outline = symbol("line", 3947580, 0, 8, 0.9)
outline.tag = "outline"
styles = {
    "NerinDEM": simple(scheme="Elevation"),
    "Catchment": simple(symbol("fill", 16777215, 1, 8, 1, outline)),
    "DrainageLine": simple(symbol("line", 16740352, 0, 8, 1.4)),
    "LongestFlowPathCat": simple(symbol("line", 6316196, 0, 8, 0.7)),
    "DrainagePoint": simple(symbol("marker", 1316070, 0, 4.5, 1)),
}
every = list(layers)
placed = [layer for name in order for layer in every if layer.get("name") == name]
rest = [layer for layer in every if layer not in placed]
for layer in every:
    layers.remove(layer)
for layer in placed + rest:
    name = layer.get("name")
    layer.set("visible", "true" if name in shown else "false")
    if name in styles:
        for old in layer.findall("renderer"):
            layer.remove(old)
        layer.append(styles[name])
    layers.append(layer)
ET.indent(tree, "  ")
tree.write(path + ".arranged", encoding="UTF-8", xml_declaration=True)
ARRANGE
mv "$out/terrain.qmd.arranged" "$out/terrain.qmd"
"${plotvane[@]}" show "$out/terrain.qmd" >/dev/null

echo "== chain: $total s"
echo "output folder: $out"
echo "   document:        $out/terrain.qmd"
echo "   grids:           $out/Layers/*.tif"
echo "   feature classes: $out/terrain.gpkg"
if [ "$failed" -ne 0 ]; then
    echo "demo: a step failed (see its messages above)" >&2
    exit 1
fi
