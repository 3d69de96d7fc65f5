#include "platform/analysis/Fill.h"
#include "platform/analysis/FillStrips.h"
#include "platform/analysis/HydrologyReference_test.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/RadixQueue.h"
#include "platform/com/Error.h"
#include "platform/testkit/Dem.h"

#include <deque>
#include <gtest/gtest.h>

namespace
{

using platform::Error;
using platform::analysis::Fill;
using platform::raster::Grid;
using platform::testkit::RandomDem;
namespace reference = platform::analysis::reference;

constexpr float N = platform::testkit::kDemNoData;

TEST(Fill, RejectsEmptySurfacesAndBadLimits)
{
    Grid<float> empty;
    try {
        Fill(empty);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(), "Fill: the surface raster has no cells.");
    }
    auto dem = Grid<float>::FromRows({{1.f}});
    EXPECT_THROW(Fill(dem, -1.0), Error);
    EXPECT_THROW(Fill(dem, std::nan("")), Error);
}

TEST(Fill, HandCheckedSurfaces)
{
    struct Case {
        const char* name;
        Grid<float> dem;
        std::optional<double> zLimit;
        Grid<float> expected;
    };
    const Case cases[] = {
        {"pit",
         Grid<float>::FromRows({{5, 5, 5}, {5, 1, 5}, {5, 4, 5}}),
         {},
         Grid<float>::FromRows({{5, 5, 5}, {5, 4, 5}, {5, 4, 5}})},
        {"nested pits filled to the outer spill",
         Grid<float>::FromRows({{9, 9, 9, 9, 9, 9}, {9, 1, 5, 2, 6, 9}, {9, 9, 9, 9, 9, 4}}),
         {},
         Grid<float>::FromRows({{9, 9, 9, 9, 9, 9}, {9, 6, 6, 6, 6, 9}, {9, 9, 9, 9, 9, 4}})},
        // The outer depression (spill 6, bottom 1) is 5 deep: kept. Its sub-pits meet at 5:
        // the one at 2 is 3 deep and filled, the one at 1 is 4 deep and kept, not half filled.
        {"nested pits with a z-limit",
         Grid<float>::FromRows({{9, 9, 9, 9, 9, 9}, {9, 1, 5, 2, 6, 9}, {9, 9, 9, 9, 9, 4}}), 3.0,
         Grid<float>::FromRows({{9, 9, 9, 9, 9, 9}, {9, 1, 5, 5, 6, 9}, {9, 9, 9, 9, 9, 4}})},
        // The pit at 1 meets a level piece at 3 and another at 4 without spilling, then spills
        // at 5, 4 deep: filled, through both merges, to 5.
        {"a z-limit fills through merges that do not spill",
         Grid<float>::FromRows({{9, 9, 9, 9, 9, 9, 9},
                                {9, 3, 3, 1, 9, 4, 9},
                                {9, 9, 9, 9, 4, 9, 9},
                                {9, 9, 9, 9, 5, 9, 9}}),
         4.0,
         Grid<float>::FromRows({{9, 9, 9, 9, 9, 9, 9},
                                {9, 5, 5, 5, 9, 5, 9},
                                {9, 9, 9, 9, 5, 9, 9},
                                {9, 9, 9, 9, 5, 9, 9}})},
        {"a limit as deep as the pit fills it",
         Grid<float>::FromRows({{5, 5, 5}, {5, 1, 5}, {5, 5, 5}}, N), 4.0,
         Grid<float>::FromRows({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, N)},
        // A cell next to NoData is an outlet, so the pit drains into the hole.
        {"NoData hole drains",
         Grid<float>::FromRows({{5, 5, 5, 5}, {5, 1, 3, N}, {5, 5, 5, 5}}, N),
         {},
         Grid<float>::FromRows({{5, 5, 5, 5}, {5, 3, 3, N}, {5, 5, 5, 5}}, N)},
        {"single row has no inside",
         Grid<float>::FromRows({{3, 1, 3}}),
         {},
         Grid<float>::FromRows({{3, 1, 3}})},
        {"plateau stays",
         Grid<float>::FromRows({{1, 1, 1, 1}, {1, 4, 4, 1}, {1, 4, 4, 1}, {1, 1, 1, 1}}),
         {},
         Grid<float>::FromRows({{1, 1, 1, 1}, {1, 4, 4, 1}, {1, 4, 4, 1}, {1, 1, 1, 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid<float> dem = c.dem;
        Fill(dem, c.zLimit);
        EXPECT_EQ(dem, c.expected);
        EXPECT_EQ(c.zLimit ? reference::LimitedFill(c.dem, *c.zLimit) : reference::Fill(c.dem),
                  c.expected);
    }
}

TEST(Fill, EqualsReferenceOnRandomGrids)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Grid<float> dem = RandomDem(seed, 24, 6, 0.1);
        const Grid<float> expected = reference::Fill(dem);
        Fill(dem);
        ASSERT_EQ(dem, expected);
    }
}

TEST(Fill, IntegerSurfacesStayInteger)
{
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const Grid<float> f = RandomDem(seed, 16, 5, 0.0);
        Grid<std::int16_t> dem(f.Geometry(), 0);
        for (std::int64_t i = 0; i < f.CellCount(); ++i)
            dem[i] = std::int16_t(f[i]);
        const auto expected = reference::Fill(dem);
        Fill(dem);
        ASSERT_EQ(dem, expected);
    }
}

TEST(Fill, WithZLimitEqualsReferenceOnRandomGrids)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        for (const double limit : {0.0, 1.0, 2.5, 4.0}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " limit " << limit);
            Grid<float> dem = RandomDem(seed, 14, 7, 0.1);
            const Grid<float> expected = reference::LimitedFill(dem, limit);
            Fill(dem, limit);
            ASSERT_EQ(dem, expected);
        }
    }
}

