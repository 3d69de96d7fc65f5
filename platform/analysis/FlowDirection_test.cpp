#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowDirectionStrips.h"
#include "platform/analysis/HydrologyReference_test.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"
#include "platform/testkit/Dem.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using platform::Error;
using platform::analysis::AsFlowDirection;
using platform::analysis::Fill;
using platform::analysis::FlowDirection;
using platform::analysis::FlowDirectionSpending;
using platform::raster::Grid;
using platform::raster::GridGeometry;
using platform::testkit::RandomDem;
namespace reference = platform::analysis::reference;
using Codes = Grid<std::uint8_t>;

constexpr float N = platform::testkit::kDemNoData;

// A flat channel (5) winding through the grid between walls (9) on every `every`-th row (every
// `every`-th column, unless `alongRows`), each wall with a gap at one end, the ends alternating;
// the edge is wall too. The caller cuts the outlet.
Grid<float> WindingChannel(std::int64_t cols, std::int64_t rows, int every, bool alongRows = true)
{
    Grid<float> g(cols, rows, 9.0f);
    const std::int64_t across = alongRows ? rows : cols, along = alongRows ? cols : rows;
    for (std::int64_t i = 1; i < across - 1; ++i)
        for (std::int64_t j = 1; j < along - 1; ++j)
            if (i % every != 0 || j == (i % (2 * every) == 0 ? 1 : along - 2))
                (alongRows ? g(i, j) : g(j, i)) = 5.0f;
    return g;
}

TEST(FlowDirection, RejectsEmptyAndFloatingPointDirections)
{
    try {
        FlowDirection(Grid<float>{});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(), "Flow direction: the surface raster has no cells.");
    }
    const auto f = Grid<float>::FromRows({{1.f}});
    try {
        AsFlowDirection({f, "fdr"});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(),
                  "Flow direction: fdr has floating-point cells; flow directions are integers.");
    }
}

// A grid chosen as flow directions that holds any other value than the codes and NoData (an
// integer DEM, say) is refused naming the raster and the first such cell, by the copy and in
// place alike; a grid of codes with a NoData value of its own becomes the same bytes both ways.
TEST(FlowDirection, RefusesGridsThatHoldOtherValuesThanCodes)
{
    using platform::analysis::AsFlowDirectionInPlace;
    using platform::raster::AnyGrid;
    const std::string refusal = "Flow direction: dem is not a flow direction grid: it holds 3 at "
                                "row 1, column 2, which is no D8 code (0, 1, 2, 4, 8, 16, 32, 64 "
                                "or 128).";
    const auto ints = Grid<std::int32_t>::FromRows({{1, 3, 128}, {-5, 0, 7}}, 7);
    const auto bytes = Codes::FromRows({{1, 3, 128}, {9, 0, 255}, {16, 7, 7}}, 7);
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] {
                 AsFlowDirection({ints, "dem"});
             },
             [&] {
                 AsFlowDirection({bytes, "dem"});
             },
             [&] { AsFlowDirectionInPlace(AnyGrid(ints), "dem"); },
             [&] { AsFlowDirectionInPlace(AnyGrid(bytes), "dem"); }}) {
        try {
            attempt();
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.Description(), refusal);
        }
    }
    const auto codes = Codes::FromRows({{1, 2, 128}, {7, 0, 64}, {16, 7, 32}}, 7);
    const auto copied = AsFlowDirection(codes);
    EXPECT_EQ(copied, Codes::FromRows({{1, 2, 128}, {255, 0, 64}, {16, 255, 32}}, 255));
    EXPECT_EQ(AsFlowDirectionInPlace(AnyGrid(codes)), copied);
    const auto wide = Grid<std::int32_t>::FromRows({{1, 2, 128}, {-1, 0, 64}}, -1);
    EXPECT_EQ(AsFlowDirectionInPlace(AnyGrid(wide)), AsFlowDirection(wide));
}

