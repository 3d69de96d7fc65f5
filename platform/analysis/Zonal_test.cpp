/*
 * Checks the zonal functions in two ways: small hand-worked grids with known answers, and seeded
 * random grids compared with slow direct computations. In the random tests a grid is filled, the
 * cells are gathered per zone in an ordered map, the expected result is derived from that map or
 * from equivalent map algebra, and each output cell is compared with it. NoData has to be tracked
 * on both the zone and the value side, since either one removes a cell from the sums. Large grids
 * are repeated under several thread counts, which must not change the result.
 */
#include "platform/analysis/GridPrinter.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Error.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace
{

namespace pa = platform::analysis;
using pa::ZonalStatistic;
using platform::raster::AnyGrid;
using platform::raster::Grid;
using platform::raster::GridGeometry;

// NoData of the Int32 grids that the statistics and the zonal maximum cells are expected to
// return; the growing, shrinking and filling functions are expected to keep the input's -1
// instead.
constexpr std::int32_t kI = std::numeric_limits<std::int32_t>::lowest();
// NoData of the input grids, so -1 can never serve as a zone number or a value in these tests.
constexpr std::int32_t N = -1;

class ZonalTest : public testing::Test
{
  protected:
    // The analysis context is a single shared instance, so it is reset before each test to keep
    // settings from carrying over from one test to the next.
    void SetUp() override { pa::AnalysisContext::Instance().Reset(); }
};

Grid<std::int32_t> Ints(std::initializer_list<std::initializer_list<std::int32_t>> rows,
                        double cellSize = 1, std::int32_t noData = N)
{
    auto g = Grid<std::int32_t>::FromRows(rows, noData);
    // The second geometry number is the top edge, so this puts the lower left corner at (0, 0):
    // three rows of size 2 give a top of 6. The centroids expected further down depend on it.
    g.SetGeometry({0, double(g.Rows()) * cellSize, cellSize, g.Cols(), g.Rows()});
    return g;
}

TEST_F(ZonalTest, TableRowsPerZone)
{
    // Cells are 2 by 2, so each counts 4 towards the area. The 7 at the lower left lies in no
    // zone, and zone 2 loses one of its three cells to a NoData value.
    const auto zones = Ints({{1, 1, 2}, {1, 2, 2}, {N, 3, 3}}, 2);
    const auto values = Ints({{1, 2, 3}, {4, N, 6}, {7, 8, 10}}, 2);
    // Zone 1 holds 1, 2 and 4 with mean 7/3. Dividing by 3 and not by 2 makes this the population
    // deviation.
    const double std1 = std::sqrt(
        ((1 - 7. / 3) * (1 - 7. / 3) + (2 - 7. / 3) * (2 - 7. / 3) + (4 - 7. / 3) * (4 - 7. / 3)) /
        3);
    // Fields follow the declaration order of the row: zone, count, area, minimum, maximum, range,
    // mean, std, sum, majority. Zone 2 keeps 3 and 6, hence area 2 x 4 = 8, mean 4.5 and std 1.5.
    // All values in a zone occur once, so the majority is the smallest.
    const std::vector<pa::ZonalStatisticsRow> all = {
        {1, 3, 12, 1, 4, 3, 7. / 3, std1, 7, 1},
        {2, 2, 8, 3, 6, 3, 4.5, 1.5, 9, 3},
        {3, 2, 8, 8, 10, 2, 9, 1, 18, 8},
    };
    EXPECT_EQ(pa::ZonalStatisticsAsTable(zones, values), all);
    // A NoData value cell takes its zone out when NoData is not ignored.
    EXPECT_EQ(pa::ZonalStatisticsAsTable(zones, values, false),
              (std::vector<pa::ZonalStatisticsRow>{all[0], all[2]}));
    // The same rule applies to the grid form: zone 2 becomes NoData in all its cells, including
    // those whose own value is present.
    EXPECT_EQ(pa::ZonalStatistics(zones, values, ZonalStatistic::Maximum, false),
              AnyGrid(Ints({{4, 4, kI}, {4, kI, kI}, {kI, 10, 10}}, 2, kI)));
}

TEST_F(ZonalTest, FloatingPointZonesAreRefused)
{
    // The same floating-point grid is passed as zones and as values; the message must blame the
    // zone role and use the name given to the GridRef.
    const auto zones = Grid<float>::FromRows({{1, 2}});
    try {
        pa::ZonalStatistics(pa::GridRef(zones, "TempPolyGrid"), zones, ZonalStatistic::Maximum);
        // Reached only if the call returns normally; without it a missing refusal would let the
        // test pass.
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "The zone raster TempPolyGrid has floating-point cells; it "
                                   "must have integer cells.");
    }
}

