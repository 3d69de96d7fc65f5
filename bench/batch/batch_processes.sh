#!/usr/bin/env bash
# bench/batch/batch_processes.sh [SIDE [OPTION...]]: the batch options on a SIDE x SIDE fractal
# DEM (default 4000: 16 M cells) with generated streams and walls (dem_prep_bench), each run two
# ways through the headless host: the single commands of its steps in turn, each a process
# reading its inputs and writing its output, and one process of the option, whose steps hand
# their grids on in memory. OPTION is 1 (Agree + Wall + Fill), 2 (Wall + Fill), 3 (Catchment
# Processing Only, on the flow grids of a fill of the DEM), 4 (Agree + Fill) or 5 (Fill); all of
# them by default. Prints, per option and way, the best wall time of three runs and the largest
# peak memory, also as a multiple of the DEM's cells in memory (4 bytes a cell), and the option's
# time as a multiple of its single commands' and of its steps' own time (the grid steps in
# memory, each output written once, by batch_steps_bench, and the vector steps as the single
# commands' processes); the target is at most 1.2 x its steps and 8 x the DEM. All
# take the stream threshold the single command proposes, 1 percent of the largest accumulation.
# Threads: OMP_NUM_THREADS, default 15. Needs a build in build/ and /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/bin
side=${1:-4000}
shift || true
options=("$@")
[ ${#options[@]} -gt 0 ] || options=(1 2 3 4 5)
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-15}
work=$(mktemp -d "${TMPDIR:-/tmp}/batch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/dem_prep_bench" "$work" "$side" >/dev/null
plotvane=("$bin/plotvane" --plugins "$root/build/plugins")
dem_mb=$(awk -v s="$side" 'BEGIN { printf "%.1f", s * s * 4 / 1048576 }')

# A fresh document of the inputs, so that every run starts from the same state; the flow grids
# of Catchment Processing Only are made once (flows) and added, under the names the single
# commands look for, while with_flows is set.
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
    if [ "${with_flows:-}" = 1 ]; then
        for grid in FlowDirGrid FlowAccGrid; do
            "${plotvane[@]}" --name "$grid" add "$doc" "$work/flows/$grid.tif" >/dev/null
        done
    fi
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
    last_wall=$wall
    peak=$((kb > peak ? kb : peak))
}

report() {
    awk -v l="$1" -v w="$2" -v p="$3" -v d="$dem_mb" -v r="${4:-}" \
        'BEGIN { printf "%-32s %8.2f s %8.0f MB  %4.1f x the DEM%s\n", l, w, p / 1024, p / 1024 / d, r }'
}

# single COMMAND [ANSWER...]: one single command; the vector steps' times add up in vectors.
single() {
    local command=$1
    shift
    measure "${plotvane[@]}" --document "$doc" --save --accept-defaults "$@" run "Quellith9.$command"
    case $command in
    clsWatershedPolyPro | clsStreamSegmentlinePro | clsAggregatedWatershed | clsDrainagePoint)
        vectors=$(awk -v a="$vectors" -v b="$last_wall" 'BEGIN { print a + b }') ;;
    esac
}

# The single commands from the flow direction on: the directions of NerinDEM, inside the outer
# wall when one is named.
catchment_singles() {
    single clsFlowDirection --answer "form frmInputs: choose CboInputs(0)=NerinDEM; choose CboInputs(1)=$1; press cmdOK"
    single clsFlowAccumulation --answer 'form frmInputs: choose CboInputs(0)=FlowDirGrid; press cmdOK'
    stream_singles
}

# The single commands from the stream definition on, on the grids FlowDirGrid and FlowAccGrid;
# every form names its layers (a form's default raster is the map's first).
stream_singles() {
    single clsStreamDefinition --answer 'form frmInputs: choose CboInputs(0)=FlowAccGrid; press cmdOK' \
        --answer 'form frmStreamThreshold: press cmdOK'
    single clsStreamSegmentation \
        --answer 'form frmInputs: choose CboInputs(0)=FlowDirGrid; choose CboInputs(1)=StreamGrid; press cmdOK'
    single clsWatershedDelineation \
        --answer 'form frmInputs: choose CboInputs(0)=FlowDirGrid; choose CboInputs(1)=LinkGrid; press cmdOK'
    single clsWatershedPolyPro --answer 'form frmInputs: choose CboInputs(0)=CatchmentGrid; press cmdOK'
    single clsStreamSegmentlinePro \
        --answer 'form frmInputs: choose CboInputs(0)=LinkGrid; choose CboInputs(1)=FlowDirGrid; press cmdOK'
    single clsAggregatedWatershed
    single clsDrainagePoint \
        --answer 'form frmInputs: choose CboInputs(0)=FlowAccGrid; choose CboInputs(1)=CatchmentGrid; choose CboInputs(2)=Catchment; press cmdOK'
}

