#pragma once

#include "platform/raster/AnyGrid.h"

#include <string>
#include <vector>

namespace platform::raster
{

/// The GDAL creation options ("KEY=VALUE") every GeoTIFF of ours is written with, for a band of
/// the cell type: tiled, compressed, a BigTIFF where the size needs it. Why each codec was chosen
/// is told where they are made.
std::vector<std::string> GeoTiffCreationOptions(CellType type);

/// The GDAL open options ("KEY=VALUE") our GeoTIFFs are read with.
std::vector<std::string> GeoTiffOpenOptions();

} // namespace platform::raster
