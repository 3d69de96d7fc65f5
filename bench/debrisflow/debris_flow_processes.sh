#!/usr/bin/env bash
# bench/debrisflow/debris_flow_processes.sh [SIDE] [BASINS] [AREAS]: the three debris-flow
# commands as a user runs them, each a process of the host on GeoTIFF and GeoPackage files,
# beside the baselines of their bounds that debris_flow_bench measures on the same data
# (defaults: 4000 x 4000 cells, 5,000 basins, 100,000 drainage areas). Prints the best wall time
# of three runs. Needs a build in build/ and /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/debris-flow-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/debris_flow_bench" "$work" "${1:-4000}" "${2:-5000}" "${3:-100000}"
plotvane=("$bin/plotvane" --plugins "$root/build/plugins")
parameters=$work/parameters.qmd
"${plotvane[@]}" new "$parameters" >/dev/null
"${plotvane[@]}" --name DrainageArea add "$parameters" "$work/basins.gpkg" DrainageArea >/dev/null
for grid in WshSlope WshSlopeGE30 WshBurn WshSorting WshOrganic WshPermeability WshDrainage; do
    "${plotvane[@]}" --name "$grid" add "$parameters" "$work/$grid.tif" >/dev/null
done
areas=$work/areas.qmd
"${plotvane[@]}" new "$areas" >/dev/null
for layer in DrainageArea LongestFlowPath BatchPoint; do
    "${plotvane[@]}" --name "$layer" add "$areas" "$work/areas.gpkg" "$layer" >/dev/null
done

# timed LABEL COMMAND...: the best of three runs.
timed() {
    local label=$1
    shift
    local best=""
    for attempt in 1 2 3; do
        if ! /usr/bin/time -f "%e" -o "$work/time" "$@" >"$work/log" 2>&1; then
            echo "$label failed:" >&2
            cat "$work/log" >&2
            exit 1
        fi
        read -r wall <"$work/time"
        best=$(awk -v a="$best" -v b="$wall" 'BEGIN { print (a == "" || b < a) ? b : a }')
    done
    awk -v l="$label" -v w="$best" 'BEGIN { printf "%-58s %8.2f s\n", l, w }'
}

timed "Debris Flow Parameters (process)" "${plotvane[@]}" --document "$parameters" run \
    --answer 'form frmInputs: choose CboInputs(0)=DrainageArea; choose CboInputs(1)=WshSlope; choose CboInputs(2)=WshSlopeGE30; choose CboInputs(3)=WshBurn; choose CboInputs(4)=WshSorting; choose CboInputs(5)=WshOrganic; choose CboInputs(6)=WshPermeability; choose CboInputs(7)=WshDrainage; press cmdOK' \
    --accept-defaults Quellith9.clsBurnAreaParams
timed "Debris Flow Computation (process)" "${plotvane[@]}" --document "$areas" run \
    --answer 'form frmDebrisFlowDischarge: choose cboInputs(0)=DrainageArea; type txtI25Yr=40; type txtI10Yr=20; type txtI5Yr=10; type txtI2Yr=5; press cmdOK' \
    --accept-defaults Quellith9.clsDebrisFlow
timed "Debris Flow Computation (LA District) (process)" "${plotvane[@]}" --document "$areas" run \
    --answer 'form frmDebrisFlowLADistrict: choose cboinputs(0)=DrainageArea; choose cboinputs(1)=LongestFlowPath; choose cboinputs(2)=BatchPoint; choose cboPeakFlow=DrainageArea.PeakFlow; choose cboRainfall=DrainageArea.Rainfall; choose cboFireFactor=DrainageArea.FireFactor; choose cboDebrisField=DrainageArea.DebrisFlow; press cmdOK' \
    --accept-defaults Quellith9.clsDebrisFlowLADistrict
