// The start of each zone's longest flow path against FlowLength's grid and a plain scan of the
// outline cells, on fractal terrain cut into zones.
#include "platform/analysis/D8.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowLength.h"
#include "platform/analysis/OutlineFlowLength.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"
#include "platform/testkit/Dem.h"

#include <gtest/gtest.h>
#include <map>

namespace
{

namespace pa = platform::analysis;
using platform::raster::Grid;
using platform::raster::GridGeometry;

// The reference: FlowLength on every cell, then each zone's outline cells scanned in row-major
// order, the first of the greatest length kept.
std::vector<pa::OutlineFlowStart> Reference(const Grid<std::uint8_t>& directions,
                                            const Grid<std::int32_t>& zones)
{
    const auto lengths = pa::FlowLength(directions, pa::FlowLengthDirection::Downstream);
    // Gives -1 beyond the grid as well as for NoData, so the neighbour scan below needs no bounds
    // checks and cells on the grid's edge count as outline. Contains must come first, as it guards
    // the cell reads.
    const auto zoneAt = [&](std::int64_t r, std::int64_t c) {
        return zones.Contains(r, c) && !zones.IsNoData(r, c) ? zones(r, c) : -1;
    };
    std::map<std::int32_t, pa::OutlineFlowStart> best;
    for (std::int64_t r = 0; r < zones.Rows(); ++r)
        for (std::int64_t c = 0; c < zones.Cols(); ++c) {
            const std::int32_t zone = zoneAt(r, c);
            if (zone < 0 || lengths.IsNoData(r, c))
                continue;
            bool outline = false;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    outline = outline || zoneAt(r + dr, c + dc) != zone;
            if (!outline)
                continue;
            const auto found = best.find(zone);
            // Strictly greater, so that of equal lengths the first in row-major order stays.
            if (found == best.end() || lengths(r, c) > found->second.length)
                best[zone] = {zone, r * zones.Cols() + c, lengths(r, c)};
        }
    std::vector<pa::OutlineFlowStart> starts;
    // The map yields ascending zone numbers, the order in which LongestOutlineFlowStarts returns
    // its entries.
    for (const auto& [zone, start] : best)
        starts.push_back(start);
    return starts;
}

// The zone grid as runs of equal cells along its rows.
pa::PolygonRuns Runs(const Grid<std::int32_t>& zones)
{
    // Row r owns the runs from rowStart[r] up to rowStart[r + 1], so rowStart has one entry more
    // than there are rows. A run includes its first column and excludes its end: a row 5, 5, -1, 7
    // with NoData -1 gives {0, 2, 5} and {3, 4, 7}.
    pa::PolygonRuns runs;
    runs.lattice = zones.Geometry();
    runs.rowStart.push_back(0);
    for (std::int64_t r = 0; r < zones.Rows(); ++r) {
        for (std::int64_t c = 0; c < zones.Cols();) {
            std::int64_t end = c + 1;
            while (end < zones.Cols() && zones(r, end) == zones(r, c))
                ++end;
            if (!zones.IsNoData(r, c))
                runs.runs.push_back({std::int32_t(c), std::int32_t(end), zones(r, c)});
            c = end;
        }
        // Pushed for rows without runs too; otherwise the later rows would read the wrong runs.
        runs.rowStart.push_back(runs.runs.size());
    }
    return runs;
}

// Fractal terrain of cols x rows cells on the lattice, its directions with a patch of NoData,
// and zones of irregular blocks (NoData between some of them).
struct Terrain {
    Grid<std::uint8_t> directions;
    Grid<std::int32_t> zones;
};
Terrain MakeTerrain(const GridGeometry& lattice, std::uint32_t seed)
{
    auto dem = platform::testkit::FractalDem(lattice.cols, lattice.rows, seed);
    // Must precede FlowDirection, so that the directions are derived on the lattice under test.
    dem.SetGeometry(lattice);
    Terrain t{pa::FlowDirection(dem), Grid<std::int32_t>(lattice, -1, -1)};
    for (std::int64_t r = 0; r < lattice.rows; ++r)
        for (std::int64_t c = 0; c < lattice.cols; ++c) {
            // Covers rows 41 to 51 and columns 31 to 46. Paths that run into the patch end at its
            // rim, inside the grid.
            if (r > 40 && r < 52 && c > 30 && c < 47)
                t.directions(r, c) = pa::d8::kNoData;
            // The row term shifts the column bounds by up to 12 cells, and the column term the row
            // bounds by up to 4. At column 30, row 0 lies in band 0 but row 20 in band 1, as 30 +
            // 12 reaches 37.
            const std::int64_t band = (c + (r * 7 / 11) % 13) / 37, strip = (r + c % 5) / 29;
            // Blocks whose band and strip add up to 4 or 13 stay NoData. With strips below 100,
            // band * 100 + strip is unique to a block, and the numbers have gaps that must yield
            // no entries.
            if ((band + strip) % 9 != 4)
                t.zones(r, c) = std::int32_t(band * 100 + strip);
        }
    return t;
}

TEST(LongestOutlineFlowStarts, AreTheFirstOutlineCellsOfGreatestFlowLength)
{
    struct Case {
        const char* what;
        GridGeometry lattice;
    };
    // Step lengths change from row to row here, so the walk cannot use one table of steps for the
    // whole grid.
    GridGeometry geographic(-106.0, 38.0, 1.0 / 1200, 1.0 / 1200, 310, 240);
    geographic.ellipsoid = platform::raster::Ellipsoid{};
    const Case cases[] = {
        {"square cells", GridGeometry(500000, 4000000, 30, 310, 240)},
        {"cells three times wider than high", GridGeometry(500000, 4000000, 30, 10, 310, 240)},
        {"degree cells, each row its own", geographic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Terrain terrain = MakeTerrain(c.lattice, 3);
        const auto expected = Reference(terrain.directions, terrain.zones);
        // Keeps the comparison from passing on few or no zones.
        ASSERT_GT(expected.size(), 30u);
        const auto runs = Runs(terrain.zones);
        // Lengths are compared exactly, so the walk must add up its steps in the same order as
        // FlowLength.
        EXPECT_EQ(pa::LongestOutlineFlowStarts(terrain.directions, runs), expected);
        // One thread walks the same cells to the same starts.
        pa::ThreadCountScope one(1);
        EXPECT_EQ(pa::LongestOutlineFlowStarts(terrain.directions, runs), expected);
    }
}

TEST(LongestOutlineFlowStarts, RefusesCyclesAndOtherLattices)
{
    // The first two cells point at each other, east (1) and west (16). No path end leads to them,
    // so the walks visit 4 of the 6 cells with a direction, and that difference reveals the cycle.
    auto directions = Grid<std::uint8_t>::FromRows({{1, 16, 4}, {4, 4, 4}}, pa::d8::kNoData);
    const auto zones = Runs(Grid<std::int32_t>(directions.Geometry(), 0, -1));
    try {
        pa::LongestOutlineFlowStarts(directions, zones);
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "Flow length: the flow direction raster contains a cycle.");
    }
    // Turning the second cell south opens the cycle: cell 0 now flows east, then south to the
    // bottom row, two steps of 1, hence length 2.
    directions(0, 1) = 4;
    EXPECT_EQ(pa::LongestOutlineFlowStarts(directions, zones),
              (std::vector<pa::OutlineFlowStart>{{0, 0, 2}}));
    // Three rows against the two of the directions.
    const auto wider = Runs(Grid<std::int32_t>(3, 3, 0, -1));
    EXPECT_THROW(pa::LongestOutlineFlowStarts(directions, wider), platform::Error);
}

} // namespace
