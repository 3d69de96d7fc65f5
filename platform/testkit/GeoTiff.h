#pragma once

#include "platform/raster/RasterDataset.h"

#include <filesystem>
#include <string>

namespace platform::testkit
{

/// Writes a grid as a GeoTIFF (through the platform's own writer) for tests of any module.
inline raster::RasterDataset WriteGeoTiff(const std::filesystem::path& path,
                                          const raster::AnyGrid& grid, const std::string& wkt = {})
{
    return raster::RasterDataset::Create(path, grid, wkt);
}

/// Reads a GeoTIFF's first band as T.
template <class T> raster::Grid<T> ReadGeoTiff(const std::filesystem::path& path)
{
    return raster::RasterDataset::Open(path).ReadAs<T>();
}

} // namespace platform::testkit
