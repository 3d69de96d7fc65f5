#include "platform/raster/Grid.h"

#include <gtest/gtest.h>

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