// Each zone's values collected and summarised directly.
double ReferenceStatistic(const std::vector<double>& v, ZonalStatistic statistic)
{
    // Needs a non-empty list, because the mean divides by its size and the extremes are
    // dereferenced. The callers meet this by creating a zone's list only when they add a value to
    // it.
    const double sum = std::accumulate(v.begin(), v.end(), 0.0);
    const double mean = sum / double(v.size());
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    switch (statistic) {
    case ZonalStatistic::Minimum:
        return *lo;
    case ZonalStatistic::Maximum:
        return *hi;
    case ZonalStatistic::Mean:
        return mean;
    case ZonalStatistic::Sum:
        return sum;
    case ZonalStatistic::Range:
        return *hi - *lo;
    case ZonalStatistic::Count:
        return double(v.size());
    case ZonalStatistic::Majority: {
        // For 3, 1, 3, 1 the map yields 1 with count 2 first, and 3 with the same count does not
        // replace it because the comparison is strict.
        std::map<double, int> counts;
        for (double x : v)
            ++counts[x];
        double best = 0;
        int bestCount = 0;
        for (const auto& [x, n] : counts) // ascending: the smallest wins ties
            if (n > bestCount) {
                best = x;
                bestCount = n;
            }
        return best;
    }
    case ZonalStatistic::Std: {
        double squares = 0;
        for (double x : v)
            squares += (x - mean) * (x - mean);
        return std::sqrt(squares / double(v.size()));
    }
    }
    return 0;
}

TEST_F(ZonalTest, GridStatisticsEqualDirectSummariesOnRandomGrids)
{
    // A fixed seed makes every run draw the same grids, so a reported trial number can be
    // reproduced.
    std::mt19937 random(11);
    const ZonalStatistic statistics[] = {ZonalStatistic::Minimum,  ZonalStatistic::Maximum,
                                         ZonalStatistic::Mean,     ZonalStatistic::Sum,
                                         ZonalStatistic::Range,    ZonalStatistic::Count,
                                         ZonalStatistic::Majority, ZonalStatistic::Std};
    for (int trial = 0; trial < 60; ++trial) {
        // Sizes start at 1, so single rows, single columns and single cells can occur.
        const std::int64_t cols = 1 + random() % 12, rows = 1 + random() % 12;
        // Both grids start as all NoData; the loop then fills about seven in eight zone cells and
        // five in six value cells.
        Grid<std::int32_t> zones(GridGeometry{0, 0, 1, cols, rows}, N, N);
        Grid<std::int32_t> values(GridGeometry{0, 0, 1, cols, rows}, N, N);
        for (std::int64_t i = 0; i < zones.CellCount(); ++i) {
            // Zones are -1000, 0, 1000 or 2000: negative and zero zone numbers are covered, and
            // none collides with the NoData value -1.
            if (random() % 8)
                zones[i] = std::int32_t(random() % 4) * 1000 - 1000;
            if (random() % 6)
                values[i] = std::int32_t(random() % 5);
        }
        // A zone gets an entry only through a cell where both grids have data. A zone whose values
        // are all NoData is therefore absent, and its cells must come out as NoData.
        std::map<std::int32_t, std::vector<double>> byZone;
        for (std::int64_t i = 0; i < zones.CellCount(); ++i)
            if (!zones.IsNoData(i) && !values.IsNoData(i))
                byZone[zones[i]].push_back(values[i]);
        for (ZonalStatistic statistic : statistics) {
            SCOPED_TRACE(testing::Message()
                         << "trial " << trial << ", statistic " << int(statistic));
            const AnyGrid out = pa::ZonalStatistics(zones, values, statistic);
            for (std::int64_t r = 0; r < rows; ++r)
                for (std::int64_t c = 0; c < cols; ++c) {
                    const auto got = pa::CellValue(out, r, c);
                    const auto zone = byZone.find(zones(r, c));
                    if (zones.IsNoData(r, c) || zone == byZone.end()) {
                        ASSERT_FALSE(got.has_value());
                        continue;
                    }
                    ASSERT_TRUE(got.has_value());
                    // Mean and Std of integer values are stored as Float32, so they differ
                    // slightly from the double reference and need a tolerance.
                    ASSERT_NEAR(*got, ReferenceStatistic(zone->second, statistic), 1e-5);
                }
        }
    }
}

