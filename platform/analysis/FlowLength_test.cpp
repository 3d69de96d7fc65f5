/*
 * Tests flow lengths, flow paths and pour point snapping on small grids with answers worked out by
 * hand, and on random grids against plain walks that follow the codes one cell at a time. The
 * random tests use fixed seeds and name the seed or cell on failure, so a failing case can be run
 * again. In the code grids 255 is NoData and 0 is a cell without outflow.
 */
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowLength.h"
#include "platform/analysis/FlowPath.h"
#include "platform/analysis/HydrologyReference_test.h"
#include "platform/analysis/SnapPourPoint.h"
#include "platform/com/Error.h"
#include "platform/testkit/Dem.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace
{

using platform::Error;
using platform::analysis::FlowLength;
using platform::analysis::FlowLengthDirection;
using platform::analysis::FlowPath;
using platform::analysis::FlowPathCells;
using platform::analysis::Polyline;
using platform::analysis::SnapPourPoint;
using platform::analysis::Vertex;
using platform::raster::Grid;
namespace reference = platform::analysis::reference;
using Codes = Grid<std::uint8_t>;
using Ids = Grid<std::int32_t>;
constexpr std::int32_t N = std::numeric_limits<std::int32_t>::lowest();
constexpr double ND = std::numeric_limits<double>::lowest();

// Works on its own copy of the grid. Setting originY to rows * cellSize puts the south edge at y =
// 0.
Codes WithCellSize(Codes g, double cellSize)
{
    auto geometry = g.Geometry();
    geometry.cellWidth = geometry.cellHeight = cellSize;
    geometry.originY = double(g.Rows()) * cellSize;
    g.SetGeometry(geometry);
    return g;
}

TEST(FlowLength, HandCheckedGrids)
{
    // Three cells flow east into a fourth that has no outflow, so lengths fall by 10 per cell
    // downstream and rise by 10 upstream.
    const Codes row = WithCellSize(Codes::FromRows({{1, 1, 1, 0}}, 255), 10.0);
    auto expect = [&](std::vector<double> values, const Grid<double>& actual) {
        ASSERT_EQ(actual.Cols(), std::int64_t(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_DOUBLE_EQ(actual[std::int64_t(i)], values[i]) << "cell " << i;
    };
    expect({30, 20, 10, 0}, FlowLength(row, FlowLengthDirection::Downstream));
    expect({0, 10, 20, 30}, FlowLength(row, FlowLengthDirection::Upstream));
    // The steps count (1+3)/2, (3+1)/2 and (1+1)/2 times 10, that is 20, 20 and 10; summed from
    // the right end they give 0, 10, 30, 50.
    Grid<double> w = Grid<double>::FromRows({{1, 3, 1, 1}});
    w.SetGeometry(row.Geometry());
    expect({50, 30, 10, 0}, FlowLength(row, FlowLengthDirection::Downstream, w));
    // Diagonal steps count sqrt(2); a NoData weight ends the path before it.
    const Codes diag = WithCellSize(Codes::FromRows({{2, 4}, {1, 0}}, 255), 10.0);
    // All three other cells flow straight into (1, 1): south-east from (0, 0), south from (0, 1)
    // and east from (1, 0).
    const auto down = FlowLength(diag, FlowLengthDirection::Downstream);
    EXPECT_DOUBLE_EQ(down(0, 0), 10.0 * std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(down(1, 0), 10.0);
    // The third weight is NoData, so the second cell becomes the end of its path with length 0,
    // and the last cell is a path of its own.
    Grid<double> hole = Grid<double>::FromRows({{1, 1, -1, 1}}, -1);
    hole.SetGeometry(row.Geometry());
    expect({10, 0, ND, 0}, FlowLength(row, FlowLengthDirection::Downstream, hole));
    // The two cells flow into each other, so neither is a source and no cell is finished: 0 of 2
    // valid cells means a cycle.
    EXPECT_THROW(FlowLength(Codes::FromRows({{1, 16}}), FlowLengthDirection::Upstream), Error);
}

// Steps east, south and south-east into the cell without outflow: their lengths on the ground.
TEST(FlowLength, StepsAreTheCellsWidthHeightAndDiagonal)
{
    Codes dir = Codes::FromRows({{2, 4}, {1, 0}}, 255);
    // Cells 30 wide and 10 high, so that swapping width and height would show. The diagonal is
    // sqrt(900 + 100).
    dir.SetGeometry({0, 20, 30, 10, 2, 2});
    const auto wide = FlowLength(dir, FlowLengthDirection::Downstream);
    EXPECT_DOUBLE_EQ(wide(0, 0), std::sqrt(1000.0));
    EXPECT_DOUBLE_EQ(wide(0, 1), 10.0);
    EXPECT_DOUBLE_EQ(wide(1, 0), 30.0);
    // Three paths of lengths 10, 30 and sqrt(1000) meet here; the longest counts.
    EXPECT_DOUBLE_EQ(FlowLength(dir, FlowLengthDirection::Upstream)(1, 1), std::sqrt(1000.0));

    // Half-degree cells of a sphere at 60 N, in metres: the great circles between the centres.
    const double radius = 6371000.0, rad = std::acos(-1.0) / 180.0;
    // The north edge is at 61 and rows are half a degree high, which puts the row centres at 60.75
    // and 60.25.
    platform::raster::GridGeometry g{0, 61, 0.5, 0.5, 2, 2};
    g.ellipsoid = platform::raster::Ellipsoid{radius, 0.0, rad};
    dir.SetGeometry(g);
    const double north = 60.75 * rad, south = 60.25 * rad, half = 0.25 * rad;
    const auto sphere = FlowLength(dir, FlowLengthDirection::Downstream);
    // On one parallel the haversine formula loses its latitude term and leaves asin(cos(lat) *
    // sin(dLon / 2)), where half is dLon / 2.
    EXPECT_NEAR(sphere(1, 0), 2 * radius * std::asin(std::cos(south) * std::sin(half)), 1e-6);
    // A step along a meridian is a plain arc: radius times the angle of half a degree.
    EXPECT_NEAR(sphere(0, 1), radius * 0.5 * rad, 1e-6);
    // The full haversine formula, since the diagonal step changes both latitude and longitude.
    const double h = std::pow(std::sin((north - south) / 2), 2) +
                     std::cos(north) * std::cos(south) * std::pow(std::sin(half), 2);
    EXPECT_NEAR(sphere(0, 0), 2 * radius * std::asin(std::sqrt(h)), 1e-6);
}

// Walks from every data cell separately, which costs far more than the shared walks of FlowLength
// but uses none of their ordering or threading. The loop has no guard of its own against cycles,
// so it needs directions that contain none.
TEST(FlowLength, EqualsPathSumsOnRandomSurfaces)
{
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const Codes dir =
            platform::analysis::FlowDirection(platform::testkit::RandomDem(seed, 20, 6, 0.1));
        Grid<double> down(dir.Geometry(), 0.0, ND), up(dir.Geometry(), 0.0, ND);
        for (std::int64_t r = 0; r < dir.Rows(); ++r)
            for (std::int64_t c = 0; c < dir.Cols(); ++c) {
                if (dir(r, c) == 255)
                    continue;
                // Walk down; the cell's own length is the whole walk, and each cell below is
                // at least as far from a divide as this cell's distance to it.
                double walked = 0.0;
                auto at = std::pair{r, c};
                while (auto next = reference::Next(dir, at.first, at.second)) {
                    if (dir(next->first, next->second) == 255)
                        break;
                    // Taken from the cell being left, so it must be read before at moves on.
                    // kLength depends on the direction alone, so the sums compare with FlowLength
                    // only for square cells of size 1.
                    const int k = platform::analysis::d8::IndexOf(dir(at.first, at.second));
                    walked += platform::analysis::d8::kLength[k];
                    at = *next;
                    // Each start above a cell offers its distance; the maximum over all starts is
                    // the upstream length.
                    up(at.first, at.second) = std::max(up(at.first, at.second), walked);
                }
                down(r, c) = walked;
            }
        const auto fastDown = FlowLength(dir, FlowLengthDirection::Downstream);
        const auto fastUp = FlowLength(dir, FlowLengthDirection::Upstream);
        for (std::int64_t i = 0; i < dir.CellCount(); ++i) {
            if (dir[i] == 255) {
                ASSERT_EQ(fastDown[i], ND);
                continue;
            }
            // The walk adds steps from the start down while FlowLength adds them from the end up,
            // so diagonal steps may round differently and exact equality is not required.
            ASSERT_NEAR(fastDown[i], down[i], 1e-9) << "cell " << i;
            ASSERT_NEAR(fastUp[i], up[i], 1e-9) << "cell " << i;
        }
    }
}

TEST(FlowPath, FollowsTheFlowWithAVertexPerCell)
{
    const Codes dir = Codes::FromRows({{1, 1, 4}, {0, 255, 0}, {1, 16, 0}}, 255);
    // Unit cells, north edge at y = 3: the centre of (row, col) is (col + 0.5, 2.5 - row).
    const std::vector<Vertex> starts = {{0.2, 2.9}, {0.5, 1.5}, {-1, 0}, {1.5, 1.5}, {0.7, 0.2}};
    const std::vector<Polyline> paths = FlowPath(dir, starts);
    ASSERT_EQ(paths.size(), starts.size());
    // The start lies off the cell centre, yet the line begins at the centre. The last vertex is
    // the code 0 cell itself.
    EXPECT_EQ(paths[0], (Polyline{{0.5, 2.5}, {1.5, 2.5}, {2.5, 2.5}, {2.5, 1.5}}));
    EXPECT_EQ(paths[1], (Polyline{{0.5, 1.5}, {0.5, 1.5}})); // on a cell without outflow
    EXPECT_TRUE(paths[2].empty());                           // off the grid
    EXPECT_TRUE(paths[3].empty());                           // on NoData
    EXPECT_EQ(paths[4], (Polyline{{0.5, 0.5}, {1.5, 0.5}})); // a two-cell loop ends at the revisit
    // Numbers follow the position in the list passed here, so starts[4] is written as 2.
    EXPECT_EQ(FlowPathCells(dir, {starts[0], starts[4]}),
              Ids::FromRows({{1, 1, 1}, {N, N, 1}, {2, 2, N}}, N));
}

// Random codes make loops of every length, most with a way in: each path ends just before the
// first cell it would pass again, as a walk keeping the cells it passed finds.
TEST(FlowPath, OnRandomCodesEndsBeforeTheFirstCellPassedAgain)
{
    std::mt19937 random(17);
    // Each direction appears twice, so 16 of 18 entries flow on and only two stop a path, which
    // keeps walks long enough to close loops.
    constexpr std::uint8_t kCodes[] = {1, 2, 4, 8,  16, 32, 64,  128, 1,
                                       2, 4, 8, 16, 32, 64, 128, 0,   255};
    Codes dir(24, 20, 0, 255);
    for (auto& code : dir)
        code = kCodes[random() % std::size(kCodes)];
    const auto& g = dir.Geometry();
    std::vector<Vertex> starts;
    // Row-major order matters: the loop below recovers the start cell of path s as s / cols and s
    // % cols.
    for (std::int64_t r = 0; r < g.rows; ++r)
        for (std::int64_t c = 0; c < g.cols; ++c)
            starts.push_back({g.CellCenterX(c), g.CellCenterY(r)});
    const auto paths = FlowPath(dir, starts);
    std::size_t cut = 0;
    for (std::size_t s = 0; s < starts.size(); ++s) {
        Polyline expected;
        std::int64_t r = std::int64_t(s) / g.cols, c = std::int64_t(s) % g.cols;
        std::set<std::pair<std::int64_t, std::int64_t>> passed;
        // insert reports false for a cell already passed, which ends the expected path just before
        // the repeat.
        while (dir(r, c) != 255 && passed.insert({r, c}).second) {
            expected.push_back({g.CellCenterX(c), g.CellCenterY(r)});
            const int k = platform::analysis::d8::IndexOf(dir(r, c));
            if (k < 0)
                break;
            r += platform::analysis::d8::kRow[std::size_t(k)];
            c += platform::analysis::d8::kCol[std::size_t(k)];
            if (!dir.Contains(r, c))
                break;
            // Adds at most 1 per start, because a repeated cell ends the loop on its next test.
            cut += passed.count({r, c});
        }
        // A lone cell is given as a line of two equal vertices; an empty path from a NoData start
        // stays empty.
        if (expected.size() == 1)
            expected.push_back(expected.front());
        ASSERT_EQ(paths[s], expected) << "from cell " << s;
    }
    // Guards the test itself: without enough paths cut at a repeat, the comparison would say
    // little about loops.
    EXPECT_GT(cut, 20u);
}

TEST(SnapPourPoint, MovesPointsToTheHighestAccumulationInReach)
{
    const auto acc = Ids::FromRows({{1, 5, 2}, {9, 3, 0}}, N);
    const auto points = Ids::FromRows({{N, N, 7}, {N, N, N}}, N);
    struct Case {
        double distance;
        Ids expected;
    };
    // The point 7 starts on accumulation 2. Distance 1 reaches the 5 beside it, and 2 reaches
    // nothing higher. The 9 lies two columns and one row away, sqrt(5) or about 2.24, so only 2.3
    // gets there.
    const Case cases[] = {
        {0.0, Ids::FromRows({{N, N, 7}, {N, N, N}}, N)},
        {1.0, Ids::FromRows({{N, 7, N}, {N, N, N}}, N)},
        {2.0, Ids::FromRows({{N, 7, N}, {N, N, N}}, N)},
        {2.3, Ids::FromRows({{N, N, N}, {7, N, N}}, N)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(SnapPourPoint(points, acc, c.distance), c.expected);
    }
    // Two points reaching one cell: the first in row-major order keeps it.
    EXPECT_EQ(SnapPourPoint(Ids::FromRows({{N, N, 7}, {N, N, 8}}, N), acc, 1.0),
              Ids::FromRows({{N, 7, N}, {N, 8, N}}, N));
    // The grid is passed with the name "pp", and the message must name the raster by it.
    try {
        SnapPourPoint({Grid<float>::FromRows({{1.f, 2.f, 3.f}, {1.f, 2.f, 3.f}}), "pp"}, acc, 1.0);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(),
                  "Snap pour point: pp has floating-point cells; pour points are integers.");
    }
}

} // namespace