TEST(FlowDirection, HandCheckedSurfaces)
{
    struct Case {
        const char* name;
        Grid<float> dem;
        Codes expected;
    };
    const Case cases[] = {
        {"steepest drop, diagonal distance sqrt 2",
         Grid<float>::FromRows({{9, 9, 9}, {9, 5, 3.5}, {9, 9, 2}}),
         Codes::FromRows({{2, 4, 4}, {1, 2, 4}, {128, 1, 2}}, 255)},
        {"ties go to the lowest code", Grid<float>::FromRows({{5, 5, 5}, {5, 5, 5}, {3, 5, 3}}),
         Codes::FromRows({{32, 64, 128}, {4, 2, 4}, {8, 1, 2}}, 255)},
        {"pit keeps 0", Grid<float>::FromRows({{5, 5, 5}, {5, 1, 5}, {5, 5, 5}}),
         Codes::FromRows({{2, 4, 8}, {1, 0, 16}, {128, 64, 32}}, 255)},
        {"next to NoData flows into the hole",
         Grid<float>::FromRows({{5, 5, 5, 5}, {5, 4, N, 5}, {5, 5, 5, 5}}, N),
         Codes::FromRows({{2, 4, 8, 128}, {1, 1, 255, 1}, {128, 64, 32, 2}}, 255)},
        {"single row and single cell", Grid<float>::FromRows({{2, 2, 1}}),
         Codes::FromRows({{32, 1, 128}}, 255)},
        {"single column", Grid<float>::FromRows({{2}, {2}, {3}}),
         Codes::FromRows({{32}, {16}, {64}}, 255)},
        // A flat between a high wall (west) and an outlet (east): the flow crosses it eastward.
        {"flat drains to its outlet",
         Grid<float>::FromRows({{9, 9, 9, 9, 9}, {9, 5, 5, 5, 4}, {9, 9, 9, 9, 9}}),
         Codes::FromRows({{2, 4, 4, 4, 4}, {1, 1, 1, 1, 1}, {128, 64, 64, 64, 64}}, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowDirection(c.dem), c.expected);
        EXPECT_EQ(reference::FlowDirection(c.dem), c.expected);
    }
}

// Geographic cells of `degrees` whose northern row lies at `north`, on WGS 84.
GridGeometry Geographic(double north, double degrees, const Grid<float>& dem)
{
    GridGeometry g{10.0, north, degrees, degrees, dem.Cols(), dem.Rows()};
    g.ellipsoid = platform::raster::Ellipsoid{};
    return g;
}

// From 10 the drop is 2 to the east and 3 to the south: which is steeper depends on the cells'
// width and height on the ground.
TEST(FlowDirection, DropsAreOverTheCellsWidthHeightAndDiagonalOnTheGround)
{
    Grid<float> dem = Grid<float>::FromRows({{20, 20, 20}, {20, 10, 8}, {20, 7, 20}});
    struct Case {
        const char* name;
        GridGeometry geometry;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"square", GridGeometry{0, 30, 10, 3, 3}, 4},
        {"30 wide, 10 high", GridGeometry{0, 30, 30, 10, 3, 3}, 4},
        {"10 wide, 30 high", GridGeometry{0, 90, 10, 30, 3, 3}, 1},
        // A degree is 111 km high everywhere, but only 38 km wide at 70 N.
        {"one degree at the equator", Geographic(1.5, 1.0, dem), 4},
        {"one degree at 70 N", Geographic(71.5, 1.0, dem), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dem.SetGeometry(c.geometry);
        EXPECT_EQ(FlowDirection(dem)(1, 1), c.code);
        EXPECT_EQ(reference::FlowDirection(dem)(1, 1), c.code);
    }
}

TEST(FlowDirection, EqualsReferenceOnCellsOfEveryShape)
{
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Grid<float> dem = RandomDem(seed, 20, 5, 0.08);
        GridGeometry southUp{0, 0, 30, 10, dem.Cols(), dem.Rows()};
        southUp.southUp = true;
        for (const GridGeometry& g :
             {GridGeometry{0, 1000, 30, 10, dem.Cols(), dem.Rows()},
              GridGeometry{0, 1000, 10, 25, dem.Cols(), dem.Rows()}, southUp,
              Geographic(0.5, 0.083333333, dem), Geographic(36.5, 0.083333333, dem),
              Geographic(-62.0, 0.25, dem)}) {
            dem.SetGeometry(g);
            Grid<float> filled = dem;
            Fill(filled);
            ASSERT_EQ(FlowDirection(dem), reference::FlowDirection(dem));
            ASSERT_EQ(FlowDirection(filled), reference::FlowDirection(filled));
        }
    }
}

