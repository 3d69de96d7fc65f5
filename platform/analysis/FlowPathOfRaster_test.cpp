// The path over a flow-direction raster read block by block equals the path over the grid in
// memory, from every cell, with blocks smaller than the grid and codes of another cell type.
#include "platform/analysis/FlowPath.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>
#include <random>

namespace
{

using platform::analysis::FlowPath;
using platform::analysis::FlowPathOfRaster;
using platform::analysis::Vertex;
using platform::raster::Grid;

TEST(FlowPathOfRaster, EqualsThePathOverTheWholeGridFromEveryCell)
{
    // Codes of every kind: the eight directions, 0, an invalid 3 and NoData, stored as 32-bit
    // cells whose NoData is -1.
    platform::raster::GridGeometry geometry;
    geometry.rows = 23;
    geometry.cols = 31;
    geometry.originX = 1000;
    geometry.originY = 5000;
    geometry.cellWidth = 10;
    geometry.cellHeight = 7;
    Grid<std::int32_t> stored(geometry, 0, -1);
    Grid<std::uint8_t> inMemory(geometry, 0, 255);
    std::mt19937 random(7);
    const int kinds[] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128, 0, 3, -1};
    for (std::int64_t r = 0; r < geometry.rows; ++r)
        for (std::int64_t c = 0; c < geometry.cols; ++c) {
            const int code = kinds[random() % std::size(kinds)];
            stored(r, c) = code;
            inMemory(r, c) = code < 0 ? 255 : std::uint8_t(code);
        }
    platform::testkit::TempFolder folder;
    const auto raster = platform::testkit::WriteGeoTiff(folder.Path() / "fdr.tif",
                                                        platform::raster::AnyGrid(stored));
    for (const std::int64_t tile : {4, 5, 256}) {
        SCOPED_TRACE(tile);
        for (std::int64_t r = 0; r < geometry.rows; ++r)
            for (std::int64_t c = 0; c < geometry.cols; ++c) {
                const Vertex start{geometry.CellCenterX(c) + 2, geometry.CellCenterY(r) - 1};
                ASSERT_EQ(FlowPathOfRaster(raster, start, tile), FlowPath(inMemory, {start})[0])
                    << "from row " << r << ", column " << c;
            }
        EXPECT_TRUE(FlowPathOfRaster(raster, {geometry.originX - 1, 4990}, tile).empty());
    }
}

} // namespace
