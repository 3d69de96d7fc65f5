#!/usr/bin/env bash
# bench/batch/batch_processes.sh [SIDE]: the terrain chain on a SIDE x SIDE fractal DEM
# (default 4000: 16 M cells) with generated streams and walls (dem_prep_bench), run two ways
# through the headless host: the thirteen single commands in turn, each a process reading its
# inputs and writing its output, and one process of Agree + Wall + Fill, whose steps hand their
# grids on in memory. Prints the best wall time of three runs and the largest peak memory of each,
# also as a multiple of the DEM's cells in memory (4 bytes a cell); the batch's target is at most
# 1.2 x the single commands' sum and 8 x the DEM. Both take the stream threshold the single
# command proposes, 1 percent of the largest accumulation. Threads: OMP_NUM_THREADS, default 15. Needs a build in build/ and
# /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/bin
side=${1:-4000}
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-15}
work=$(mktemp -d "${TMPDIR:-/tmp}/batch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/dem_prep_bench" "$work" "$side" >/dev/null
plotvane=("$bin/plotvane" --plugins "$root/build/plugins")
dem_mb=$(awk -v s="$side" 'BEGIN { printf "%.1f", s * s * 4 / 1048576 }')

# A fresh document of the inputs, so that every run starts from the same state.
fresh() {
    rm -rf "$work/run"
    mkdir -p "$work/run"
    doc=$work/run/chain.qmd
    "${plotvane[@]}" new "$doc" >/dev/null
    "${plotvane[@]}" --name RawDEM add "$doc" "$work/dem.tif" >/dev/null
    for layer in ExtWallPoly IntWallFeature; do
        "${plotvane[@]}" --name "$layer" add "$doc" "$work/walls.gpkg" "$layer" >/dev/null
    done
    "${plotvane[@]}" --name AgreeStream add "$doc" "$work/streams.gpkg" AgreeStream >/dev/null
}

# measure COMMAND...: adds the wall time and keeps the peak memory of one process.
measure() {
    if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/log" 2>&1; then
        echo "failed: $*" >&2
        cat "$work/log" >&2
        exit 1
    fi
    read -r wall kb <"$work/time"
    total=$(awk -v a="$total" -v b="$wall" 'BEGIN { print a + b }')
    peak=$((kb > peak ? kb : peak))
}

report() {
    awk -v l="$1" -v w="$2" -v p="$3" -v d="$dem_mb" \
        'BEGIN { printf "%-40s %8.2f s %8.0f MB  %4.1f x the DEM\n", l, w, p / 1024, p / 1024 / d }'
}

singles() {
    fresh
    local run=("${plotvane[@]}" --document "$doc" --save --accept-defaults run)
    measure "${run[@]}" --answer 'form frmDEMAgree: choose cboInputs(1)=AgreeStream; press cmdOK' \
        Quellith9.clsDEMAgree
    measure "${run[@]}" --answer 'form frmBuildWalls: choose cboInputs(0)=AgreeDEM; choose cboInputs(1)=ExtWallPoly; choose cboInputs(2)=IntWallFeature; press cmdOK' \
        Quellith9.clsBuildWalls
    measure "${run[@]}" --answer 'form frmFillSink: choose cboInputs(0)=WalledDEM; choose cboInputs(1)=Null; press cmdOK' \
        Quellith9.clsFillSinks
    measure "${run[@]}" --answer 'form frmInputs: choose CboInputs(1)=ExtWallPoly; press cmdOK' \
        Quellith9.clsFlowDirection
    measure "${run[@]}" Quellith9.clsFlowAccumulation
    measure "${run[@]}" --answer 'form frmStreamThreshold: press cmdOK' Quellith9.clsStreamDefinition
    for command in clsStreamSegmentation clsWatershedDelineation clsWatershedPolyPro \
        clsStreamSegmentlinePro clsAggregatedWatershed clsDrainagePoint; do
        measure "${run[@]}" "Quellith9.$command"
    done
}

batch() {
    fresh
    measure "${plotvane[@]}" --document "$doc" --accept-defaults \
        --answer "form frmOption1: choose cboInputs(2)=ExtWallPoly; choose cboInputs(3)=IntWallFeature; choose cboInputs(4)=Null; choose cboInputs(5)=Null; press cmdOK" \
        run Stagerun9.clsOption1
}

echo "processes, $OMP_NUM_THREADS threads, the DEM $dem_mb MB in memory:"
for way in singles batch; do
    best=""
    worst_peak=0
    for attempt in 1 2 3; do
        total=0
        peak=0
        "$way"
        best=$(awk -v a="$best" -v b="$total" 'BEGIN { print (a == "" || b < a) ? b : a }')
        worst_peak=$((peak > worst_peak ? peak : worst_peak))
    done
    report "$way" "$best" "$worst_peak"
done