TEST(FlowDirection, EqualsReferenceOnRandomSurfacesFilledOrNot)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Grid<float> dem = RandomDem(seed, 20, 5, 0.08);
        ASSERT_EQ(FlowDirection(dem), reference::FlowDirection(dem));
        Fill(dem);
        ASSERT_EQ(FlowDirection(dem), reference::FlowDirection(dem));
    }
}

// Elevations of every magnitude, from subnormal to huge and of both signs, next to each other: the
// drops between them round in float64 as the reference rounds them, and equal elevations (0 and
// -0 among them) are told from unequal ones whatever their size.
TEST(FlowDirection, EqualsReferenceOnElevationsOfEveryMagnitude)
{
    const float values[] = {0.0f, -0.0f, 1e-45f, 3e-39f,      1.0f,  1.0000001f,
                            7.5f, -7.5f, 1e7f,   16777217.0f, 3e38f, -3e38f};
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Grid<float> dem(29, 13, 0.0f);
        std::uint32_t state = seed;
        for (std::int64_t i = 0; i < dem.CellCount(); ++i) {
            state = state * 1664525u + 1013904223u;
            dem[i] = values[(state >> 8) % std::size(values)];
        }
        ASSERT_EQ(FlowDirection(dem), reference::FlowDirection(dem));
    }
}

// Planes whose drop to the east and whose drop to the south-east over its length agree to within
// 3 10^-7 (p / q: fractions nearest to the square root of two). In steps of 2^-14, the ulp of
// floats from 512 to 1024, every cell is exact, and which of the two drops is the steeper
// depends on the last bits of their float64 values, which drops in float cannot tell apart.
TEST(FlowDirection, EqualsReferenceWhereEdgeAndDiagonalDropsNearlyTie)
{
    const std::pair<int, int> fractions[] = {
        {1393, 985}, {3363, 2378}, {8119, 5741}, {19601, 13860}, {47321, 33461}};
    for (const auto& [p, q] : fractions)
        for (const int scale : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << p << "/" << q << " times " << scale);
            const double step = std::ldexp(1.0, -14) * scale;
            Grid<float> dem(21, 9);
            for (std::int64_t r = 0; r < dem.Rows(); ++r)
                for (std::int64_t c = 0; c < dem.Cols(); ++c)
                    dem(r, c) = float(1000.0 - step * double(q * c + (p - q) * r));
            ASSERT_EQ(FlowDirection(dem), reference::FlowDirection(dem));
        }
}

// A row is taken without checking its cells only when none of them is NoData, NaN or infinite:
// one such cell anywhere in a wide row, of float or of float64, must be found.
TEST(FlowDirection, UncheckedCellAnywhereInAWideRowIsFound)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const float odd : {N, std::numeric_limits<float>::quiet_NaN(), inf, -inf})
        for (const std::int64_t col : {1, 7, 8, 63, 64, 100, 127, 128, 140, 148}) {
            SCOPED_TRACE(testing::Message() << "value " << odd << " at column " << col);
            Grid<float> dem(150, 5, 0.0f, N);
            for (std::int64_t i = 0; i < dem.CellCount(); ++i)
                dem[i] = float((i * 7919) % 13);
            dem(2, col) = odd;
            ASSERT_EQ(FlowDirection(dem), reference::FlowDirection(dem));
            Grid<double> wide(150, 5, 0.0, double(N));
            for (std::int64_t i = 0; i < dem.CellCount(); ++i)
                wide[i] = double(dem[i]);
            ASSERT_EQ(FlowDirection(wide), reference::FlowDirection(wide));
        }
}

// Every cell of a filled surface drains: its path leaves the grid or reaches NoData, with no
// cell without outflow and no cycle on the way.
TEST(FlowDirection, EveryCellOfAFilledSurfaceDrains)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Grid<float> dem = RandomDem(seed, 40, 4, seed % 3 == 0 ? 0.15 : 0.0);
        Fill(dem);
        const Codes dir = FlowDirection(dem);
        for (std::int64_t r = 0; r < dir.Rows(); ++r)
            for (std::int64_t c = 0; c < dir.Cols(); ++c) {
                if (dir(r, c) == 255)
                    continue;
                std::int64_t a = r, b = c, steps = 0;
                for (;; ++steps) {
                    ASSERT_LE(steps, dir.CellCount()) << "cycle from " << r << "," << c;
                    ASSERT_NE(dir(a, b), 0) << "no outflow at " << a << "," << b;
                    const int k = platform::analysis::d8::IndexOf(dir(a, b));
                    a += platform::analysis::d8::kRow[k];
                    b += platform::analysis::d8::kCol[k];
                    if (!dir.Contains(a, b) || dir(a, b) == 255)
                        break;
                }
            }
    }
}

