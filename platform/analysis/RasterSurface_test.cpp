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

// A shape moved onto a grid coarser than the cells' (a hundredth of a metre and more at UTM
// coordinates) can end just beyond the rim: the surface gives the rim's value there within the
// reach it is told, and nothing farther out.
TEST(RasterSurface, TheRimReachesAsFarAsTheCallerSays)
{
    const double x0 = 491985.114858932, y0 = 4147833.3857440045;
    Grid<float> grid(GridGeometry(x0, y0 + 900, 30, 40, 30), 0.0f, -1.0f);
    for (std::int64_t r = 0; r < 30; ++r)
        for (std::int64_t c = 0; c < 40; ++c)
            grid(r, c) = float(120 - 0.5 * double(c));
    const platform::analysis::RasterSurface exact(grid), reaching(grid, 0.025);
    const double east = x0 + 1200;
    EXPECT_NEAR(*exact.ElevationAt(east, y0), 100.5, 1e-6);
    EXPECT_FALSE(exact.ElevationAt(east + 0.01, y0 - 0.01));
    EXPECT_NEAR(*reaching.ElevationAt(east + 0.01, y0 - 0.01), 100.5, 1e-6);
    EXPECT_FALSE(reaching.ElevationAt(east + 0.03, y0));
    // The draped line along the east edge, a centimetre beyond it, is whole.
    const auto draped = reaching.InterpolateShape(
        Geometry::MakePolyline({{{east + 0.01, y0}, {east + 0.01, y0 + 900}}}));
    ASSERT_EQ(draped.PartCount(), 1u);
    EXPECT_NEAR(draped.Length(), 900, 1e-9);
}

} // namespace
