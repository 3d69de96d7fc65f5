/*
 * Checks focal statistics on grids small enough to work out by hand. The tests cover the value of
 * each statistic, the effect of NoData and of the grid's edge with and without ignoring them, and
 * the cell type of the result. The last test also checks the error for a window without cells.
 */
#include "platform/analysis/FocalStatistics.h"
#include "platform/analysis/GridPrinter.h"
#include "platform/com/Error.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

namespace pa = platform::analysis;
using pa::FocalStatistic;
using pa::Neighbourhood;
using platform::raster::AnyGrid;
using platform::raster::CellType;
using platform::raster::CellTypeOf;
using platform::raster::Grid;

// The NoData value expected in Int32 results, whatever NoData value the input had.
constexpr std::int32_t kI = std::numeric_limits<std::int32_t>::lowest();

class FocalStatisticsTest : public testing::Test
{
  protected:
    // The context is a single shared instance, so it is reset before each test to keep one test's
    // settings out of the next.
    void SetUp() override { pa::AnalysisContext::Instance().Reset(); }
};

TEST_F(FocalStatisticsTest, StatisticsOverRectanglesAndCircles)
{
    // The hole in the middle leaves eight values with the sum 39. The full box at (1, 1) therefore
    // also shows that a NoData centre gets a value.
    const auto g = Grid<std::int32_t>::FromRows({{1, 2, 3}, {4, -1, 6}, {7, 8, 8}}, -1);
    struct Case {
        FocalStatistic statistic;
        Neighbourhood shape;
        std::int64_t row, col;
        double expected;
    };
    const auto box = Neighbourhood::Rectangle(3, 3);
    const double mean = 39.0 / 8;
    double squares = 0;
    for (double v : {1, 2, 3, 4, 6, 7, 8, 8})
        squares += (v - mean) * (v - mean);
    const Case cases[] = {
        {FocalStatistic::Mean, box, 1, 1, mean},
        {FocalStatistic::Mean, box, 0, 0, 7.0 / 3}, // the edge and NoData are left out
        {FocalStatistic::Maximum, box, 1, 1, 8},
        {FocalStatistic::Minimum, box, 2, 2, 6},
        {FocalStatistic::Range, box, 1, 1, 7},
        {FocalStatistic::Sum, box, 1, 1, 39},
        {FocalStatistic::Std, box, 1, 1, std::sqrt(squares / 8)},
        {FocalStatistic::Majority, box, 1, 1, 8},
        {FocalStatistic::Majority, box, 0, 0, 1}, // 1, 2, 4 once each: the smallest
        {FocalStatistic::Variety, box, 1, 1, 7},
        {FocalStatistic::Sum, Neighbourhood::Circle(1), 1, 1, 20},      // 2 + 4 + 6 + 8
        {FocalStatistic::Sum, Neighbourhood::Circle(1.5), 1, 1, 39},    // the whole 3 x 3
        {FocalStatistic::Sum, Neighbourhood::Rectangle(2, 1), 0, 0, 3}, // reaches east
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.statistic) << " at " << c.row << "," << c.col);
        const AnyGrid out = pa::FocalStatistics(g, c.shape, c.statistic);
        const auto value = pa::CellValue(out, c.row, c.col);
        // Must be fatal, because reading an empty optional below would be undefined.
        ASSERT_TRUE(value.has_value());
        // Mean and Std are Float32 for this integer input, so 7/3 comes back rounded by up to
        // about 1.2e-7 and an exact comparison would fail.
        EXPECT_NEAR(*value, c.expected, 1e-6);
    }
}

TEST_F(FocalStatisticsTest, NoDataAndTheEdgeSpoilAWindowUnlessIgnored)
{
    const auto g = Grid<float>::FromRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    constexpr float N = std::numeric_limits<float>::lowest();
    // This grid has no NoData cells, so only the edge matters: the centre is the one cell whose 3
    // x 3 window lies wholly inside, and its maximum is 9.
    EXPECT_EQ(
        pa::FocalStatistics(g, Neighbourhood::Rectangle(3, 3), FocalStatistic::Maximum, false),
        AnyGrid(Grid<float>::FromRows({{N, N, N}, {N, 9, N}, {N, N, N}}, N)));
    // A NoData cell with data around it gets a value when NoData is ignored.
    const auto holes = Grid<std::int32_t>::FromRows({{-1, 2}, {-1, -1}}, -1);
    // A 1 x 1 window sees just its own cell, so NoData cells have nothing to sum and remain
    // NoData.
    EXPECT_EQ(pa::FocalStatistics(holes, Neighbourhood::Rectangle(1, 1), FocalStatistic::Sum),
              AnyGrid(Grid<std::int32_t>::FromRows({{kI, 2}, {kI, kI}}, kI)));
    // From every cell the 3 x 3 window covers the whole 2 x 2 grid, whose single data value is 2.
    EXPECT_EQ(pa::FocalStatistics(holes, Neighbourhood::Rectangle(3, 3), FocalStatistic::Sum),
              AnyGrid(Grid<std::int32_t>::FromRows({{2, 2}, {2, 2}}, kI)));
}

TEST_F(FocalStatisticsTest, CellTypesAndBadNeighbourhoods)
{
    const auto ints = Grid<std::uint8_t>::FromRows({{1, 2}});
    const auto reals = Grid<double>::FromRows({{1, 2}});
    EXPECT_EQ(CellTypeOf(pa::FocalStatistics(ints, Neighbourhood::Circle(1), FocalStatistic::Mean)),
              CellType::Float32);
    EXPECT_EQ(CellTypeOf(pa::FocalStatistics(ints, Neighbourhood::Circle(1), FocalStatistic::Sum)),
              CellType::Int32);
    EXPECT_EQ(CellTypeOf(pa::FocalStatistics(reals, Neighbourhood::Circle(1), FocalStatistic::Std)),
              CellType::Float64);
    EXPECT_EQ(
        CellTypeOf(pa::FocalStatistics(reals, Neighbourhood::Circle(1), FocalStatistic::Variety)),
        CellType::Int32);
    // Width 0 with height 3 yields rows but no columns, hence no offsets. ADD_FAILURE reports the
    // case where the call returns without throwing.
    try {
        pa::FocalStatistics(ints, Neighbourhood::Rectangle(0, 3), FocalStatistic::Mean);
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "The neighbourhood of the focal statistics holds no cell.");
    }
}

} // namespace