// The parallel form floods tiles on their own and joins them through a graph of spill levels
// between their rims; small tiles, of one row or column too, put every kind of depression across
// their rims and corners, also next to NoData.
TEST(Fill, InTilesEqualsReferenceOnRandomGrids)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const std::int64_t tileRows = 1 + seed % 7, tileCols = 1 + seed / 7 % 9;
        SCOPED_TRACE(testing::Message()
                     << "seed " << seed << " tiles " << tileRows << " x " << tileCols);
        Grid<float> dem = RandomDem(seed, 30, 6, seed % 2 ? 0.1 : 0.0);
        const Grid<float> expected = reference::Fill(dem);
        platform::analysis::detail::FillInTiles(dem, tileRows, tileCols);
        ASSERT_EQ(dem, expected);
    }
    // A quantised fractal surface: depressions in depressions, wider than a tile, and many cells
    // of equal elevation; NoData in a block and in scattered cells, an integer type.
    const Grid<float> fractal = platform::testkit::FractalDem(90, 70, 28);
    Grid<std::int16_t> dem(fractal.Geometry(), 0, -1);
    for (std::int64_t r = 0; r < dem.Rows(); ++r)
        for (std::int64_t c = 0; c < dem.Cols(); ++c) {
            const bool hole = (r >= 30 && r < 40 && c >= 20 && c < 45) || (r * 7 + c) % 53 == 0;
            dem(r, c) = hole ? std::int16_t(-1) : std::int16_t(fractal(r, c));
        }
    const auto expected = reference::Fill(dem);
    for (const std::int64_t side : {3, 16, 64}) {
        auto tiled = dem;
        platform::analysis::detail::FillInTiles(tiled, side, side + 5);
        ASSERT_EQ(tiled, expected) << side << " rows a tile";
    }
}

// A wide lake of small bumps behind a wall with one low notch, within a tile and across two: the
// spread through it holds a long front.
TEST(Fill, InTilesFillsAWideLakeAsTheReference)
{
    Grid<float> dem(130, 110);
    for (std::int64_t r = 0; r < dem.Rows(); ++r)
        for (std::int64_t c = 0; c < dem.Cols(); ++c) {
            const bool edge = r == 0 || c == 0 || r == dem.Rows() - 1 || c == dem.Cols() - 1;
            dem(r, c) = edge ? 9.0f : float((r * 31 + c * 17) % 3);
        }
    dem(0, 55) = 4.0f;
    const Grid<float> expected = reference::Fill(dem);
    for (const std::int64_t rows : {110, 60}) {
        Grid<float> tiled = dem;
        platform::analysis::detail::FillInTiles(tiled, rows, 130);
        ASSERT_EQ(tiled, expected) << rows << " rows a tile";
    }
}

