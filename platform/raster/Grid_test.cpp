#include "platform/raster/Grid.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using platform::raster::Grid;

TEST(Grid, FromRowsKeepsRowOrderAndNoData)
{
    const auto g = Grid<int>::FromRows({{1, 2, 3}, {4, -1, 6}}, -1);
    EXPECT_EQ(g.Cols(), 3);
    EXPECT_EQ(g.Rows(), 2);
    EXPECT_EQ(g(1, 2), 6);
    EXPECT_TRUE(g.IsNoData(1, 1));
    EXPECT_FALSE(g.IsNoData(0, 1));
    EXPECT_THROW(Grid<int>::FromRows({{1, 2}, {3}}), std::invalid_argument);
}

TEST(Grid, EqualityTreatsNoDataCellsAlikeAndCopiesDeeply)
{
    auto a = Grid<float>::FromRows({{1.f, 2.f}, {3.f, 4.f}}, -9999.f);
    Grid<float> b = a;
    b(0, 0) = 7.f;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a(0, 0), 1.f);
    b(0, 0) = 1.f;
    EXPECT_TRUE(a == b);
}

TEST(Grid, LargeGridsAreAllocatedAndFilled)
{
    Grid<std::uint8_t> big(4096, 1024, 7);
    EXPECT_EQ(big[big.CellCount() - 1], 7);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big.Data()) % (2u << 20), 0u);
}

// A grid larger than the address space fails as a std::bad_alloc that says what did not fit,
// also when the byte count would wrap around.
TEST(Grid, AGridTooLargeForMemorySaysWhatDidNotFit)
{
    using platform::raster::GridGeometry;
    using platform::raster::GridMemoryError;
    struct Case {
        std::function<void()> make;
        std::string message;
    };
    const std::int64_t side = std::int64_t(1) << 24;
    const Case cases[] = {
        {[&] {
             Grid<float>(GridGeometry{0, 0, 1, side, side});
         },
         "not enough memory for a grid of 16777216 x 16777216 cells of float32 (1125899.9 GB)"},
        {[&] {
             Grid<std::int16_t>::Uninitialized(GridGeometry{0, 0, 1, side * 4, side / 2});
         },
         "not enough memory for a grid of 8388608 x 67108864 cells of int16 (1125899.9 GB)"},
        // 2^62 cells of 8 bytes: the byte count does not fit 64 bits.
        {[&] {
             Grid<double>(GridGeometry{0, 0, 1, std::int64_t(1) << 31, std::int64_t(1) << 31});
         },
         "not enough memory for a grid of 2147483648 x 2147483648 cells of float64 "
         "(36893488147.4 GB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.make();
            ADD_FAILURE() << "allocated";
        } catch (const GridMemoryError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_NE(dynamic_cast<const std::bad_alloc*>(&e), nullptr);
        }
    }
}

// The cell under a point: floor of the cell position inside; a point on the east or south edge,
// or a rounding step beyond any edge, takes the edge cell; farther out nothing, unless the
// caller's reach covers it. Cells of 30 m at a corner that no short decimal writes, north-up and
// south-up alike.
TEST(Grid, CellAtTakesTheEdgeCellOnTheRimAndNothingBeyondIt)
{
    using platform::raster::GridCell;
    using platform::raster::GridGeometry;
    const double x0 = 491985.114858932, y0 = 4147833.3857440045, cell = 30;
    GridGeometry northUp(x0, y0 + 30 * cell, cell, 40, 30);
    GridGeometry southUp = northUp;
    southUp.southUp = true;
    southUp.originY = y0;
    const double east = x0 + 40 * cell, north = y0 + 30 * cell;
    const double step = 1e-9; // a few rounding steps at these coordinates
    struct Case {
        const char* what;
        double x, y, reach;
        std::optional<GridCell> cell;
    };
    const std::vector<Case> cases = {
        {"interior", x0 + 45, y0 + 100, 0, GridCell{26, 1}},
        {"south-east corner", east, y0, 0, GridCell{29, 39}},
        {"north-west corner", x0, north, 0, GridCell{0, 0}},
        {"a step east", std::nextafter(east, 1e9) + step, y0 + 1, 0, GridCell{29, 39}},
        {"a step south", x0 + 1, y0 - step, 0, GridCell{29, 0}},
        {"a step west", x0 - step, y0 + 1, 0, GridCell{29, 0}},
        {"a step north", x0 + 1, north + step, 0, GridCell{0, 0}},
        {"a centimetre east", east + 0.01, y0 + 1, 0, std::nullopt},
        {"a centimetre east within reach", east + 0.01, y0 + 1, 0.025, GridCell{29, 39}},
        {"half a cell south", x0 + 1, y0 - 15, 0.025, std::nullopt},
        {"outside both", east + 1, y0 - 1, 0, std::nullopt},
        {"not a number", std::nan(""), y0 + 1, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(northUp.CellAt(c.x, c.y, c.reach), c.cell);
        EXPECT_EQ(southUp.CellAt(c.x, c.y, c.reach), c.cell);
    }
}
