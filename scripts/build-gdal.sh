#!/usr/bin/env bash
# Builds the project's own GDAL: the version Debian 12 ships (3.6.2, from Debian's own source
# package with Debian's patches applied) with only the drivers and libraries the tool set uses.
# Debian's libgdal brings about 115 libraries whose relocations cost every process ~30 ms before
# main(); this one links 18 directly (the C and C++ runtime among them), 52 with theirs (most of
# them PROJ's and PostgreSQL's client library's). Debian's gdal-bin tools stay as they are and
# keep using Debian's library: the tests use them as another program reading our files.
#
# Installs into GDAL_PREFIX (default /opt/hydrology-gdal) and skips everything when the prefix
# already holds this build (same source, patches and options). The library is named
# libhydrology-gdal so that a binary that lost its run path fails to start instead of silently
# loading Debian's libgdal.
#
# Environment: GDAL_PREFIX, GDAL_BUILD_DIR (sources and build tree, default a cache folder),
# GDAL_BUILD_JOBS (default: all cores).
set -euo pipefail

prefix=${GDAL_PREFIX:-/opt/hydrology-gdal}
work=${GDAL_BUILD_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/hydrology-gdal}
jobs=${GDAL_BUILD_JOBS:-$(nproc)}

version=3.6.2
debian_revision=1
pool=http://deb.debian.org/debian/pool/main/g/gdal
orig=gdal_${version}+dfsg.orig.tar.xz
debian=gdal_${version}+dfsg-${debian_revision}.debian.tar.xz
# The checksums of the signed gdal_3.6.2+dfsg-1.dsc: nothing downloaded is unpacked unless it
# matches.
declare -A sha256=(
    [$orig]=033e50bb87874f99dbf29bde3e78af1b5f67dc358389b3cc892a5d34019eab81
    [$debian]=129f9c7a1c87d6b9d5f678b656b77669549cfb22aa8db1406aa7ed657ada1e32
)

# Drivers: GeoTIFF, MEM and VRT are always built; the vector ones are the workspace kinds
# (shapefile folders, GeoPackage over the SQLite driver, PostgreSQL, which GDAL builds only
# beside its SQL dump driver) plus the workbooks (XLSX) and the window's screenshot (PNG).
# Libraries: what those drivers and the GeoTIFF codecs need.
# LERC is GDAL's internal copy, as in Debian's build, so that written files are the same bytes.
options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DGDAL_LIB_OUTPUT_NAME=hydrology-gdal
    -DGDAL_HIDE_INTERNAL_SYMBOLS=ON
    -DBUILD_APPS=OFF
    -DBUILD_TESTING=OFF
    -DBUILD_DOCS=OFF
    -DBUILD_PYTHON_BINDINGS=OFF
    -DBUILD_JAVA_BINDINGS=OFF
    -DBUILD_CSHARP_BINDINGS=OFF
    -DENABLE_GNM=OFF
    -DGDAL_USE_EXTERNAL_LIBS=OFF
    -DGDAL_USE_INTERNAL_LIBS=OFF
    -DGDAL_BUILD_OPTIONAL_DRIVERS=OFF
    -DOGR_BUILD_OPTIONAL_DRIVERS=OFF
    -DGDAL_USE_ZLIB=ON
    -DGDAL_USE_DEFLATE=ON
    -DGDAL_USE_ZSTD=ON
    -DGDAL_USE_LIBLZMA=ON
    -DGDAL_USE_LERC_INTERNAL=ON
    -DGDAL_USE_TIFF=ON
    -DGDAL_USE_GEOTIFF=ON
    -DGDAL_USE_JPEG=ON
    -DGDAL_USE_PNG=ON
    -DGDAL_USE_EXPAT=ON
    -DGDAL_USE_JSONC=ON
    -DGDAL_USE_ICONV=ON
    -DGDAL_USE_SQLITE3=ON
    -DGDAL_USE_POSTGRESQL=ON
    -DGDAL_USE_GEOS=ON
    -DGDAL_ENABLE_DRIVER_PNG=ON
    -DOGR_ENABLE_DRIVER_SHAPE=ON
    -DOGR_ENABLE_DRIVER_SQLITE=ON
    -DOGR_ENABLE_DRIVER_GPKG=ON
    -DOGR_ENABLE_DRIVER_PG=ON
    -DOGR_ENABLE_DRIVER_PGDUMP=ON
    -DOGR_ENABLE_DRIVER_XLSX=ON
)
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

key="gdal ${version}+dfsg-${debian_revision} ${sha256[$orig]} ${sha256[$debian]} ${options[*]}"
stamp=$prefix/share/hydrology-gdal/build-key
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
    exit 0
fi

mkdir -p "$work"
cd "$work"
matches() { echo "${sha256[$1]}  $1" | sha256sum --check --quiet 2>/dev/null; }
for file in "$orig" "$debian"; do
    if [ ! -f "$file" ] || ! matches "$file"; then
        curl -fsS -o "$file.part" "$pool/$file"
        mv "$file.part" "$file"
    fi
    if ! matches "$file"; then
        echo "$file does not have the expected SHA-256; refusing to build it" >&2
        rm -f "$file"
        exit 1
    fi
done

source=$work/gdal-$version
rm -rf "$source" "$work/debian" "$work/build"
tar -xJf "$orig"
tar -xJf "$debian"
while read -r patch; do
    case "$patch" in '' | '#'*) continue ;; esac
    patch -d "$source" -p1 --quiet <"$work/debian/patches/$patch"
done <"$work/debian/patches/series"

# A failed step leaves the prefix as it was and names its log.
step() {
    local log=$work/$1.log
    shift
    if ! "$@" >"$log" 2>&1; then
        echo "Building GDAL failed; see $log" >&2
        exit 1
    fi
}
step configure cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_RPATH="$prefix/lib" "${launcher[@]}" "${options[@]}"
step build cmake --build "$work/build" -j "$jobs"

install=()
if ! mkdir -p "$prefix" 2>/dev/null || [ ! -w "$prefix" ]; then
    install=(sudo)
fi
# Only a previous build of ours is replaced whole; any other folder is never emptied.
if [ -f "$stamp" ]; then
    "${install[@]}" rm -rf "$prefix"
fi
step install "${install[@]}" cmake --install "$work/build"
"${install[@]}" mkdir -p "$(dirname "$stamp")"
echo "$key" | "${install[@]}" tee "$stamp" >/dev/null
rm -rf "$source" "$work/debian" "$work/build"
echo "GDAL $version with the tool set's drivers is in $prefix"
