// Test support: a small DEM and what derives from it, written as real files. The 4 x 4 DEM
// (GeoTIFF) falls 10 per row to the south and 0.1 per column to the east, so its flow-direction
// grid (computed by the platform's operator, GeoTIFF) drains every column south into the bottom
// row and the bottom row east to the outlet in the south-east corner; its stream grid (the
// bottom row); a catchment grid of two halves; and a GeoPackage for catchments and lines.
#pragma once

#include "platform/analysis/FlowDirection.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/raster/Grid.h"
#include "platform/raster/RasterDataset.h"
#include "platform/testkit/GeoTiff.h"

#include <filesystem>
#include <memory>

namespace tools::shell::testing_support
{

struct HydroTestData {
    explicit HydroTestData(const std::filesystem::path& folder)
        : sr(std::make_shared<const platform::geometry::SpatialReference>(
              platform::geometry::SpatialReference::FromEpsg(32611)))
    {
        namespace raster = platform::raster;
        const raster::GridGeometry lattice{0.0, 40.0, 10.0, 4, 4};
        raster::Grid<float> elevations(lattice, 0.0f, -9999.0f);
        for (std::int64_t r = 0; r < 4; ++r)
            for (std::int64_t c = 0; c < 4; ++c)
                elevations(r, c) = static_cast<float>(100.0 - 10.0 * double(r) - 0.1 * double(c));
        const raster::Grid<std::uint8_t> directions = platform::analysis::FlowDirection(elevations);
        raster::Grid<std::int32_t> streams(lattice, -2147483647 - 1, -2147483647 - 1);
        for (std::int64_t c = 0; c < 4; ++c)
            streams(3, c) = 1;
        raster::Grid<std::int32_t> catchments(lattice, 1, -2147483647 - 1);
        for (std::int64_t r = 0; r < 4; ++r)
            for (std::int64_t c = 2; c < 4; ++c)
                catchments(r, c) = 2;
        const std::string wkt = sr->Wkt();
        dem = platform::testkit::WriteGeoTiff(folder / "dem.tif", elevations, wkt);
        flowDir = platform::testkit::WriteGeoTiff(folder / "fdr.tif", directions, wkt);
        streamGrid = platform::testkit::WriteGeoTiff(folder / "str.tif", streams, wkt);
        catchmentGrid = platform::testkit::WriteGeoTiff(folder / "cat.tif", catchments, wkt);
        workspace = platform::gdb::Workspace::Create((folder / "hydro.gpkg").string());
    }

    std::shared_ptr<const platform::geometry::SpatialReference> sr;
    std::optional<platform::raster::RasterDataset> dem;
    std::optional<platform::raster::RasterDataset> flowDir;
    std::optional<platform::raster::RasterDataset> streamGrid;
    std::optional<platform::raster::RasterDataset> catchmentGrid;
    std::shared_ptr<platform::gdb::Workspace> workspace;
};

} // namespace tools::shell::testing_support
