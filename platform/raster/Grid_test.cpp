#include "platform/raster/Grid.h"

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
