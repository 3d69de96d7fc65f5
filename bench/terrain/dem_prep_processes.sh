#!/usr/bin/env bash
# bench/terrain/dem_prep_processes.sh [SIDE]: Fill Sinks, Build Walls and DEM Reconditioning as a
# user runs them, each command a process of the host on GeoTIFF and GeoPackage files, beside the
# baseline of the bounds: gdal_translate reading the DEM and writing it as a tiled LZW GeoTIFF.
# The data and the in-process times of the computations come from dem_prep_bench (SIDE x SIDE
# cells, default 4000: 16 M). Prints the best wall time of three runs and the largest peak memory
# of each, the latter also as a multiple of the DEM's cells in memory (4 bytes a cell). Threads:
# OMP_NUM_THREADS, default 15. Needs a build in build/ and /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/bin
side=${1:-4000}
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-15}
work=$(mktemp -d "${TMPDIR:-/tmp}/dem-prep-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/dem_prep_bench" "$work" "$side"
plotvane=("$bin/plotvane" --plugins "$root/build/plugins")
doc=$work/prep.qmd
"${plotvane[@]}" new "$doc" >/dev/null
"${plotvane[@]}" --name DEM add "$doc" "$work/dem.tif" >/dev/null
"${plotvane[@]}" --name RawDEM add "$doc" "$work/dem.tif" >/dev/null
for layer in ExtWallPoly IntWallFeature; do
    "${plotvane[@]}" --name "$layer" add "$doc" "$work/walls.gpkg" "$layer" >/dev/null
done
"${plotvane[@]}" --name AgreeStream add "$doc" "$work/streams.gpkg" AgreeStream >/dev/null
dem_mb=$(awk -v s="$side" 'BEGIN { printf "%.1f", s * s * 4 / 1048576 }')

# timed LABEL OUTPUT COMMAND...: three runs, each after the output of the one before is gone.
timed() {
    local label=$1 output=$2
    shift 2
    local best="" peak=0
    for attempt in 1 2 3; do
        rm -f "$output"
        if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/log" 2>&1; then
            echo "$label failed:" >&2
            cat "$work/log" >&2
            exit 1
        fi
        read -r wall kb <"$work/time"
        best=$(awk -v a="$best" -v b="$wall" 'BEGIN { print (a == "" || b < a) ? b : a }')
        peak=$((kb > peak ? kb : peak))
    done
    awk -v l="$label" -v w="$best" -v p="$peak" -v d="$dem_mb" \
        'BEGIN { printf "%-44s %8.2f s %8.0f MB  %4.1f x the DEM\n", l, w, p / 1024, p / 1024 / d }'
}

echo "processes, $OMP_NUM_THREADS threads, the DEM $dem_mb MB in memory:"
timed "baseline: gdal_translate to LZW" "$work/baseline.tif" \
    gdal_translate -q -co TILED=YES -co COMPRESS=LZW "$work/dem.tif" "$work/baseline.tif"
run=("${plotvane[@]}" --document "$doc" --accept-defaults run)
timed "Fill Sinks (Fill All)" "$work/Layers/NerinDEM.tif" "${run[@]}" Quellith9.clsFillSinks
timed "Build Walls (ring, 1,000 lines of 2 cells)" "$work/Layers/WalledDEM.tif" "${run[@]}" \
    --answer 'form frmBuildWalls: choose cboInputs(1)=ExtWallPoly; choose cboInputs(2)=IntWallFeature; type txtWallBuffer=2; press cmdOK' \
    Quellith9.clsBuildWalls
timed "DEM Reconditioning (5 cells, drops of 10)" "$work/Layers/AgreeDEM.tif" "${run[@]}" \
    --answer 'form frmDEMAgree: choose cboInputs(1)=AgreeStream; press cmdOK' \
    Quellith9.clsDEMAgree
