#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. This file is the only
# place that lists them. Idempotent: apt-get runs only when something is missing.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config clang-format
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # data and geometry
    libgdal-dev gdal-bin libgeos-dev libproj-dev proj-data
    # the TIN module (CGAL is header-only on GMP, MPFR and Boost)
    libcgal-dev libgmp-dev libmpfr-dev libboost-dev
    # XML
    libpugixml-dev libxml2-utils
    # workbooks: reading and filling .xlsx (minizip), the template generator (libxlsxwriter), the
    # round-trip test script (openpyxl)
    libminizip-dev libxlsxwriter-dev python3-openpyxl
    # databases
    libsqlite3-dev sqlite3 libpq-dev postgresql postgresql-15-postgis-3
    # the demo's elevation grid
    libncarg-data
    # the host's window (Qt 6 Widgets), its smoke test on a virtual display and its screenshot
    qt6-base-dev xvfb xauth fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
