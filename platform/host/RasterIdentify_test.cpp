#include "platform/host/RasterIdentify.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace platform::host
{
namespace
{

TEST(RasterIdentify, GivesTheCellUnderAPointNoDataOrNothing)
{
    testkit::TempFolder folder("identify");
    // Two columns of 10 m cells from x 100, y 50 down to 30; the south-east cell has no data.
    raster::Grid<std::int32_t> grid(raster::GridGeometry{100.0, 50.0, 10.0, 2, 2}, 7, -1);
    grid(0, 1) = 42;
    grid(1, 1) = -1;
    testkit::WriteGeoTiff(folder / "fac.tif", grid);
    const Layer layer(LayerKind::Raster, "fac",
                      DataSource{folder.Path().string(), "fac", "GeoTIFF"});
    const auto identify = MakeRasterIdentify();

    struct Case {
        MapPoint point;
        std::vector<IdentifyResult> expected;
    };
    const std::vector<Case> cases = {
        {{101, 49}, {{"Pixel value", "7"}}},
        {{119.9, 40.1}, {{"Pixel value", "42"}}},
        {{115, 35}, {{"Pixel value", "NoData"}}},
        {{99.9, 45}, {}},
        {{105, 50.1}, {}},
        // The east edge is the grid's, and shows the cell along it.
        {{120, 45}, {{"Pixel value", "42"}}},
        {{120.5, 45}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + ", " + std::to_string(c.point.y));
        EXPECT_EQ(identify(layer, c.point), c.expected);
    }
    // A feature layer is no raster: nothing, whatever the point.
    const Layer features(LayerKind::Feature, "fac", layer.Source());
    EXPECT_TRUE(identify(features, {101, 49}).empty());
}

} // namespace
} // namespace platform::host
