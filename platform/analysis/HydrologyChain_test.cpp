/*
 * Runs the hydrology operators one after another, as a user would chain them: fill the elevations,
 * derive flow directions, accumulate flow, then extract stream links and catchments. One test
 * passes the steps through files in a temporary workspace, one compares grids holding NaN and
 * infinities with twins holding NoData, and one tries very small and empty grids. Each step
 * consumes the previous step's result, so the order of calls within a test matters.
 */
#include "platform/analysis/Basin.h"
#include "platform/analysis/D8.h"
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowLength.h"
#include "platform/analysis/FlowPath.h"
#include "platform/analysis/Sink.h"
#include "platform/analysis/StreamLink.h"
#include "platform/analysis/StreamOrder.h"
#include "platform/analysis/StreamToFeature.h"
#include "platform/analysis/Watershed.h"
#include "platform/com/Error.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/TempFolder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{

using platform::Error;
using platform::raster::Grid;
using platform::raster::RasterWorkspace;
namespace analysis = platform::analysis;

// The chain as the tools run it: files in, files out, and a failing step leaves the previous
// output as it was.
TEST(HydrologyChain, RunsOnGeoTiffFilesAndKeepsOutputsOnBadInput)
{
    platform::testkit::TempFolder folder;
    const auto ws = RasterWorkspace::Create(folder.Path());
    Grid<float> dem = platform::testkit::FractalDem(120, 90, 3);
    for (std::int64_t r = 40; r < 50; ++r)
        dem(r, 60) = platform::testkit::kDemNoData; // a wall of NoData inside
    ws.Write("dem", dem);

    // GridRef keeps a pointer and not a copy, so the grids are held in named variables that
    // outlive the calls using them.
    const analysis::AnyGrid surface = ws.OpenDataset("dem").Read();
    const analysis::AnyGrid filled = analysis::Fill(analysis::GridRef(surface, "dem"));
    const Grid<std::uint8_t> fdr = analysis::FlowDirection(analysis::GridRef(filled, "fil"));
    ws.Write("fdr", fdr);
    const auto fdrTable = ws.OpenDataset("fdr").AttributeTable();
    for (const auto& row : fdrTable) // every cell of a filled surface drains
        EXPECT_GE(analysis::d8::IndexOf(row.value), 0) << row.value;
    const analysis::AnyGrid fac = analysis::FlowAccumulation(ws.OpenDataset("fdr").Read());
    ws.Write("fac", fac);
    const auto facSet = ws.OpenDataset("fac");
    EXPECT_EQ(facSet.Type(), platform::raster::CellType::Int32);
    EXPECT_TRUE(facSet.Statistics().valid);

    // std::get throws if the accumulation is not Int32, the type that unweighted cell counts are
    // expected to have.
    const auto& counts = std::get<Grid<std::int32_t>>(fac.Cells());
    Grid<std::uint8_t> streams(fdr.Geometry(), 0, 255);
    // Marks a cell as a stream once at least 50 cells are counted there: 49 gives 0 and 50 gives
    // 1. Cells without a count become 255, the NoData value of this grid.
    for (std::int64_t i = 0; i < counts.CellCount(); ++i)
        streams[i] = counts.IsNoData(i) ? 255 : (counts[i] >= 50 ? 1 : 0);
    const auto links = analysis::StreamLink(streams, fdr);
    const auto catchments = analysis::Watershed(fdr, links);
    ws.Write("lnk", links);
    ws.Write("cat", catchments);
    // Each link seeds one catchment that holds at least the link's own cells, so both tables must
    // list the same number of values.
    EXPECT_EQ(ws.OpenDataset("cat").AttributeTable().size(),
              ws.OpenDataset("lnk").AttributeTable().size());

    // A cycle in the directions: the accumulation fails and "fac" stays as it was.
    auto bad = fdr;
    // Two neighbours pointing at each other form the shortest possible loop: (0, 0) flows to (0,
    // 1) and straight back.
    bad(0, 0) = analysis::d8::kEast;
    bad(0, 1) = analysis::d8::kWest;
    ws.Write("bad", bad);
    // The argument is evaluated before Write is entered, so the exception comes before anything
    // can touch the stored "fac".
    EXPECT_THROW(ws.Write("fac", analysis::FlowAccumulation(ws.OpenDataset("bad").Read())), Error);
    EXPECT_EQ(ws.OpenDataset("fac").Read(), fac.Cells());
    // "fil" is missing on purpose: the filled surface was only given that name for messages and
    // was never written.
    EXPECT_EQ(ws.RasterNames(),
              (std::vector<std::string>{"bad", "cat", "dem", "fac", "fdr", "lnk"}));
}