// A lake of more than a thousand cells with an island and a rock: walks of many levels, from
// its one outlet and from its shores, the island and the rock.
TEST(FlowDirection, LargeLakeEqualsReference)
{
    Grid<float> dem(37, 36, 0.0f, N);
    for (std::int64_t r = 0; r < dem.Rows(); ++r)
        for (std::int64_t c = 0; c < dem.Cols(); ++c) {
            const bool edge = r == 0 || c == 0 || r == dem.Rows() - 1 || c == dem.Cols() - 1;
            dem(r, c) = edge ? 10.0f : float((r * 7 + c * 13) % 5);
        }
    dem(0, 21) = 5.0f;                // the spill point
    dem(17, 18) = dem(18, 18) = 9.0f; // an island
    dem(30, 5) = dem(31, 6) = 7.0f;   // and a rock near the shore
    Fill(dem);
    ASSERT_EQ(FlowDirection(dem), reference::FlowDirection(dem));
}

// Infinite elevations: a drop between two infinities is NaN, which must never be taken for the
// steepest, wherever it stands among the eight neighbours.
TEST(FlowDirection, InfiniteElevationsEqualReference)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Grid<float> cases[] = {
        Grid<float>::FromRows({{5, 5, inf, 5}, {5, inf, 3, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}}),
        Grid<float>::FromRows({{5, 5, 5, 5}, {5, inf, 3, 5}, {5, 5, inf, 5}, {5, 5, 5, 5}}),
        Grid<float>::FromRows({{5, 5, 5, 5}, {5, inf, inf, 5}, {5, 4, 3, 5}, {5, 5, 5, 5}}),
        Grid<float>::FromRows({{5, 5, 5, 5}, {5, -inf, 2, 5}, {5, inf, -inf, 5}, {5, 5, 5, 5}}),
        Grid<float>::FromRows(
            {{9, 9, 9, 9, 9}, {9, 1, 1, 1, 9}, {9, 1, -inf, 1, 9}, {9, 9, 9, 9, 9}}),
    };
    for (const Grid<float>& dem : cases)
        EXPECT_EQ(FlowDirection(dem), reference::FlowDirection(dem));
}

// Flats resolved in strips of rows take their steps across the strip borders; the result must
// not depend on the strips. A winding channel crosses every border many times, and its shortest
// ways to the outlet and from the walls cross back and forth.
TEST(FlowDirection, FlatsAcrossStripsEqualReference)
{
    using platform::analysis::detail::FlatCounting;
    using platform::analysis::detail::FlowDirectionInStrips;
    Grid<float> channel = WindingChannel(23, 40, 4);
    channel(channel.Rows() - 2, channel.Cols() - 1) = 1.0f; // the outlet
    channel(17, 11) = 7.0f;                                 // a rock in the channel
    const Codes expected = reference::FlowDirection(channel);
    for (int strips = 1; strips <= 13; ++strips) {
        SCOPED_TRACE(testing::Message() << strips << " strips");
        ASSERT_EQ(FlowDirectionInStrips(channel, strips), expected);
        ASSERT_EQ(FlowDirectionInStrips(channel, strips, false, FlatCounting::kWalks), expected)
            << "walks";
        ASSERT_EQ(FlowDirectionInStrips(channel, strips, true), expected) << "32-bit counts";
        ASSERT_EQ(FlowDirectionInStrips(channel, strips, false, FlatCounting::kSweeps, true),
                  expected)
            << "counts in the surface's cells";
        ASSERT_EQ(FlowDirectionInStrips(channel, strips, false, FlatCounting::kWalks, true),
                  expected)
            << "walks, counts in the surface's cells";
    }
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Grid<float> dem = RandomDem(seed, 24, 3, 0.05);
        Fill(dem);
        const Codes want = reference::FlowDirection(dem);
        for (const int strips : {2, 3, 7, 22}) {
            ASSERT_EQ(FlowDirectionInStrips(dem, strips), want) << strips << " strips";
            ASSERT_EQ(FlowDirectionInStrips(dem, strips, false, FlatCounting::kWalks), want)
                << strips << " strips, walks";
            ASSERT_EQ(FlowDirectionInStrips(dem, strips, true), want) << strips << " strips, wide";
            ASSERT_EQ(FlowDirectionInStrips(dem, strips, false, FlatCounting::kSweeps, true), want)
                << strips << " strips, counts in the surface's cells";
        }
    }
}

