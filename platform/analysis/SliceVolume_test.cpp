#include "platform/analysis/Parallelism.h"
#include "platform/analysis/SliceVolume.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace
{

namespace pa = platform::analysis;
using platform::raster::Grid;
using platform::raster::GridGeometry;

// The plain measure of one plane: every cell with data looked at on its own.
pa::SliceMeasure PlainMeasure(const Grid<float>& grid, double f, double h)
{
    pa::SliceMeasure m;
    const double cellArea = grid.Geometry().cellWidth * grid.Geometry().cellHeight;
    for (std::int64_t i = 0; i < grid.CellCount(); ++i) {
        if (grid.IsNoData(i) || !(double(grid[i]) * f < h))
            continue;
        ++m.cells;
        m.area += cellArea;
        m.volume += (h - double(grid[i]) * f) * cellArea;
    }
    return m;
}

// The three cells at 100, 101 and 102 ft in cells of 10 x 10 and a plane at 101.5 ft in metres:
// the cells at 100 and 101 ft lie below it, A = 200 and V = (30.9372 - 30.6324) x 200.
TEST(SliceVolume, CellsInFeetBelowAPlaneInMetres)
{
    Grid<float> grid(GridGeometry(0, 10, 10, 3, 1), 0.0f, -9999.0f);
    grid[0] = 100;
    grid[1] = 101;
    grid[2] = 102;
    const double planes[] = {30.9372, 100 * 0.3048};
    const auto m = pa::MeasureSlices(grid, 0.3048, planes);
    EXPECT_DOUBLE_EQ(m[0].area, 200);
    EXPECT_NEAR(m[0].volume, 60.96, 1e-9);
    // A plane at the lowest cell: nothing lies strictly below it.
    EXPECT_EQ(m[1].cells, 0);
    EXPECT_EQ(m[1].volume, 0);
}

// Random terrain with NoData, cells of 2 by 3, planes out of order, some equal to cell values
// and some outside the range: every plane as the plain measure, whatever the thread count.
TEST(SliceVolume, EveryPlaneAsThePlainMeasureOnAnyThreadCount)
{
    Grid<float> grid(GridGeometry(500, 900, 2, 3, 701, 433), 0.0f, -1.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(100, 140);
    for (std::int64_t i = 0; i < grid.CellCount(); ++i)
        grid[i] = i % 11 == 0 ? -1.0f : std::round(height(random) * 4) / 4;
    std::vector<double> planes = {120, 90, 100.25, 141, 139.75, 100, 125.5};
    for (int k = 0; k < 100; ++k)
        planes.push_back(100 + 0.4 * k);
    std::vector<pa::SliceMeasure> single;
    {
        pa::ThreadCountScope one(1);
        single = pa::MeasureSlices(grid, 1.0, planes);
    }
    // Threads set by the caller: a grid this small gets one thread by itself.
    const auto many = [&] {
        pa::ThreadCountScope team(7);
        return pa::MeasureSlices(grid, 1.0, planes);
    }();
    for (std::size_t k = 0; k < planes.size(); ++k) {
        SCOPED_TRACE(planes[k]);
        const auto plain = PlainMeasure(grid, 1.0, planes[k]);
        EXPECT_EQ(single[k].cells, plain.cells);
        EXPECT_DOUBLE_EQ(single[k].area, plain.area);
        EXPECT_NEAR(single[k].volume, plain.volume, 1e-9 * std::max(1.0, plain.volume));
        EXPECT_EQ(many[k].area, single[k].area);
        EXPECT_EQ(many[k].volume, single[k].volume);
    }
    const auto range = pa::ElevationRange(grid, 0.5);
    ASSERT_TRUE(range);
    EXPECT_GE(range->first, 50);
    EXPECT_LE(range->second, 70);
}

} // namespace