// NaN and infinite elevations are NoData in every step: the chain gives what it gives where the
// DEM holds its NoData value there, and no output holds them.
TEST(HydrologyChain, NonFiniteElevationsAreNoData)
{
    constexpr float N = platform::testkit::kDemNoData;
    const float inf = std::numeric_limits<float>::infinity();
    const Grid<float> base = platform::testkit::FractalDem(60, 50, 5);
    // Twin grids: the same cells get a non-finite value in one and the NoData value in the other,
    // so any difference in a later result comes from how non-finite values are treated.
    Grid<float> odd = base, plain = base;
    odd.SetNoData(N);
    plain.SetNoData(N);
    struct Cell {
        std::int64_t r, c;
        float v;
    };
    // On the edge, alone inside, and a cluster of all three.
    for (const Cell& cell : {Cell{0, 7, inf}, Cell{20, 30, inf}, Cell{30, 10, -inf},
                             Cell{40, 40, NAN}, Cell{41, 40, inf}, Cell{41, 41, -inf}}) {
        odd(cell.r, cell.c) = cell.v;
        plain(cell.r, cell.c) = N;
    }
    platform::testkit::TempFolder folder;
    const auto ws = RasterWorkspace::Create(folder.Path());
    const auto stored = ws.Write("odd", odd);
    // Either infinity, if counted as data, would break one of these two bounds.
    EXPECT_LT(stored.Statistics().maximum, 2000.0);
    EXPECT_GT(stored.Statistics().minimum, -1.0);

    // These copies have to be taken before the unlimited fills below, because Fill changes a grid
    // in place.
    Grid<float> limited = odd, limitedPlain = plain;
    analysis::Fill(limited, 3.0);
    analysis::Fill(limitedPlain, 3.0);
    analysis::Fill(odd);
    analysis::Fill(plain);
    for (std::int64_t i = 0; i < odd.CellCount(); ++i) {
        // NaN never equals anything, itself included, so a NaN left behind fails here just as an
        // infinity does.
        ASSERT_EQ(odd[i], plain[i]) << "cell " << i; // the NoData value itself, not an infinity
        ASSERT_EQ(limited[i], limitedPlain[i]) << "cell " << i;
    }
    const auto fdr = analysis::FlowDirection(odd);
    EXPECT_EQ(fdr, analysis::FlowDirection(plain));
    EXPECT_EQ(analysis::FlowAccumulation(fdr).Cells(),
              analysis::FlowAccumulation(analysis::FlowDirection(plain)).Cells());
    // As weights, too.
    Grid<float> weights(odd.Geometry(), 1.0f);
    // This grid declares no NoData value, so the infinity has to be recognised by itself. Its twin
    // marks the same cell with a declared NoData value.
    weights(10, 10) = inf;
    Grid<float> plainWeights = weights;
    plainWeights.SetNoData(N);
    plainWeights(10, 10) = N;
    const analysis::AnyGrid weighted = analysis::FlowAccumulation(fdr, analysis::GridRef(weights));
    EXPECT_EQ(weighted.Cells(),
              analysis::FlowAccumulation(fdr, analysis::GridRef(plainWeights)).Cells());
    // Looks at the raw values without asking IsNoData, so the value that marks NoData has to be
    // finite too.
    std::visit(
        [](const auto& g) {
            for (std::int64_t i = 0; i < g.CellCount(); ++i)
                ASSERT_TRUE(std::isfinite(double(g[i]))) << "cell " << i;
        },
        weighted.Cells());
}

// Every operator on the smallest and emptiest grids: one cell, one row, one column, all NoData.
TEST(HydrologyChain, DegenerateGrids)
{
    constexpr float N = platform::testkit::kDemNoData;
    struct Case {
        const char* name;
        Grid<float> dem;
        std::int64_t dataCells;
    };
    // The last member counts the data cells, and the loop below expects exactly that many
    // directions and accumulation values.
    const Case cases[] = {
        {"one cell", Grid<float>::FromRows({{3}}, N), 1},
        {"one row", Grid<float>::FromRows({{3, 1, 2, 5}}, N), 4},
        {"one column", Grid<float>::FromRows({{3}, {1}, {2}}, N), 3},
        {"all NoData", Grid<float>::FromRows({{N, N}, {N, N}}, N), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied because the cases are const and Fill works in place.
        Grid<float> dem = c.dem;
        analysis::Fill(dem);
        analysis::Fill(dem, 1.0);
        const auto fdr = analysis::FlowDirection(dem);
        const auto fac = std::get<Grid<std::int32_t>>(analysis::FlowAccumulation(fdr).Cells());
        // Every cell is marked as stream, even where the elevation is NoData, so the directions
        // alone decide which cells end up in a link.
        Grid<std::uint8_t> streams(fdr.Geometry(), 1, 255);
        const auto links = analysis::StreamLink(streams, fdr);
        const auto basins = analysis::Basin(fdr);
        std::int64_t data = 0, sum = 0;
        for (std::int64_t i = 0; i < fdr.CellCount(); ++i) {
            // 255 is the NoData value of the direction grid, so this counts the cells that
            // received a direction.
            data += fdr[i] != 255 ? 1 : 0;
            sum += fac.IsNoData(i) ? 0 : 1;
            EXPECT_NE(fdr[i], 0); // all cells are on the edge: they flow out
            EXPECT_EQ(basins.IsNoData(i), fdr[i] == 255);
        }
        EXPECT_EQ(data, c.dataCells);
        EXPECT_EQ(sum, c.dataCells);
        EXPECT_EQ(analysis::Watershed(fdr, links), links); // every stream cell is a seed
        // The results of these four calls are discarded; an exception from any of them would fail
        // the test.
        analysis::Sink(fdr);
        analysis::FlowLength(fdr, analysis::FlowLengthDirection::Downstream);
        analysis::FlowLength(fdr, analysis::FlowLengthDirection::Upstream);
        analysis::StreamOrder(streams, fdr);
        EXPECT_EQ(analysis::StreamToFeature(links, fdr).size() > 0, c.dataCells > 0);
        // With cells of size 1 and the lower left corner at (0, 0), this point is the centre of
        // the first cell: three rows give y = 2.5. Only the grid without data is expected to
        // return an empty path.
        EXPECT_EQ(analysis::FlowPath(fdr, {{0.5, double(dem.Rows()) - 0.5}})[0].empty(),
                  c.dataCells == 0);
    }
}

} // namespace
