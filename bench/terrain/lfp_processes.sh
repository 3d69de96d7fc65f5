#!/usr/bin/env bash
# bench/terrain/lfp_processes.sh [--dem FILE.tif | SIDE [THRESHOLD...]]: the longest flow paths
# of catchments and adjoint catchments and the three slope commands as a user runs them, each
# command a process of the host on GeoTIFF and GeoPackage files, beside the baselines of their
# bounds: Catchment Polygon Processing on the same catchments, and gdaldem slope -p writing a
# tiled LZW GeoTIFF (GDAL's read and write of the grid with the slope).
#
# With --dem the chain runs on that elevation grid (the demo's) through the commands, each
# dialog answered with its default. The timed commands have their layers chosen by name in their
# forms: a form's default is the map's first raster layer, which on grids added by hand is not
# the one the command needs. Otherwise lfp_bench_data makes a fractal DEM of SIDE x SIDE
# cells (default 4000: 16 M) and its directions, links and catchments, the streams starting at
# each THRESHOLD in cells (default 2000 and 500: about 4,300 and 17,600 catchments). The adjoint
# catchments get their identifiers by SQL, as the identifier tools would give them. Prints the
# best wall time of three runs and the largest peak memory of each command, and the counts of
# catchments. Threads: OMP_NUM_THREADS, default 15. Needs a build in build/, GDAL's utilities and
# /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/bin
dem=""
if [ "${1:-}" = "--dem" ]; then
    dem=$(realpath "$2")
    shift 2
fi
side=${1:-4000}
shift || true
thresholds=("$@")
if [ -n "$dem" ]; then
    thresholds=(default)
elif [ ${#thresholds[@]} -eq 0 ]; then
    thresholds=(2000 500)
fi
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-15}
work=$(mktemp -d "${TMPDIR:-/tmp}/lfp-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod -R go-w "$root/build/plugins"
plotvane=("$bin/plotvane" --plugins "$root/build/plugins")

# timed LABEL OUTPUT COMMAND...: three runs, each after the output of the one before is gone
# (OUTPUT "-" for none).
timed() {
    local label=$1 output=$2
    shift 2
    local best="" peak=0
    for attempt in 1 2 3; do
        [ "$output" = "-" ] || rm -f "$output"
        if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/log" 2>&1 ||
            grep -q "Error occurred" "$work/log"; then
            echo "$label failed:" >&2
            cat "$work/log" >&2
            exit 1
        fi
        read -r wall kb <"$work/time"
        best=$(awk -v a="$best" -v b="$wall" 'BEGIN { print (a == "" || b < a) ? b : a }')
        peak=$((kb > peak ? kb : peak))
    done
    awk -v l="$label" -v w="$best" -v p="$peak" \
        'BEGIN { printf "  %-46s %8.2f s %8.0f MB\n", l, w, p / 1024 }'
}

# choose LAYER...: the form's answer choosing the layers in the order of its inputs.
choose() {
    local answer="form frmInputs:" i=0
    for layer in "$@"; do
        answer+=" choose cboInputs($i)=$layer;"
        i=$((i + 1))
    done
    echo "$answer press cmdOK"
}

echo "$OMP_NUM_THREADS threads"
for threshold in "${thresholds[@]}"; do
    folder=$work/t$threshold
    mkdir -p "$folder"
    doc=$folder/lfp.qmd
    "${plotvane[@]}" new "$doc" >/dev/null
    base=("${plotvane[@]}" --document "$doc" --accept-defaults --save)
    run=("${base[@]}" run)
    if [ -n "$dem" ]; then
        raw=$dem
        "${plotvane[@]}" --name DEM add "$doc" "$dem" >/dev/null
        for command in clsFillSinks clsFlowDirection clsFlowAccumulation clsStreamDefinition \
            clsStreamSegmentation clsWatershedDelineation; do
            "${run[@]}" "Quellith9.$command" >/dev/null
        done
    else
        raw=$folder/RawDEM.tif
        "$bin/lfp_bench_data" "$folder" "$side" "$threshold" >/dev/null
        for grid in FlowDirGrid LinkGrid CatchmentGrid; do
            "${plotvane[@]}" --name "$grid" add "$doc" "$folder/$grid.tif" >/dev/null
        done
    fi
    cells=$(gdalinfo "$raw" | awk '/^Size is/ { gsub(",", ""); print $3 * $4 }')
    gpkg=$folder/lfp.gpkg
    echo " $(basename "$raw"), $cells cells, stream threshold $threshold:"
    timed "Catchment Polygon Processing (the baseline)" - \
        "${base[@]}" --answer "$(choose CatchmentGrid)" run Quellith9.clsWatershedPolyPro
    "${base[@]}" --answer "$(choose LinkGrid FlowDirGrid)" \
        run Quellith9.clsStreamSegmentlinePro >/dev/null
    "${base[@]}" --answer "$(choose DrainageLine Catchment)" \
        run Quellith9.clsAggregatedWatershed >/dev/null
    ogrinfo -q -dialect sqlite -sql "UPDATE AdjointCatchment SET NerinID = rowid" "$gpkg" >/dev/null
    catchments=$(ogrinfo -so "$gpkg" Catchment | awk '/Feature Count/ { print $3 }')
    adjoints=$(ogrinfo -so "$gpkg" AdjointCatchment | awk '/Feature Count/ { print $3 }')
    echo "  ($catchments catchments, $adjoints adjoint catchments)"
    timed "Longest Flow Path for Catchments" - \
        "${base[@]}" --answer "$(choose FlowDirGrid Catchment)" run Quellith9.clsCatchmentLongestFp
    timed "Longest Flow Path for Adjoint Catchments" - \
        "${base[@]}" --answer "$(choose FlowDirGrid AdjointCatchment LongestFlowPathCat)" \
        run Quellith9.clsAdjointLongestFP
    paths=$(ogrinfo -so "$gpkg" LongestFlowPathCat | awk '/Feature Count/ { print $3 }')
    adjointPaths=$(ogrinfo -so "$gpkg" LongestFlowPathAdjCat | awk '/Feature Count/ { print $3 }')
    echo "  ($paths catchment paths, $adjointPaths adjoint catchment paths)"
done

# The slopes need no catchments: on the last document, with the raw grid as RawDEM.
"${plotvane[@]}" --name RawDEM add "$doc" "$raw" >/dev/null
layers=$(dirname "$doc")/Layers
echo " slopes of $(basename "$raw"):"
timed "baseline: gdaldem slope -p to LZW" "$work/slope.tif" \
    gdaldem slope -q -p -co TILED=YES -co COMPRESS=LZW "$raw" "$work/slope.tif"
timed "Slope" "$layers/WshSlope.tif" "${plotvane[@]}" --document "$doc" --accept-defaults \
    --save --answer 'msgbox: Yes' --answer "$(choose RawDEM)" run Quellith9.clsSlope
timed "Slope greater than 30" "$layers/WshSlopeGE30.tif" \
    "${base[@]}" --answer "$(choose WshSlope)" run Quellith9.clsSlopeGE30
timed "Slope greater than 30 and facing North" "$layers/WshSlopeGE30N.tif" \
    "${base[@]}" --answer "$(choose RawDEM WshSlopeGE30)" run Quellith9.clsSlopeGE30N
