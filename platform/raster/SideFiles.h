// Private to platform/raster: the side files GDAL keeps beside a raster file.
#pragma once

#include <filesystem>

namespace platform::raster::detail
{

/// Removes the side files (".aux.xml", ".ovr", ".msk") of the raster at path, as an output is
/// removed (inside a run: when it ends well). A raster written in place of another calls it: the
/// old raster's side files would lay their georeference or statistics over the new one.
void RemoveSideFiles(const std::filesystem::path& path);

} // namespace platform::raster::detail