// Extremes and counts of grids large enough for the threads to sum up parts of them apart, with
// and without NoData values counting against a zone, whatever the thread count.
TEST_F(ZonalTest, ExtremesOfLargeGridsEqualDirectSummaries)
{
    // The 400 by 300 grid has 120000 cells in 40 zones, so a zone's cells are scattered over the
    // whole grid and partial results for the same zone have to be merged.
    std::mt19937 random(5);
    Grid<std::int32_t> zones(GridGeometry{0, 0, 1, 400, 300}, N, N);
    Grid<float> values(GridGeometry{0, 0, 1, 400, 300}, 0.0f, -1.0f);
    for (std::int64_t i = 0; i < zones.CellCount(); ++i) {
        if (random() % 10)
            zones[i] = std::int32_t(random() % 40) + 7;
        // About 24 values in all are NoData, few enough that some zones can stay complete while
        // others are spoiled.
        values[i] = random() % 5000 == 0 ? -1.0f : float(random() % 100000) / 7.0f;
    }
    for (const bool ignoreNoData : {true, false}) {
        // Data cells are collected for spoiled zones too, because those zones still have a result
        // when NoData is ignored.
        std::map<std::int32_t, std::vector<double>> byZone;
        std::set<std::int32_t> spoiled;
        for (std::int64_t i = 0; i < zones.CellCount(); ++i)
            if (!zones.IsNoData(i)) {
                if (values.IsNoData(i))
                    spoiled.insert(zones[i]);
                else
                    byZone[zones[i]].push_back(values[i]);
            }
        for (const ZonalStatistic statistic : {ZonalStatistic::Minimum, ZonalStatistic::Maximum,
                                               ZonalStatistic::Range, ZonalStatistic::Count})
            for (const int threads : {1, 4, 15}) {
                SCOPED_TRACE(testing::Message() << "statistic " << int(statistic) << ", " << threads
                                                << " threads, ignore " << ignoreNoData);
                std::map<std::int32_t, double> expected;
                // The reference is rounded to float and widened again, as a Float32 result would
                // be, which allows an exact comparison below. Counts stay exact, since at most
                // 120000 cells are counted.
                for (const auto& [zone, cells] : byZone)
                    expected[zone] = double(float(ReferenceStatistic(cells, statistic)));
                // The thread count holds only while this object lives, so it must be declared
                // before the call and stay in the loop body.
                pa::ThreadCountScope scope(threads);
                const AnyGrid out = pa::ZonalStatistics(zones, values, statistic, ignoreNoData);
                for (std::int64_t i = 0; i < zones.CellCount(); ++i) {
                    const auto got = pa::CellValue(out, i / 400, i % 400);
                    if (zones.IsNoData(i) || (!ignoreNoData && spoiled.count(zones[i]))) {
                        ASSERT_FALSE(got.has_value()) << "cell " << i;
                        continue;
                    }
                    ASSERT_TRUE(got.has_value()) << "cell " << i;
                    ASSERT_EQ(*got, expected.at(zones[i])) << "cell " << i;
                }
            }
    }
}

