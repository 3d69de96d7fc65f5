#pragma once

#include "platform/raster/AnyGrid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::raster
{

/// The GDAL creation options ("KEY=VALUE") every GeoTIFF of ours is written with, for a band of
/// the cell type and `cells` cells: tiled, compressed on the threads worth starting for that many
/// cells (GeoTiffThreads), a BigTIFF where the size needs it. Why each codec was chosen is told
/// where they are made.
std::vector<std::string> GeoTiffCreationOptions(CellType type, std::int64_t cells);

/// The GDAL open options ("KEY=VALUE") our GeoTIFFs are read with, for a read of `cells` cells
/// at once (0: no cells, only what the file says of itself).
std::vector<std::string> GeoTiffOpenOptions(std::int64_t cells);

/// The NUM_THREADS option of the GeoTIFF driver for `cells` cells coded at once: the threads
/// worth starting on them (ThreadsForCells of the machine's processors). Nothing when the user
/// chose GDAL's threads (GDAL_NUM_THREADS), which GDAL then takes.
std::vector<std::string> GeoTiffThreads(std::int64_t cells);

/// The threads the GeoTIFF driver decodes a read of `cells` cells on: those the user chose
/// (GDAL_NUM_THREADS, read as GDAL reads it: a number or ALL_CPUS) or else GeoTiffThreads'.
int GeoTiffReadThreads(std::int64_t cells);

} // namespace platform::raster
