/*
 * Tests Build Walls against a second, deliberately plain implementation of its rules. Walled works
 * out each output cell from the feature geometry with the small helpers above it, and the first
 * test compares that grid with the one the command writes. The fixture adds the layers of a
 * WallCase to the map and scripts the form before the command runs. Further tests follow the flow
 * over a walled grid, check integer grids and go through the inputs that are refused.
 */
#include "platform/raster/Grid.h"
#include "platform/sys/TemporaryFiles.h"
#include "platform/testkit/Dem.h"
#include "tools/terrain/DemPreparationTestFixture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace tools::terrain
{
namespace
{

namespace geo = platform::geometry;
using geo::GeometryType;
using platform::raster::Grid;
using testing_support::AtCell;
using testing_support::CellX;
using testing_support::CellY;

constexpr float N = -9999.0f;
// Has to equal the spacing behind CellX and CellY, since cell corners are worked out below as a
// centre plus or minus half of it.
constexpr double kCell = 30.0;

// A wall layer of a case: its features, the selected ones (none: all count).
struct WallLayer {
    GeometryType type = GeometryType::Polyline;
    std::vector<geo::Geometry> shapes;
    // Ids count from 1 in the order of the shapes, so {1, 3} means shapes[0] and shapes[2].
    std::vector<std::int64_t> selected;
};

// ---- The reference: plain tests of every cell centre against every feature ------------------

double SegmentDistance(geo::Point p, geo::Point a, geo::Point b)
{
    // Projects p onto the line through a and b and clamps the foot to the segment. A segment of
    // length 0 would divide by zero; it takes t = 0, which gives the distance to a. Taken relies
    // on that for point features, passing the same point twice.
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    const double t =
        length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Whether the segment passes through the inside of the square (Liang and Barsky's clip).
bool PassesThrough(geo::Point a, geo::Point b, double x0, double y0, double x1, double y1)
{
    // Keeps the stretch t0..t1 of the segment that lies within both the x and the y range of the
    // square. For the square 0..30 and the segment (-10,10) to (20,10), x gives 1/3..4/3, cut to
    // 1/3..1, and y sets no limit: it passes through.
    double t0 = 0, t1 = 1;
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double from[2] = {a.x, a.y}, low[2] = {x0, y0}, high[2] = {x1, y1};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            // A segment parallel to this axis cannot be divided by its extent. It is either
            // strictly between the two sides or misses the inside; running along an edge counts as
            // a miss.
            if (from[k] <= low[k] || from[k] >= high[k])
                return false;
            continue;
        }
        double ta = (low[k] - from[k]) / d[k], tb = (high[k] - from[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    // The strict comparison leaves out a mere touch. From (-10,10) to (10,-10) the square 0..30 is
    // met only at its corner, where t0 and t1 are both 0.5.
    return t0 < t1;
}

bool InsidePolygon(const geo::Geometry& polygon, geo::Point p)
{
    // Even-odd rule over the rings together: every edge crossed by a ray to the right of p flips
    // the result, so a ring inside another one cuts a hole. Rings must repeat their first point at
    // the end, or the closing edge is missed.
    bool inside = false;
    for (const auto& ring : polygon.Parts())
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            const geo::Point a = ring[i], b = ring[i + 1];
            // Comparing with > on both ends counts a vertex at the height of p for one of its two
            // edges when the ring crosses there. It also skips horizontal edges, so the division
            // never meets b.y == a.y.
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x))
                inside = !inside;
        }
    return inside;
}

// The features of a layer that count: the selected ones, else all.
std::vector<geo::Geometry> Counted(const WallLayer& layer)
{
    if (layer.selected.empty())
        return layer.shapes;
    std::vector<geo::Geometry> counted;
    for (std::int64_t oid : layer.selected)
        counted.push_back(layer.shapes[std::size_t(oid - 1)]);
    return counted;
}

// Whether the cell whose south-west corner is (x0, y0) is taken by the features within the
// distance: by its centre's distance, by a segment through it, or by a point inside it.
bool Taken(const std::vector<geo::Geometry>& features, double x0, double y0, double distance)
{
    // The second and third test matter most without a buffer: at distance 0 the centre test holds
    // only for a feature that runs exactly through the centre. Polygons are taken by their rings,
    // not their area, as Parts yields the rings.
    const geo::Point centre{x0 + kCell / 2, y0 + kCell / 2};
    for (const auto& feature : features) {
        if (feature.Type() == GeometryType::Point) {
            const geo::Point p = feature.AsPoint();
            if (SegmentDistance(centre, p, p) <= distance ||
                (p.x > x0 && p.x < x0 + kCell && p.y > y0 && p.y < y0 + kCell))
                return true;
            continue;
        }
        for (const auto& path : feature.Parts())
            for (std::size_t i = 0; i + 1 < path.size(); ++i)
                if (SegmentDistance(centre, path[i], path[i + 1]) <= distance ||
                    PassesThrough(path[i], path[i + 1], x0, y0, x0 + kCell, y0 + kCell))
                    return true;
    }
    return false;
}

struct WallCase {
    const char* name;
    std::optional<WallLayer> inner, outer, breach;
    // Buffers are kept as the text typed into the form; Walled parses the same text, so both sides
    // start from one value.
    const char* wallBuffer = "0";
    const char* breachBuffer = "0";
};

// The walled grid by the rules, cell by cell, on the lattice of the output (its west and north
// edges given in cells of the grid).
Grid<float> Walled(const Grid<float>& dem, const WallCase& c, double h)
{
    const double wallDistance = std::abs(std::stod(c.wallBuffer) * kCell);
    const double breachDistance = std::abs(std::stod(c.breachBuffer) * kCell);
    // The highest cell of the DEM, needed for outer-wall cells that have no height of their own to
    // raise.
    double top = -std::numeric_limits<double>::infinity();
    for (std::int64_t i = 0; i < dem.CellCount(); ++i)
        if (!dem.IsNoData(i))
            top = std::max(top, double(dem[i]));
    // The outer wall's cells on the grid, and the output: their rows and columns and 3 more.
    std::set<std::pair<std::int64_t, std::int64_t>> outer;
    std::int64_t r0 = 0, c0 = 0, rows = dem.Rows(), cols = dem.Cols();
    if (c.outer) {
        std::int64_t r1 = -1, c1 = -1;
        // Start values for the minimum and maximum search: the first cell found inside replaces
        // all four. A polygon without a cell centre would leave them as they are, so such a case
        // does not belong here.
        r0 = rows, c0 = cols;
        for (std::int64_t r = 0; r < dem.Rows(); ++r)
            for (std::int64_t col = 0; col < dem.Cols(); ++col)
                for (const auto& polygon : Counted(*c.outer))
                    if (InsidePolygon(polygon, AtCell(double(r), double(col)))) {
                        outer.insert({r, col});
                        r0 = std::min(r0, r), r1 = std::max(r1, r);
                        c0 = std::min(c0, col), c1 = std::max(c1, col);
                    }
        // Three more cells on each side make room for the ring. Inside rows 2 to 9 give r0 = -1
        // and rows = 9 + 4 + 1 = 14, which is 8 + 6. The result can reach past the DEM, so r0 and
        // c0 may be negative.
        r0 -= 3, c0 -= 3;
        rows = r1 + 4 - r0, cols = c1 + 4 - c0;
    }
    // CellX and CellY give centres, hence half a cell west and north for the corner. Every cell
    // starts as NoData, and the branches below that write nothing leave it so.
    Grid<float> out(platform::raster::GridGeometry{CellX(double(c0)) - kCell / 2,
                                                   CellY(double(r0)) + kCell / 2, kCell, cols,
                                                   rows},
                    N, N);
    for (std::int64_t R = 0; R < rows; ++R)
        for (std::int64_t C = 0; C < cols; ++C) {
            // From the output lattice back to the DEM's. The indices may fall outside the DEM, so
            // Contains has to come before the cell is read.
            const std::int64_t r = R + r0, col = C + c0;
            const double x0 = CellX(double(col)) - kCell / 2, y0 = CellY(double(r)) - kCell / 2;
            const bool hasData = dem.Contains(r, col) && !dem.IsNoData(r, col);
            const double d = hasData ? dem(r, col) : 0;
            bool inE = false;
            // The larger of the row and column distances makes the ring three cells wide at the
            // corners too, not only along the sides.
            for (const auto& [mr, mc] : outer)
                inE |= std::max(std::abs(mr - r), std::abs(mc - col)) <= 3;
            float& cell = out(R, C);
            // The order of the rules decides where they overlap: cut away beyond the ring first,
            // then the breach, then the outer ring, then the inner wall. A breach therefore opens
            // both walls, but adds nothing beyond the ring.
            if (c.outer && !inE)
                continue;
            if (c.breach && Taken(Counted(*c.breach), x0, y0, breachDistance)) {
                // A breached cell without DEM data stays NoData instead of getting the wall's
                // fallback height.
                if (hasData)
                    cell = float(d);
                continue;
            }
            if (c.outer && !outer.count({r, col})) {
                // With h = 1000 a ring cell of height 180 becomes 2180. Where the DEM has no data
                // or has ended, the wall stands on the highest cell instead: with Dem(), whose top
                // is 200, that gives 2200.
                cell = float(hasData ? d + 2 * h : 2 * h + top);
                continue;
            }
            // Inside the outer wall, holes of the DEM stay holes even where the inner wall runs
            // over them.
            if (hasData)
                cell = float(c.inner && Taken(Counted(*c.inner), x0, y0, wallDistance) ? d + h : d);
        }
    return out;
}

// ---- The command ----------------------------------------------------------------------------

class BuildWallsCommand : public testing_support::DemPreparationTest
{
  protected:
    // A slope to the south-east with a hole, 12 rows of 14 cells.
    static Grid<float> Dem()
    {
        Grid<float> dem(14, 12, 0, N);
        for (std::int64_t r = 0; r < 12; ++r)
            for (std::int64_t c = 0; c < 14; ++c)
                dem(r, c) = float(200 - 3 * r - 2 * c) + 0.25f * float((r * 7 + c * 3) % 4);
        dem(2, 11) = N;
        return dem;
    }

    void AddWallLayer(const std::string& name, const std::optional<WallLayer>& layer)
    {
        // A layer that the case leaves out is not put on the map at all, which differs from a
        // layer present but empty.
        if (!layer)
            return;
        AddFeatures(name, layer->type, layer->shapes)->SetSelection(layer->selected);
    }

    // Runs Build Walls on the layers of the case, with the numbers typed in the form.
    void RunWalls(const WallCase& c, const char* height = "1000")
    {
        AddWallLayer("ExtWallPoly", c.outer);
        AddWallLayer("IntWallFeature", c.inner);
        AddWallLayer("BreachLine", c.breach);
        // The script has to be ready before Run, as the command shows its form while it runs. The
        // typed numbers replace those the command put there from its configuration.
        auto& script = ui().WhenFormShows("frmBuildWalls");
        for (const auto& [index, name, layer] :
             {std::tuple{1, "ExtWallPoly", c.outer}, std::tuple{2, "IntWallFeature", c.inner},
              std::tuple{3, "BreachLine", c.breach}})
            if (layer)
                script.Choose("cboInputs(" + std::to_string(index) + ")", name);
        script.Type("txtWallHeight", height)
            .Type("txtWallBuffer", c.wallBuffer)
            .Type("txtBreachLineBuffer", c.breachBuffer)
            .Press("cmdOK");
        Run("clsBuildWalls");
    }
};

// Points in cells at fractions of a cell, away from every cell edge and corner.
geo::Point In(double row, double col) { return AtCell(row, col); }
geo::Geometry Polygon(std::vector<geo::Point> ring)
{
    // Closes the ring, as the edge loops above join consecutive points only.
    ring.push_back(ring.front());
    return geo::Geometry::MakePolygon({ring});
}

// Runs each case through the command and through Walled and expects the same cells, on the same
// lattice.
TEST_F(BuildWallsCommand, WalledCellsAreThoseOfAPlainTestOfEveryCellCentre)
{
    const WallLayer lines{
        GeometryType::Polyline,
        {testing_support::DemPreparationTest::Line({In(1.2, 0.7), In(6.4, 9.3), In(9.6, 12.1)}),
         testing_support::DemPreparationTest::Line({In(10.8, 1.1), In(10.3, 6.6)}),
         testing_support::DemPreparationTest::Line({In(0.4, 12.6), In(4.7, 12.2)})},
        {}};
    WallLayer twoOfThree = lines;
    twoOfThree.selected = {1, 3};
    const WallLayer points{
        GeometryType::Point,
        {geo::Geometry::MakePoint(In(3.3, 3.2)), geo::Geometry::MakePoint(In(8.6, 10.4))},
        {}};
    const WallLayer rings{GeometryType::Polygon,
                          {Polygon({In(2.2, 2.3), In(2.4, 8.6), In(8.7, 8.2), In(8.1, 2.6)}),
                           Polygon({In(4.3, 4.2), In(4.4, 6.4), In(6.3, 5.1)})},
                          {}};
    const WallLayer outer{GeometryType::Polygon,
                          {Polygon({In(1.3, 1.4), In(1.2, 10.1), In(9.6, 9.8), In(8.7, 1.1)})},
                          {}};
    // Cell centres inside are in rows 1 to 6 and columns 6 to 13, so the output covers rows -2 to
    // 9 and columns 3 to 16. It starts two rows north of the DEM and ends three columns east of
    // it. The hole at row 2, column 11 lies inside.
    const WallLayer nearTheEdge{
        GeometryType::Polygon,
        {Polygon({In(0.1, 5.3), In(0.2, 13.8), In(6.6, 13.7), In(5.5, 5.4)})},
        {}};
    // One breach across the outer ring and on past it, one along an inner wall.
    const WallLayer breaches{
        GeometryType::Polyline,
        {testing_support::DemPreparationTest::Line({In(5.2, 5.3), In(5.4, 13.6)}),
         testing_support::DemPreparationTest::Line({In(3.1, 3.8), In(5.6, 6.2)})},
        {}};
    // The pair 2 and -2 checks that the sign of a buffer is ignored; fractions such as 0.3 check
    // that buffers are not rounded to whole cells.
    const std::vector<WallCase> cases = {
        {"lines, no buffer", lines, {}, {}},
        {"lines, 2 cells", lines, {}, {}, "2"},
        {"lines, -2 cells", lines, {}, {}, "-2"},
        {"two of three lines selected, 1.5 cells", twoOfThree, {}, {}, "1.5"},
        {"points, 1 cell", points, {}, {}, "1"},
        {"polygon rings, no buffer", rings, {}, {}},
        {"polygon rings, 0.3 cells", rings, {}, {}, "0.3"},
        {"outer wall only", {}, outer, {}},
        {"outer wall at the grid's edge", {}, nearTheEdge, {}},
        {"both walls, breached without buffer", lines, outer, breaches, "1", "0"},
        {"both walls, breached by 1 cell", lines, outer, breaches, "0", "1"},
    };
    for (const WallCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Layers are cleared here and the output is forgotten at the end of the loop, so that no
        // case picks up a layer of the one before.
        app().Document()->FocusMap()->ClearLayers();
        AddGrid("DEM", Dem());
        RunWalls(c);
        ASSERT_EQ(Messages(),
                  std::vector<std::string>{"Build Walls operation successfully completed!"});
        const auto written = OutputGrid("WalledDEM");
        EXPECT_EQ(written.Type(), platform::raster::CellType::Float32);
        // The height must be the default that RunWalls types into the form.
        const auto expected = Walled(Dem(), c, 1000);
        EXPECT_TRUE(testing_support::SameCells(written.ReadAs<float>(), expected));
        EXPECT_TRUE(
            testing_support::ReadByGdalAs(written, expected, Folder() / "input" / "DEM.tif"));
        EXPECT_TRUE(platform::sys::RegisteredTemporaries().empty());
        ForgetOutput("WalledDEM");
    }
}

// With the outer wall breached at its outlet, the filled grid's flow leaves the inside through
// the breach and goes around the inner wall, never over it.
TEST_F(BuildWallsCommand, FlowLeavesThroughTheBreachAndGoesAroundTheInnerWall)
{
    auto dem = platform::testkit::FractalDem(20, 20, 3);
    AddGrid("DEM", dem);
    // Holds the centres of rows and columns 3 to 16. With the ring of three the output is rows and
    // columns 0 to 19, the lattice of the DEM itself, so the indices below need no offset.
    const WallLayer outer{GeometryType::Polygon,
                          {Polygon({In(2.6, 2.6), In(2.6, 16.4), In(16.4, 16.4), In(16.4, 2.6)})},
                          {}};
    const WallLayer inner{
        GeometryType::Polyline,
        {testing_support::DemPreparationTest::Line({In(9.4, 3.3), In(9.6, 12.7)})},
        {}};
    // Starts inside the outer wall in row 15 and runs through the ring's rows 17 to 19 to the
    // south edge of the grid.
    const WallLayer breach{
        GeometryType::Polyline,
        {testing_support::DemPreparationTest::Line({In(15.2, 9.4), In(19.8, 9.6)})},
        {}};
    RunWalls({"breached", inner, outer, breach});
    // The walled grid is filled first, so that cells enclosed by walls or lying in pits get a way
    // out before directions are derived.
    ui().WhenFormShows("frmFillSink").Choose("cboInputs(0)", "WalledDEM").Press("cmdOK");
    Run("clsFillSinks");
    ui().WhenFormShows("frmInputs").Choose("CboInputs(1)", "Null").Press("cmdOK");
    Run("clsFlowDirection");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Flow direction operation successfully completed!"});

    const auto directions = OutputGrid("FlowDirGrid").ReadAs<std::int32_t>();
    ASSERT_EQ(directions.Rows(), 20);
    ASSERT_EQ(directions.Cols(), 20);
    const std::vector<geo::Geometry> innerLines = Counted(inner), breachLines = Counted(breach);
    // South-west corners, as Taken expects them.
    auto cornerX = [](std::int64_t c) { return CellX(double(c)) - kCell / 2; };
    auto cornerY = [](std::int64_t r) { return CellY(double(r)) - kCell / 2; };
    // Step k belongs to the direction code 2^k, clockwise from east: 1 is east, 4 is south, 64 is
    // north. Rows grow towards the south.
    constexpr int kRows[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kCols[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    int inside = 0;
    for (std::int64_t r = 0; r < 20; ++r)
        for (std::int64_t c = 0; c < 20; ++c) {
            if (!InsidePolygon(outer.shapes[0], AtCell(double(r), double(c))) ||
                Taken(innerLines, cornerX(c), cornerY(r), 0))
                continue;
            ++inside;
            SCOPED_TRACE(testing::Message() << "from " << r << "," << c);
            std::int64_t row = r, col = c;
            // The grid has 20 x 20 = 400 cells, so a path that visits no cell twice is done within
            // this many steps.
            for (int step = 0; step < 400; ++step) {
                ASSERT_FALSE(Taken(innerLines, cornerX(col), cornerY(row), 0))
                    << "over the inner wall at " << row << "," << col;
                const bool inM = InsidePolygon(outer.shapes[0], AtCell(double(row), double(col)));
                const bool breached = Taken(breachLines, cornerX(col), cornerY(row), 0);
                // Outside the polygon the path may stand on breached cells only, so crossing the
                // ring anywhere else fails here.
                ASSERT_TRUE(inM || breached) << "over the outer wall at " << row << "," << col;
                const int code = directions(row, col);
                // Rounds down, so the comparison in the next line exposes codes that are no single
                // direction: 5 gives k = 2, and 1 << 2 is 4. Codes of 0 or less give -1 and fail
                // before the shift.
                const int k = code > 0 ? int(std::log2(code)) : -1;
                ASSERT_TRUE(k >= 0 && (1 << k) == code) << "no way on at " << row << "," << col;
                row += kRows[k], col += kCols[k];
                if (!directions.Contains(row, col) || directions.IsNoData(row, col)) {
                    // breached was taken before the step, so it speaks of the last cell on the
                    // grid, the one the flow leaves from.
                    EXPECT_TRUE(breached) << "left at " << row << "," << col;
                    break;
                }
            }
        }
    // Guards against a loop that tested nothing: 14 x 14 = 196 centres lie inside, less the cells
    // of the inner wall.
    EXPECT_GT(inside, 150);
}

TEST_F(BuildWallsCommand, AnIntegerGridGivesIntegerWalls)
{
    AddGrid("DEM", Grid<std::int16_t>::FromRows({{5, 6, 7}, {8, 9, 10}, {11, 12, -1}}, -1));
    // The point lies off the centre of the cell with 9 and there is no buffer, so that cell is
    // taken because the point is inside it.
    const WallLayer inner{GeometryType::Point, {geo::Geometry::MakePoint(In(1.0, 0.9))}, {}};
    RunWalls({"integer", inner, {}, {}}, "10.7");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Build Walls operation successfully completed!"});
    const auto written = OutputGrid("WalledDEM");
    EXPECT_EQ(written.Type(), platform::raster::CellType::Int32);
    // 9 raised by 10.7 is stored as 19: the fraction is dropped, not rounded. The 16-bit input
    // comes back as 32-bit cells and keeps its NoData value of -1.
    EXPECT_TRUE(testing_support::SameCells(
        written.ReadAs<std::int32_t>(),
        Grid<std::int32_t>::FromRows({{5, 6, 7}, {8, 19, 10}, {11, 12, -1}}, -1)));
}

TEST_F(BuildWallsCommand, LayersThatCannotBeUsedStopTheRunAndWriteNothing)
{
    const WallLayer someLines{
        GeometryType::Polyline,
        {testing_support::DemPreparationTest::Line({In(1.2, 0.7), In(6.4, 9.3)})},
        {}};
    const WallLayer noLines{GeometryType::Polyline, {}, {}};
    const WallLayer noPolygons{GeometryType::Polygon, {}, {}};
    // Has a feature, but of a kind the inner wall does not take, so the kind alone refuses it.
    const WallLayer multipoints{GeometryType::Multipoint,
                                {geo::Geometry::MakeMultipoint({In(2.5, 2.5), In(3.5, 3.5)})},
                                {}};
    // A proper polygon that passes the check of count and kind, yet covers no cell of the grid.
    const WallLayer offTheGrid{
        GeometryType::Polygon, {Polygon({In(-9.5, -9.5), In(-9.5, -5.5), In(-5.5, -5.5)})}, {}};
    struct Case {
        WallCase walls;
        std::string message;
    };
    // An empty layer is an error even beside a usable wall, and a buffer does not change that. The
    // first case has breach lines but no wall for them to open.
    const std::vector<Case> cases = {
        {{"no wall layer", {}, {}, someLines},
         "BuildWallsWk:20003:Problem with internal/external wall layers,Operation cancelled!"},
        {{"inner lines without features", noLines, {}, {}},
         "BuildWallsWk:20003:Problem with input layer for Inner Wall: IntWallFeature."},
        {{"inner polygons without features, buffered", noPolygons, {}, {}, "2"},
         "BuildWallsWk:20003:Problem with input layer for Inner Wall: IntWallFeature."},
        {{"inner multipoints", multipoints, {}, {}},
         "BuildWallsWk:20003:Problem with input layer for Inner Wall: IntWallFeature."},
        {{"outer wall without features", someLines, noPolygons, {}},
         "BuildWallsWk:20003:Problem with input layer for Outer Wall: ExtWallPoly."},
        {{"breach lines without features, buffered", someLines, {}, noLines, "0", "1"},
         "BuildWallsWk:20003:Problem with input layer for Breach Line: BreachLine."},
        {{"outer wall off the grid", {}, offTheGrid, {}},
         "BuildWallsWk:20003:The outer wall polygons of the layer ExtWallPoly hold the centre of "
         "no cell of the grid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walls.name);
        app().Document()->FocusMap()->ClearLayers();
        AddGrid("DEM", Dem());
        RunWalls(c.walls);
        // Two messages in this order: the reason from the worker, then the driver's summary.
        EXPECT_EQ(Messages(),
                  (std::vector<std::string>{c.message, "Error occurred while building walls!"}));
        // Neither a map layer nor a file may remain from a refused run.
        EXPECT_FALSE(MapLayer("WalledDEM"));
        EXPECT_FALSE(std::filesystem::exists(Folder() / "WalledDEM.tif"));
    }
}

} // namespace
} // namespace tools::terrain