// The flat cells are held a bit each in words of 64 columns, and taken sixteen columns at a time:
// flats that cross the words' borders, the grid's last columns and NoData, on grids a column short
// of a word, a word wide, a column more and several words wide.
TEST(FlowDirection, FlatsAcrossColumnWordsEqualReference)
{
    using platform::analysis::detail::FlatCounting;
    using platform::analysis::detail::FlowDirectionInStrips;
    for (const std::int64_t cols : {63, 64, 65, 130}) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << cols << " columns, seed " << seed);
            Grid<float> dem = platform::testkit::FractalDem(cols, 13, seed);
            // Terraces, for wide flats, and NoData here and there.
            for (float& z : dem)
                z = std::round(z / 40.0f);
            for (std::int64_t i = seed; i < dem.CellCount(); i += 97)
                dem[i] = N;
            dem.SetNoData(N);
            Fill(dem);
            const Codes want = reference::FlowDirection(dem);
            for (const int strips : {1, 3}) {
                ASSERT_EQ(FlowDirectionInStrips(dem, strips), want) << strips << " strips";
                ASSERT_EQ(FlowDirectionInStrips(dem, strips, false, FlatCounting::kWalks), want)
                    << strips << " strips, walks";
                ASSERT_EQ(FlowDirectionInStrips(dem, strips, false, FlatCounting::kSweeps, true),
                          want)
                    << strips << " strips, counts in the surface's cells";
            }
        }
    }
}

// A winding channel of about 80,000 steps from its outlet: more than 16-bit counts hold, so the
// flats are counted again in 32 bits (which the strip tests above check against the reference
// too), in one strip or many; and every cell finds its way to the outlet.
TEST(FlowDirection, FlatLongerThanSixteenBitCounts)
{
    using platform::analysis::detail::FlatCounting;
    using platform::analysis::detail::FlowDirectionInStrips;
    Grid<float> channel = WindingChannel(800, 203, 2);
    channel(1, 0) = 1.0f; // the outlet
    const Codes wide = FlowDirectionInStrips(channel, 1, true);
    EXPECT_EQ(FlowDirection(channel), wide);
    for (const int strips : {1, 4, 9}) {
        EXPECT_EQ(FlowDirectionInStrips(channel, strips), wide) << strips << " strips";
        EXPECT_EQ(FlowDirectionInStrips(channel, strips, false, FlatCounting::kWalks), wide)
            << strips << " strips, walks";
        EXPECT_EQ(FlowDirectionInStrips(channel, strips, false, FlatCounting::kSweeps, true), wide)
            << strips << " strips, counts in the surface's cells";
    }
    // A spent surface is read again for the wider counts, once.
    int reads = 0;
    EXPECT_EQ(FlowDirectionSpending(Grid<float>(channel),
                                    [&] {
                                        ++reads;
                                        return platform::raster::AnyGrid(channel);
                                    }),
              wide);
    EXPECT_EQ(reads, 1);
    // Walked up from the outlet, the flow reaches every cell of the channel, the farthest after
    // more steps than 16 bits count.
    namespace d8 = platform::analysis::d8;
    std::vector<std::pair<std::int64_t, std::int64_t>> front{{1, 0}}, next;
    std::int64_t reached = 0, steps = 0;
    for (; !front.empty(); ++steps, std::swap(front, next)) {
        next.clear();
        for (const auto& [r, c] : front)
            for (int k = 0; k < 8; ++k) {
                const std::int64_t a = r - d8::kRow[std::size_t(k)],
                                   b = c - d8::kCol[std::size_t(k)];
                if (channel.Contains(a, b) && channel(a, b) == 5.0f &&
                    wide(a, b) == d8::kCode[std::size_t(k)]) {
                    next.emplace_back(a, b);
                    ++reached;
                }
            }
    }
    EXPECT_EQ(reached, std::count(channel.begin(), channel.end(), 5.0f));
    EXPECT_GT(steps, 65536);
}

