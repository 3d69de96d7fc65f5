/*
 * Checks distance, allocation and nearest-index results for exact equality, with no tolerance. Two
 * tests compare them with a brute-force scan, one on many small random grids and one on a larger
 * grid at two thread counts; the third uses a 3 x 3 grid worked out by hand. The scan calls none
 * of the tested functions, and its tie rule has to match theirs.
 */
#include "platform/analysis/Distance.h"
#include "platform/analysis/GridPrinter.h"
#include "platform/analysis/Parallelism.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace
{

namespace pa = platform::analysis;
using platform::raster::AnyGrid;
using platform::raster::Grid;
using platform::raster::GridGeometry;

constexpr float kF = std::numeric_limits<float>::lowest();

class DistanceTest : public testing::Test
{
  protected:
    // The context is one shared instance, reset before each test because the calls below pass no
    // environment of their own.
    void SetUp() override { pa::AnalysisContext::Instance().Reset(); }
};

// Every cell against every source in row-major order; the first of equally near ones stays.
struct Reference {
    Grid<float> distance;
    Grid<std::int32_t> allocation;
};
Reference NearestByScan(const Grid<std::int32_t>& sources, std::optional<double> maxDistance)
{
    const auto& g = sources.Geometry();
    // Cells the loop below skips keep these NoData values.
    Reference out{Grid<float>(g, kF, kF), Grid<std::int32_t>(g, -1, -1)};
    std::vector<std::int64_t> all;
    for (std::int64_t i = 0; i < g.CellCount(); ++i)
        if (!sources.IsNoData(i))
            all.push_back(i);
    for (std::int64_t r = 0; r < g.rows; ++r)
        for (std::int64_t c = 0; c < g.cols; ++c) {
            std::int64_t best = -1, bestSquared = 0;
            for (std::int64_t i : all) {
                // Splits the row-major index: with 25 columns, i = 53 is row 2, column 3.
                const std::int64_t dr = r - i / g.cols, dc = c - i % g.cols;
                // Squared distances in cells are integers, so ties are exact; the strict
                // comparison then keeps the earlier source.
                if (best < 0 || dr * dr + dc * dc < bestSquared) {
                    best = i;
                    bestSquared = dr * dr + dc * dc;
                }
            }
            const double d = std::sqrt(double(bestSquared)) * g.cellWidth;
            // The limit is inclusive, and it is compared in double, before the distance is
            // narrowed to float.
            if (best < 0 || (maxDistance && d > *maxDistance))
                continue;
            out.distance(r, c) = float(d);
            out.allocation(r, c) = sources[best];
        }
    return out;
}

TEST_F(DistanceTest, EqualsAScanOverAllSourcesOnRandomGrids)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        const std::int64_t cols = 1 + random() % 25, rows = 1 + random() % 25;
        // Density 0 gives a grid without sources and 1 a grid of nothing else.
        const double density = std::array{0.0, 0.002, 0.02, 0.1, 0.5, 1.0}[random() % 6];
        Grid<std::int32_t> sources(GridGeometry{0, 0, 2.5, cols, rows}, -1, -1);
        std::bernoulli_distribution isSource(density);
        for (std::int64_t i = 0; i < sources.CellCount(); ++i)
            if (isSource(random))
                sources[i] = std::int32_t(i); // the value names the source
        // Limits are 0 to 5 whole cells, so distances can land exactly on one: an offset of 3 and
        // 4 cells gives 5 * 2.5 = 12.5, which stays.
        const std::optional<double> maxDistance =
            trial % 3 == 0 ? std::optional<double>(2.5 * double(random() % 6)) : std::nullopt;
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << cols << " x " << rows);
        const Reference expected = NearestByScan(sources, maxDistance);
        ASSERT_EQ(pa::EuclideanDistance(sources, maxDistance), expected.distance);
        ASSERT_EQ(pa::EuclideanAllocation(sources, maxDistance), AnyGrid(expected.allocation));
        // The sources' values are their indexes, so the nearest one's index is the allocation.
        if (!maxDistance) {
            ASSERT_EQ(pa::NearestSourceIndex(sources), expected.allocation);
        }
    }
}

TEST_F(DistanceTest, LargeGridsSplitAcrossThreadsGiveTheSameCells)
{
    std::mt19937 random(13);
    Grid<std::int32_t> sources(GridGeometry{0, 0, 1, 260, 190}, -1, -1);
    // Draws may repeat, a later k replacing an earlier one, so 40 is an upper bound.
    for (int k = 0; k < 40; ++k)
        sources[std::int64_t(random() % 49400)] = k;
    // Two sources on one row and one column, for ties across the passes.
    sources(100, 10) = 100;
    // Column 130 is 120 cells from both column 10 and column 250; of these two, source 100 comes
    // first and wins there.
    sources(100, 250) = 101;
    sources(10, 130) = 102;
    const Reference expected = NearestByScan(sources, std::nullopt);
    // Threads set by the caller: a grid this small gets one thread by itself.
    for (const int threads : {1, 7}) {
        // The team lasts for one iteration, and both runs must equal the same single-threaded
        // scan.
        pa::ThreadCountScope team(threads);
        ASSERT_EQ(pa::EuclideanDistance(sources), expected.distance) << threads << " threads";
        ASSERT_EQ(pa::EuclideanAllocation(sources), AnyGrid(expected.allocation))
            << threads << " threads";
    }
}

TEST_F(DistanceTest, ZeroIsASourceAndTiesGoToTheFirstSource)
{
    constexpr std::uint8_t N = 255;
    const auto sources = Grid<std::uint8_t>::FromRows({{0, N, N}, {N, N, N}, {7, N, 9}}, N);
    const float r2 = float(std::sqrt(2.0));
    EXPECT_EQ(pa::EuclideanDistance(sources),
              Grid<float>::FromRows({{0, 1, 2}, {1, r2, 1}, {0, 1, 0}}, kF));
    // (1, 1) is sqrt(2) from all three sources, (0, 2) 2 from 0 and 9, (2, 1) 1 from 7 and 9.
    EXPECT_EQ(pa::EuclideanAllocation(sources),
              AnyGrid(Grid<std::uint8_t>::FromRows({{0, 0, 0}, {0, 0, 9}, {7, 7, 9}}, N)));
    // At limit 1, (1, 1) at sqrt(2) and (0, 2) at 2 drop out, while (1, 2) at exactly 1 keeps its
    // 9.
    EXPECT_EQ(pa::EuclideanAllocation(sources, 1.0),
              AnyGrid(Grid<std::uint8_t>::FromRows({{0, 0, N}, {0, N, 9}, {7, 7, 9}}, N)));
}

} // namespace
