// Private to platform/raster: RAII wrappers over GDAL handles. Never include from outside.
#pragma once

#include <gdal.h>
#include <memory>
#include <string>

namespace platform::raster::detail
{

/// Registers the GDAL drivers once per process, and keeps GDAL's messages off stderr: our
/// errors carry them instead.
void EnsureGdal();

struct DatasetClose {
    void operator()(GDALDatasetH h) const noexcept
    {
        if (h)
            GDALClose(h);
    }
};
using DatasetHandle = std::unique_ptr<void, DatasetClose>;

/// The last GDAL error message, or "unknown reason".
std::string LastGdalMessage();

} // namespace platform::raster::detail