// With a limit, the lakes of the full fill are gathered in strips and joined across their
// borders; each lake then settles its nested depressions on its own.
TEST(Fill, WithZLimitInStripsEqualsReference)
{
    for (std::uint32_t seed = 1; seed <= 120; ++seed) {
        const int strips = 2 + int(seed % 6);
        const double limit = seed % 4 == 0 ? 0.5 : 2.0 + double(seed % 3);
        SCOPED_TRACE(testing::Message()
                     << "seed " << seed << " strips " << strips << " limit " << limit);
        Grid<float> dem = RandomDem(seed, 22, 6, seed % 2 ? 0.1 : 0.0);
        const Grid<float> expected = reference::LimitedFill(dem, limit);
        platform::analysis::detail::LimitedFillInStrips(dem, limit, strips);
        ASSERT_EQ(dem, expected);
    }
    // A quantised fractal surface: lakes in lakes, and many cells of equal elevation.
    const Grid<float> fractal = platform::testkit::FractalDem(55, 55, 28);
    const Grid<float> expected = reference::LimitedFill(fractal, 20.0);
    for (const int strips : {1, 4}) {
        Grid<float> dem = fractal;
        platform::analysis::detail::LimitedFillInStrips(dem, 20.0, strips);
        ASSERT_EQ(dem, expected) << strips << " strips";
    }
}

// The queue of a depression's front grows while its cells wrap round the end of its ring.
TEST(Fill, CellRingKeepsItsOrderAsItGrows)
{
    platform::analysis::detail::CellRing ring;
    std::deque<std::uint32_t> expected;
    std::uint32_t next = 0;
    for (int round = 0; round < 12; ++round) {
        for (int k = 0; k < 40 + round * 30; ++k) {
            ring.Push(next);
            expected.push_back(next++);
        }
        for (int k = 0; k < 35 + round * 20; ++k) {
            ASSERT_FALSE(ring.Empty());
            ASSERT_EQ(ring.Pop(), expected.front()) << "round " << round;
            expected.pop_front();
        }
    }
    while (!expected.empty()) {
        ASSERT_EQ(ring.Pop(), expected.front());
        expected.pop_front();
    }
    EXPECT_TRUE(ring.Empty());
}

TEST(Fill, SameResultOnOneThreadAndMany)
{
    const Grid<float> dem = platform::testkit::FractalDem(1200, 1000, 7); // large enough for strips
    Grid<float> one = dem, many = dem;
    {
        platform::analysis::ThreadCountScope single(1);
        Fill(one);
    }
    Fill(many);
    EXPECT_EQ(one, many);
    EXPECT_FALSE(one == dem); // the quantised terrain has pits to fill
    // An integer surface, with NoData, takes the strips as well.
    Grid<std::int16_t> integer(dem.Geometry(), 0, -1);
    for (std::int64_t i = 0; i < dem.CellCount(); ++i)
        integer[i] = i % 101 == 0 ? std::int16_t(-1) : std::int16_t(dem[i]);
    Grid<std::int16_t> integerOne = integer, integerMany = integer;
    {
        platform::analysis::ThreadCountScope single(1);
        Fill(integerOne);
    }
    Fill(integerMany);
    EXPECT_EQ(integerOne, integerMany);
    for (const double limit : {3.0, 20.0}) {
        Grid<float> limitedOne = dem, limitedMany = dem;
        {
            platform::analysis::ThreadCountScope single(1);
            Fill(limitedOne, limit);
        }
        Fill(limitedMany, limit);
        EXPECT_EQ(limitedOne, limitedMany) << "limit " << limit;
        EXPECT_FALSE(limitedOne == dem || limitedOne == one) << "limit " << limit;
    }
}

} // namespace
