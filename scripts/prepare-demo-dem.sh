#!/usr/bin/env bash
# Prepares the demo's elevation grid from the Trinidad DEM that Debian's libncarg-data ships:
# geographic, 3 arc-seconds, elevations in feet. Reprojected to UTM zone 13 N at 90 m and
# converted to metres, as a tiled GeoTIFF. Usage: prepare-demo-dem.sh OUTPUT.tif
set -euo pipefail
out=${1:?usage: prepare-demo-dem.sh OUTPUT.tif}
source_dem=/usr/share/ncarg/data/cdf/trinidad.nc
[ -f "$source_dem" ] || { echo "missing $source_dem (package libncarg-data)" >&2; exit 1; }
[ -f "$out" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gdalwarp -q -s_srs EPSG:4326 -t_srs EPSG:32613 -tr 90 90 -r bilinear -srcnodata -999 \
    -dstnodata -9999 -ot Float32 "$source_dem" "$work/feet.tif"
gdal_translate -q -scale 0 1 0 0.3048 -a_nodata -9999 -ot Float32 -co TILED=YES \
    -co COMPRESS=DEFLATE "$work/feet.tif" "$work/metres.tif"
mkdir -p "$(dirname "$out")"
mv "$work/metres.tif" "$out"