// The cells of each zone's largest value, ties included, against the map algebra they stand
// for: zones close together (the one-pass route, on any thread count) and far apart, integer
// and float values with NoData, with and without a mask.
TEST_F(ZonalTest, ZonalMaximumCellsAreThoseOfTheExpression)
{
    std::mt19937 random(11);
    const GridGeometry lattice{0, 300, 1, 400, 300};
    // Both grids have the same zone pattern and differ only in the spacing of the numbers: 7 to
    // 306 against the same numbers times a million. The largest, 306000000, still fits in 32 bits.
    Grid<std::int32_t> zones(lattice, N, N), farZones(lattice, N, N);
    Grid<std::int32_t> counts(lattice, 0, N);
    Grid<float> heights(lattice, 0.0f, -1.0f);
    Grid<std::uint8_t> mask(lattice, 1, 0);
    for (std::int64_t i = 0; i < zones.CellCount(); ++i) {
        if (random() % 10) {
            zones[i] = std::int32_t(random() % 300) + 7;
            farZones[i] = zones[i] * 1000000;
        }
        // With only 20 distinct counts and roughly 360 cells per zone, several cells usually share
        // the maximum, so ties are exercised. The 40 distinct heights do the same for floats.
        counts[i] = random() % 50 == 0 ? N : std::int32_t(random() % 20);
        heights[i] = random() % 50 == 0 ? -1.0f : float(random() % 40) / 7.0f;
        // Zero is the mask's NoData value, so about one cell in thirty is masked out.
        mask[i] = random() % 30 == 0 ? 0 : 1;
    }
    pa::AnalysisEnvironment masked;
    masked.mask = std::make_shared<AnyGrid>(mask);
    for (const auto* z : {&zones, &farZones})
        for (const AnyGrid& values : {AnyGrid(counts), AnyGrid(heights)})
            for (const auto& env : {pa::AnalysisEnvironment{}, masked})
                for (const int threads : {1, 15}) {
                    pa::ThreadCountScope scope(threads);
                    // NotEqual is true where a value falls short of its zone's maximum; SetNull
                    // blanks those cells and leaves the zone number in the rest. The same
                    // environment goes to each step so that the mask applies throughout.
                    const AnyGrid expected = pa::SetNull(
                        pa::NotEqual(
                            pa::ZonalStatistics(*z, values, ZonalStatistic::Maximum, true, env),
                            values, env),
                        *z, env);
                    ASSERT_EQ(pa::ZonalMaximumCells(*z, values, env), expected)
                        << (z == &zones ? "near" : "far") << " zones, values "
                        << int(values.index()) << ", mask " << bool(env.mask) << ", " << threads
                        << " threads";
                    // The same cells as a list, in row-major order.
                    std::vector<pa::ZoneCell> cells;
                    // The result has the zone grid's cell type, so this access holds for both
                    // value types; another type would throw.
                    const auto& kept = std::get<Grid<std::int32_t>>(expected);
                    // Ascending cell index is row-major order, which the list must match exactly,
                    // along with its zone numbers.
                    for (std::int64_t i = 0; i < kept.CellCount(); ++i)
                        if (!kept.IsNoData(i))
                            cells.push_back({i, kept[i]});
                    const auto list = pa::ZonalMaximumCellList(*z, values, env);
                    EXPECT_EQ(list.lattice, lattice);
                    ASSERT_EQ(list.cells, cells)
                        << (z == &zones ? "near" : "far") << " zones, values "
                        << int(values.index()) << ", mask " << bool(env.mask) << ", " << threads
                        << " threads";
                }
    // Zone 1 keeps both tied 5s. Zone 2 keeps only its 9, losing the 3 and the NoData value, and
    // the other 9 is dropped because it lies in no zone.
    EXPECT_EQ(pa::ZonalMaximumCells(Ints({{1, 1, 2}, {2, N, 2}}), Ints({{5, 5, 3}, {9, 9, N}})),
              AnyGrid(Ints({{1, 1, kI}, {2, kI, kI}}, 1, kI)));
}

TEST_F(ZonalTest, ZonalGeometryMeasuresCellEdges)
{
    // Zone 1 is an L of three cells: 12 edges less 2 for each of its 2 shared sides leaves 8, or
    // 80 units. Edges against NoData and the grid's border count. Its centres (5, 15), (15, 15)
    // and (5, 5) average to (25/3, 35/3).
    const auto zones = Ints({{1, 1, 2}, {1, N, 2}}, 10);
    EXPECT_EQ(pa::ZonalGeometry(zones), (std::vector<pa::ZonalGeometryRow>{
                                            {1, 3, 300, 80, 25. / 3, 35. / 3},
                                            {2, 2, 200, 60, 25, 10},
                                        }));
}

