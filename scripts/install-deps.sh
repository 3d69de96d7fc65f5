#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need, then the project's own
# GDAL (scripts/build-gdal.sh). This file is the only place that lists the packages. Idempotent:
# apt-get runs only when something is missing, and GDAL is built only when its prefix does not
# already hold the same build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config clang-format
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # data and geometry; Debian's GDAL tools stand for another program reading our files
    gdal-bin libgeos-dev libproj-dev proj-data
    # what our own GDAL build downloads, checks and links (its drivers and GeoTIFF codecs)
    curl xz-utils patch libtiff-dev libgeotiff-dev libpng-dev libjpeg-dev
    zlib1g-dev libdeflate-dev libzstd-dev liblzma-dev libexpat1-dev libjson-c-dev
    # the TIN module (CGAL is header-only on GMP, MPFR and Boost)
    libcgal-dev libgmp-dev libmpfr-dev libboost-dev
    # XML
    libpugixml-dev libxml2-utils
    # workbooks: reading and filling .xlsx (minizip), the template generator (libxlsxwriter), the
    # round-trip test script (openpyxl)
    libminizip-dev libxlsxwriter-dev python3-openpyxl
    # databases
    libsqlite3-dev sqlite3 libpq-dev postgresql postgresql-15-postgis-3
    # a kill at a chosen system call of a run (the acceptance tests' interrupted commits)
    strace
    # the demo's elevation grid
    libncarg-data
    # the host's window (Qt 6 Widgets), its smoke test on a virtual display and its screenshot
    qt6-base-dev xvfb xauth fonts-dejavu-core
    # a test tool that sends a window the close a window manager sends and a user's clicks and
    # keys (xcb and its test input extension)
    libxcb1-dev libxcb-xtest0-dev
    # a window manager on that display, for the tests of how windows stack, and xprop to read
    # what it says of them by hand
    openbox x11-utils
    # a printed page read back as a picture
    poppler-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

"$here/build-gdal.sh"