agree() {
    single clsDEMAgree --answer 'form frmDEMAgree: choose cboInputs(1)=AgreeStream; press cmdOK'
}
walls() {
    single clsBuildWalls --answer "form frmBuildWalls: choose cboInputs(0)=$1; choose cboInputs(1)=ExtWallPoly; choose cboInputs(2)=IntWallFeature; press cmdOK"
}
fill() {
    single clsFillSinks --answer "form frmFillSink: choose cboInputs(0)=$1; choose cboInputs(1)=Null; press cmdOK"
}

singles_1() { agree; walls AgreeDEM; fill WalledDEM; catchment_singles ExtWallPoly; }
singles_2() { walls RawDEM; fill WalledDEM; catchment_singles ExtWallPoly; }
singles_3() { stream_singles; }
singles_4() { agree; fill AgreeDEM; catchment_singles Null; }
singles_5() { fill RawDEM; catchment_singles Null; }

batch_run() {
    measure "${plotvane[@]}" --document "$doc" --accept-defaults --answer "form $1: $2press cmdOK" \
        run "Stagerun9.cls${1#frm}"
}
batch_1() { batch_run frmOption1 'choose cboInputs(2)=ExtWallPoly; choose cboInputs(3)=IntWallFeature; choose cboInputs(4)=Null; choose cboInputs(5)=Null; '; }
batch_2() { batch_run frmOption2 'choose cboInputs(1)=ExtWallPoly; choose cboInputs(2)=IntWallFeature; choose cboInputs(3)=Null; choose cboInputs(4)=Null; '; }
batch_3() { batch_run frmOption3 'choose cboInputs(0)=RawDEM; choose cboInputs(1)=FlowDirGrid; choose cboInputs(2)=FlowAccGrid; '; }
batch_4() { batch_run frmOption4 'choose cboInputs(1)=AgreeStream; choose cboInputs(2)=Null; '; }
batch_5() { batch_run frmOption5 'choose cboInputs(1)=Null; '; }

# The flow grids Catchment Processing Only starts from: a fill of the DEM and its flows.
flows() {
    fresh
    total=0
    peak=0
    fill RawDEM
    single clsFlowDirection --answer 'form frmInputs: choose CboInputs(0)=NerinDEM; choose CboInputs(1)=Null; press cmdOK'
    single clsFlowAccumulation --answer 'form frmInputs: choose CboInputs(0)=FlowDirGrid; press cmdOK'
    mkdir -p "$work/flows"
    cp "$work/run/Layers/FlowDirGrid.tif" "$work/run/Layers/FlowAccGrid.tif" "$work/flows/"
}

# best WAY: the best time of three runs of that way (after a fresh document each) and the
# largest peak memory, in the globals best and worst_peak.
best_of_three() {
    best=""
    best_vectors=""
    worst_peak=0
    for attempt in 1 2 3; do
        fresh
        total=0
        vectors=0
        peak=0
        "$1"
        best=$(awk -v a="$best" -v b="$total" 'BEGIN { print (a == "" || b < a) ? b : a }')
        best_vectors=$(awk -v a="$best_vectors" -v b="$vectors" 'BEGIN { print (a == "" || b < a) ? b : a }')
        worst_peak=$((peak > worst_peak ? peak : worst_peak))
    done
}

for option in "${options[@]}"; do
    [ "$option" != 3 ] || [ -f "$work/flows/FlowDirGrid.tif" ] || flows
done
echo "processes, $OMP_NUM_THREADS threads, the DEM $dem_mb MB in memory (the singles make no relief):"
for option in "${options[@]}"; do
    with_flows=$([ "$option" = 3 ] && echo 1 || echo 0)
    best_of_three "singles_$option"
    singles_time=$best
    vector_time=$best_vectors
    report "option $option, single commands" "$best" "$worst_peak"
    # The steps' own time: the grid steps in memory, each output written once
    # (batch_steps_bench), and the vector steps as the single commands' processes.
    grids=$("$bin/batch_steps_bench" "$work" "$option" | awk '$3 == "sum" { print $4 }')
    steps_time=$(awk -v g="$grids" -v v="$vector_time" 'BEGIN { print g + v }')
    awk -v g="$grids" -v v="$vector_time" \
        'BEGIN { printf "%-32s %8.2f s (grid steps in memory %.2f s, vector commands %.2f s)\n", "option '"$option"', its steps", g + v, g, v }'
    best_of_three "batch_$option"
    ratio=$(awk -v b="$best" -v s="$singles_time" -v t="$steps_time" \
        'BEGIN { printf ", %.2f x the single commands, %.2f x its steps", b / s, b / t }')
    report "option $option, one batch run" "$best" "$worst_peak" "$ratio"
done