// On a geographic grid areas and perimeters are on the ground: here one-degree cells of a sphere
// from 50 to 53 N, where the zones' sums have closed forms.
TEST_F(ZonalTest, GeographicZonesAreMeasuredOnTheEllipsoid)
{
    const double radius = 6371000.0, rad = std::acos(-1.0) / 180.0;
    auto zones = Grid<std::int32_t>::FromRows({{1, 1, 1, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}}, N);
    GridGeometry g{20, 53, 1, 4, 3};
    g.ellipsoid = platform::raster::Ellipsoid{radius, 0.0, rad};
    zones.SetGeometry(g);
    // Zone 1 covers 51 to 53 N, zone 2 50 to 51 N, four degrees of longitude each.
    auto band = [&](double south, double north) {
        return radius * radius * 4 * rad * (std::sin(north * rad) - std::sin(south * rad));
    };
    // Two meridian sides of equal length plus one arc along each parallel, the northern one
    // shorter because it scales with the cosine. The cell edges at 52 N lie inside zone 1 and add
    // nothing.
    auto outline = [&](double south, double north) {
        return 2 * radius * (north - south) * rad +
               4 * rad * radius * (std::cos(south * rad) + std::cos(north * rad));
    };
    const auto rows = pa::ZonalGeometry(zones);
    ASSERT_EQ(rows.size(), 2u);
    // Ratios are compared because the areas are tens of billions of square metres, where an
    // absolute tolerance would mean little.
    EXPECT_NEAR(rows[0].area / band(51, 53), 1.0, 1e-12);
    EXPECT_NEAR(rows[1].area / band(50, 51), 1.0, 1e-12);
    EXPECT_NEAR(rows[0].perimeter / outline(51, 53), 1.0, 1e-12);
    EXPECT_NEAR(rows[1].perimeter / outline(50, 51), 1.0, 1e-12);
    // The zones double as values here, since only the area column matters; it must agree with the
    // geometry function's.
    const auto table = pa::ZonalStatisticsAsTable(zones, zones);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_NEAR(table[0].area / band(51, 53), 1.0, 1e-12);
}

