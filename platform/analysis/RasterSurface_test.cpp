#include "platform/analysis/RasterSurface.h"

#include <gtest/gtest.h>

namespace
{

using platform::geometry::Geometry;
using platform::raster::Grid;
using platform::raster::GridGeometry;

// z = 2x + 3y at the centres of cells of 2 by 1: bilinear interpolation gives the plane back
// between the centres and at the rim, nothing outside the grid or next to a NoData cell.
TEST(RasterSurface, BilinearBetweenCentresAndNothingWithoutData)
{
    Grid<float> grid(GridGeometry(0, 4, 2, 1, 5, 4), 0.0f, -1.0f);
    for (std::int64_t r = 0; r < 4; ++r)
        for (std::int64_t c = 0; c < 5; ++c)
            grid(r, c) =
                float(2 * grid.Geometry().CellCenterX(c) + 3 * grid.Geometry().CellCenterY(r));
    grid(3, 4) = -1.0f;
    const platform::analysis::RasterSurface surface(grid);
    EXPECT_NEAR(*surface.ElevationAt(3.3, 2.2), 2 * 3.3 + 3 * 2.2, 1e-5);
    EXPECT_NEAR(*surface.ElevationAt(1, 2.5), 2 + 7.5, 1e-5);
    // At the rim the nearest centres: the value of the row of centres.
    EXPECT_NEAR(*surface.ElevationAt(0.2, 3.9), 2 * 1 + 3 * 3.5, 1e-5);
    EXPECT_FALSE(surface.ElevationAt(10.5, 2));
    EXPECT_FALSE(surface.ElevationAt(9.5, 0.3));

    const auto draped = surface.InterpolateShape(Geometry::MakePolyline({{{0.5, 3}, {6.5, 3}}}));
    ASSERT_EQ(draped.PartCount(), 1u);
    // The ends and the crossings of the centre lines x = 1, 3, 5.
    std::vector<double> xs;
    for (const auto& p : draped.Part(0)) {
        xs.push_back(p.x);
        EXPECT_NEAR(p.z, 2 * std::max(p.x, 1.0) + 9, 1e-5);
    }
    EXPECT_EQ(xs, (std::vector<double>{0.5, 1, 3, 5, 6.5}));
}

} // namespace