// Rows are swept in groups of sixteen cells, each only where it may change: channels that run
// along the rows across many groups, or down the grid turning at its top and bottom, and fractal
// surfaces, in one strip and in several. Too large for the reference: the 32-bit walks, which
// equal it on the grids above, stand in for it.
TEST(FlowDirection, SweptFlatsEqualWalks)
{
    using platform::analysis::detail::FlatCounting;
    using platform::analysis::detail::FlowDirectionInStrips;
    auto serpentine = [](std::int64_t cols, std::int64_t rows, bool alongRows) {
        Grid<float> g = WindingChannel(cols, rows, 3, alongRows);
        g(rows - 2, cols - 1) = 1.0f; // the outlet
        return g;
    };
    std::vector<Grid<float>> cases = {serpentine(900, 20, true), serpentine(40, 700, false)};
    // Surfaces whose rows end in a group of sixteen moved back over the one before, or not.
    for (const auto& [cols, rows, seed] : {std::tuple{1300, 90, 5}, std::tuple{1300, 1100, 3},
                                           std::tuple{617, 480, 1}, std::tuple{1026, 400, 2}}) {
        cases.push_back(platform::testkit::FractalDem(cols, rows, seed));
        Fill(cases.back());
    }
    for (const Grid<float>& dem : cases) {
        SCOPED_TRACE(testing::Message() << dem.Rows() << " x " << dem.Cols());
        const Codes want = FlowDirectionInStrips(dem, 1, true);
        for (const int strips : {1, 3}) {
            EXPECT_EQ(FlowDirectionInStrips(dem, strips), want) << strips << " strips";
            EXPECT_EQ(FlowDirectionInStrips(dem, strips, false, FlatCounting::kWalks), want)
                << strips << " strips, walks";
            EXPECT_EQ(FlowDirectionInStrips(dem, strips, false, FlatCounting::kSweeps, true), want)
                << strips << " strips, counts in the surface's cells";
        }
    }
}

// A surface handed over for the run keeps the flats' counts in its own cells where they fit
// (32-bit and 64-bit cells), and is never read again unless a flat needs wider counts; narrower
// cells get counts of their own. Each gives the directions of the surface kept.
TEST(FlowDirection, SpentSurfaceGivesTheSameDirections)
{
    Grid<float> dem = platform::testkit::FractalDem(1300, 1100, 3);
    Fill(dem);
    const Codes want = FlowDirection(dem);
    auto unread = []() -> platform::raster::AnyGrid {
        ADD_FAILURE() << "read again";
        return {};
    };
    EXPECT_EQ(FlowDirectionSpending(Grid<float>(dem), unread), want);
    Grid<double> wide(dem.Geometry(), 0.0, double(N));
    std::copy(dem.begin(), dem.end(), wide.begin());
    EXPECT_EQ(FlowDirectionSpending(std::move(wide), unread), want);
    Grid<std::int16_t> metres(dem.Geometry(), 0, std::int16_t(-9999));
    std::transform(dem.begin(), dem.end(), metres.begin(),
                   [](float z) { return std::int16_t(std::lround(z)); });
    const Codes wantMetres = FlowDirection(metres);
    EXPECT_EQ(FlowDirectionSpending(std::move(metres), unread), wantMetres);
    EXPECT_THROW(FlowDirectionSpending(Grid<float>(), unread), Error);
}

TEST(FlowDirection, SameResultWhateverTheThreadCount)
{
    using platform::analysis::detail::FlatCounting;
    using platform::analysis::detail::FlowDirectionInStrips;
    // Large enough for ten strips of flats, each on its own thread when there are enough: the
    // strips then pass their borders to each other as they settle, else in rounds.
    Grid<float> dem = platform::testkit::FractalDem(1300, 1100, 3);
    Fill(dem);
    Codes one;
    {
        platform::analysis::ThreadCountScope single(1);
        one = FlowDirection(dem);
    }
    for (const int threads : {2, 3, 7, 16}) {
        platform::analysis::ThreadCountScope scope(threads);
        EXPECT_EQ(FlowDirection(dem), one) << threads << " threads";
        EXPECT_EQ(FlowDirectionInStrips(dem, 10), one) << threads << " threads, sweeps";
        EXPECT_EQ(FlowDirectionInStrips(dem, 10, false, FlatCounting::kWalks), one)
            << threads << " threads, walks";
    }
}

} // namespace
