#!/usr/bin/env bash
# bench/gdb/shapefile_folder_nerinid.sh [MIB]: Assign NerinID on the user's class of 3 lines in a
# shapefile folder, through the headless host, alone in its folder and beside MIB (default 400)
# MiB of other classes (copies of a class of points written by hand), which the run must not
# read. Prints the best wall time of five runs of each and their ratio; the target is at most
# 1.5. Needs a build in build/, ogr2ogr and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/bin
mib=${1:-400}
work=$(mktemp -d "${TMPDIR:-/tmp}/shpfolder-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
plotvane=("$bin/plotvane" --plugins "$root/build/plugins")

cat >"$work/lines.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Name": "a"}, "geometry": {"type": "LineString",
  "coordinates": [[500100, 4399500], [500400, 4399500]]}},
 {"type": "Feature", "properties": {"Name": "b"}, "geometry": {"type": "LineString",
  "coordinates": [[500400, 4399500], [500700, 4399400]]}},
 {"type": "Feature", "properties": {"Name": "c"}, "geometry": {"type": "LineString",
  "coordinates": [[500400, 4399800], [500400, 4399500]]}}]}
JSON

# A point shapefile of count points and one numeric field, written by hand (fast at any size).
python3 - "$work/Points" 1000000 <<'PY'
import struct, sys
stem, count = sys.argv[1], int(sys.argv[2])
def header(length_words):
    return (struct.pack('>7i', 9994, 0, 0, 0, 0, 0, length_words) +
            struct.pack('<2i', 1000, 1) + struct.pack('<8d', 500000, 4300000, 600000, 4400000, 0, 0, 0, 0))
with open(stem + '.shp', 'wb') as shp, open(stem + '.shx', 'wb') as shx:
    shp.write(header((100 + count * 28) // 2)); shx.write(header((100 + count * 8) // 2))
    offset = 50
    for i in range(count):
        shp.write(struct.pack('>2i', i + 1, 10) + struct.pack('<i2d', 1, 500000 + i % 1000, 4300000 + i // 1000))
        shx.write(struct.pack('>2i', offset, 10)); offset += 14
with open(stem + '.dbf', 'wb') as dbf:
    dbf.write(struct.pack('<4BIHH20x', 3, 126, 1, 1, count, 65, 11))
    dbf.write(b'N' + b'\0' * 10 + b'N' + b'\0' * 4 + bytes([10, 0]) + b'\0' * 14 + b'\r')
    for i in range(count):
        dbf.write(b' ' + str(i).rjust(10).encode())
    dbf.write(b'\x1a')
PY
class_mib=$(du -m -c "$work"/Points.* | tail -1 | cut -f1)

# A folder with the lines and, when asked, copies of the points up to the size given.
folder() {
    local dir=$work/$1 bulk=$2
    mkdir -p "$dir"
    ogr2ogr -q -a_srs EPSG:32613 "$dir/Lines.shp" "$work/lines.geojson"
    local made=0 n=0
    while [ "$made" -lt "$bulk" ]; do
        n=$((n + 1))
        for ext in shp shx dbf; do cp "$work/Points.$ext" "$dir/Other$n.$ext"; done
        made=$((made + class_mib))
    done
    "${plotvane[@]}" new "$dir.qmd" >/dev/null
    "${plotvane[@]}" --name Lines add "$dir.qmd" "$dir/Lines.shp" >/dev/null
}

# best DOC: the best wall time of five runs of Assign NerinID (the first run numbers, the next
# renumber over the numbers there).
best() {
    local doc=$1 fastest=
    for _ in 1 2 3 4 5; do
        local start end
        start=$(date +%s.%N)
        "${plotvane[@]}" --document "$doc" --save --answer \
            "form frmAssignNerinID: tick lboLayers=Lines; select optOverwriteYes; press cmdOK" \
            --accept-defaults run Quellith9.clsAssignNerinID >"$work/log" 2>&1 ||
            { cat "$work/log" >&2; exit 1; }
        end=$(date +%s.%N)
        fastest=$(awk -v a="$fastest" -v s="$start" -v e="$end" \
            'BEGIN { t = e - s; print (a == "" || t < a) ? t : a }')
    done
    echo "$fastest"
}

folder alone 0
folder beside "$mib"
sync
alone=$(best "$work/alone.qmd")
beside=$(best "$work/beside.qmd")
others=$(du -m -c "$work"/beside/Other* | tail -1 | cut -f1)
awk -v a="$alone" -v b="$beside" -v m="$others" 'BEGIN {
    printf "Assign NerinID on 3 lines, alone in the folder:    %.3f s\n", a
    printf "the same beside %d MiB of other classes:          %.3f s\n", m, b
    printf "ratio: %.2f (target at most 1.5)\n", b / a }'