TEST_F(ZonalTest, ExpandAndShrinkGrowAndEatZoneEdges)
{
    // Zone 1 has one cell, so one step gives a 3 by 3 block. Zone 2 is not listed and stays a
    // single cell, and the zeros lie two rows away, out of reach.
    const auto m = Ints({{N, N, N, N, N}, {N, 1, N, N, 2}, {N, N, N, N, N}, {0, 0, 0, 0, 0}});
    const std::int64_t one[] = {1};
    EXPECT_EQ(pa::Expand(m, 1, one),
              AnyGrid(Ints({{1, 1, 1, N, N}, {1, 1, 1, N, 2}, {1, 1, 1, N, N}, {0, 0, 0, 0, 0}})));
    // Two zones compete for a cell: the more frequent neighbour wins, then the smaller value.
    const std::int64_t both[] = {1, 2};
    // The first step fills the top three rows. In the second, the bottom cell of the third column
    // sees two 1s and one 2 and becomes 1, while its right neighbour sees one 1 and two 2s and
    // becomes 2. The zeros are overwritten, as growth is not limited to NoData.
    EXPECT_EQ(pa::Expand(m, 2, both),
              AnyGrid(Ints({{1, 1, 1, 2, 2}, {1, 1, 1, 2, 2}, {1, 1, 1, 2, 2}, {1, 1, 1, 2, 2}})));

    // Beyond the edge counts as NoData, which outnumbers the 0 at the corner.
    const auto area = Ints({{0, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    // The cell diagonally inside the corner has the 0 as its only differing neighbour and becomes
    // 0. The corner's direct neighbours also see three NoData cells beyond the edge and become
    // NoData. The 0 itself is not listed and stays.
    EXPECT_EQ(pa::Shrink(area, 1, one),
              AnyGrid(Ints({{0, N, N, N}, {N, 0, 1, N}, {N, 1, 1, N}, {N, N, N, N}})));
}

// One zone grows into every cell within as many rows and columns as it grows by, whatever the
// cell held; the other cells keep theirs.
TEST_F(ZonalTest, ExpandOfOneZoneTakesTheSquareAroundEachOfItsCells)
{
    std::mt19937 random(17);
    for (int trial = 0; trial < 60; ++trial) {
        const std::int64_t cols = 1 + random() % 40, rows = 1 + random() % 40;
        Grid<std::int32_t> grid(GridGeometry(0, double(rows), 1, cols, rows), N, N);
        for (std::int64_t i = 0; i < grid.CellCount(); ++i)
            if (random() % 9 == 0)
                grid[i] = std::int32_t(random() % 3);
        // Zero is among the drawn widths and must leave the grid unchanged.
        const int cells = int(random() % 5);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << cells << " cells");
        // Zone cells are looked up in the untouched grid and written to this copy; reading from
        // the copy would let newly added cells grow again.
        Grid<std::int32_t> expected = grid;
        for (std::int64_t r = 0; r < rows; ++r)
            for (std::int64_t c = 0; c < cols; ++c)
                for (std::int64_t rr = std::max<std::int64_t>(0, r - cells);
                     rr <= std::min(rows - 1, r + cells); ++rr)
                    for (std::int64_t cc = std::max<std::int64_t>(0, c - cells);
                         cc <= std::min(cols - 1, c + cells); ++cc)
                        if (!grid.IsNoData(rr, cc) && grid(rr, cc) == 1)
                            expected(r, c) = 1;
        const std::int64_t one[] = {1};
        ASSERT_EQ(pa::Expand(grid, cells, one, pa::AnalysisEnvironment::FromGrid(grid.Geometry())),
                  AnyGrid(expected));
    }
}

TEST_F(ZonalTest, ZonesGrowIntoNoDataAndMaskedCells)
{
    // The second cell is one step from the 5 and two from the 7, the third the reverse, so each
    // takes the closer value.
    const auto zones = Ints({{5, N, N, 7}});
    EXPECT_EQ(pa::ZoneExpansion(zones), AnyGrid(Ints({{5, 5, 7, 7}})));
    const auto input = Ints({{5, 6, 6, 7}});
    // The 6s have data but the mask does not cover them, so they are replaced and cannot serve as
    // sources either.
    const auto mask = Ints({{1, N, N, 1}});
    EXPECT_EQ(pa::FillFromNearest(input, mask), AnyGrid(Ints({{5, 5, 7, 7}})));
}

TEST_F(ZonalTest, OutlineAndInletChainComposes)
{
    // outline = Not(IsNull(boundary)); FLB = Con(outline, FL); MAX = zonal max of FLB;
    // inlet = Con(FL = MAX, MAX): per zone, the outline cell with the longest flow length.
    const auto boundary = Ints({{1, 1, 1, 1}, {1, N, N, 1}, {1, 1, 1, 1}});
    const auto zones = Ints({{1, 1, 2, 2}, {1, 1, 2, 2}, {1, 1, 2, 2}});
    // The largest values, 20 and 30, sit in the interior, so they would win if the outline step
    // failed to remove them.
    const auto fl = Grid<float>::FromRows({{5, 9, 3, 4}, {7, 20, 30, 2}, {6, 8, 1, 0}});
    const AnyGrid outline = pa::Not(pa::IsNull(boundary));
    const AnyGrid flb = pa::Con(outline, fl);
    // On the outline zone 1 has 5, 9, 7, 6 and 8 and zone 2 has 3, 4, 2, 1 and 0, giving maxima 9
    // and 4 that are spread over all cells of each zone.
    const AnyGrid max = pa::ZonalStatistics(zones, flb, ZonalStatistic::Maximum);
    const AnyGrid inlet = pa::Con(pa::EqualTo(fl, max), max);
    // NoData expected in the Float32 result, which must be distinct from the 0 that occurs as a
    // real flow length.
    constexpr float F = std::numeric_limits<float>::lowest();
    EXPECT_EQ(inlet, AnyGrid(Grid<float>::FromRows({{F, 9, F, 4}, {F, F, F, F}, {F, F, F, F}}, F)));
}

TEST_F(ZonalTest, TheEnvironmentMaskRemovesCellsFromZones)
{
    const auto zones = Ints({{1, 1}, {1, 1}});
    const auto values = Ints({{1, 2}, {3, 40}});
    pa::AnalysisEnvironment env;
    // The masked cell holds the 40, so the maximum of the zone drops to 3 and that cell itself
    // becomes NoData.
    env.mask = std::make_shared<AnyGrid>(Ints({{1, 1}, {1, N}}));
    EXPECT_EQ(pa::ZonalStatistics(zones, values, ZonalStatistic::Maximum, true, env),
              AnyGrid(Ints({{3, 3}, {3, kI}}, 1, kI)));
}

} // namespace
