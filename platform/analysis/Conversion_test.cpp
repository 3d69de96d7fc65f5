/*
 * Checks the conversions between features and rasters in two ways: against small grids worked out
 * by hand, and against slow, direct reference algorithms on random input. The helpers build
 * lattices and rings, and the reference functions recompute areas, containment, crossings and
 * distances from first principles, so a failure means that the two methods disagree on a cell.
 * Expected grids must carry the same geometry and NoData as the result, because whole grids are
 * compared at once. The random tests use fixed seeds, so the order of the draws is part of each
 * test: an added or moved draw changes the trials that follow it. Polygon output is also turned
 * into WKT for GEOS to judge its validity and area.
 */
#include "platform/analysis/Conversion.h"
#include "platform/analysis/GridPrinter.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"
#include "platform/testkit/GeosValidity.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace
{

namespace pa = platform::analysis;
using pa::FeatureValue;
using pa::Point2;
using pa::VectorPolygon;
using pa::VectorRing;
using platform::raster::AnyGrid;
using platform::raster::Grid;
using platform::raster::GridGeometry;

// The lowest value of each cell type stands for NoData in the expected grids, both as the cell
// value and as the NoData argument of FromRows.
constexpr std::int32_t kI = std::numeric_limits<std::int32_t>::lowest();
constexpr float kF = std::numeric_limits<float>::lowest();

class ConversionTest : public testing::Test
{
  protected:
    // The analysis context is one object shared by the whole process, so it is reset before each
    // test; otherwise settings left by one test could change the result of the next.
    void SetUp() override { pa::AnalysisContext::Instance().Reset(); }
};

// A lattice of cols x rows cells of 10 from (0, 10 rows).
pa::AnalysisEnvironment Lattice(std::int64_t cols, std::int64_t rows)
{
    pa::AnalysisEnvironment env;
    env.cellSize = 10;
    // The extent is given as west, south, east, north. Lattice(4, 3) spans x from 0 to 40 and y
    // from 0 to 30, so row 0 is the northern row with its centres at y = 25, and column 0 has its
    // centres at x = 5.
    env.extent = platform::raster::Extent{0, 0, 10.0 * double(cols), 10.0 * double(rows)};
    return env;
}

Grid<std::int32_t> OnLattice(Grid<std::int32_t> g)
{
    // The same north-west corner and cell size as Lattice gives for these counts, so that a grid
    // typed in by rows, north row first, can equal a result computed on that lattice.
    g.SetGeometry({0, 10.0 * double(g.Rows()), 10, g.Cols(), g.Rows()});
    return g;
}

VectorRing Box(double x0, double y0, double x1, double y1)
{
    // Counter-clockwise from the south-west corner, with the first point repeated to close the
    // ring. Tests also use it for holes: rasterising counts the rings around a centre, so the
    // direction of a hole does not matter there.
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}};
}

// Shoelace formula: positive for a counter-clockwise ring, negative for a clockwise one. It adds
// up consecutive pairs and does not wrap round, so the ring must repeat its first point. Box(0, 0,
// 30, 30) gives 0 + 900 + 900 + 0 = 1800, halved to 900.
double SignedArea(const VectorRing& ring)
{
    double twice = 0;
    // Written as i + 1 < size because size - 1 would wrap round to a huge number for an empty
    // ring, which gives 0 here.
    for (std::size_t i = 0; i + 1 < ring.points.size(); ++i)
        twice += ring.points[i].x * ring.points[i + 1].y - ring.points[i + 1].x * ring.points[i].y;
    return twice / 2;
}

TEST_F(ConversionTest, PolygonsTakeTheCellsWhoseCentreIsInside)
{
    const auto env = Lattice(4, 3);
    struct Case {
        const char* name;
        std::vector<VectorPolygon> polygons;
        FeatureValue value;
        AnyGrid expected;
    };
    // In the first case the centre (15, 15) lies inside two rings, an even number, so that cell
    // stays NoData. In the second, the centres of row 1 lie at y = 15, exactly on the north edge
    // of polygon 2, which therefore does not take them. Polygon 3 has four centres on its corners
    // and takes just (5, 5), on its west and south edges. In the triangle the slanted edge is at x
    // = 6.7, 20 and 33.3 in rows 0 to 2, which leaves one, two and three cells.
    const Case cases[] = {
        {"box with a hole",
         {{{Box(0, 0, 30, 30), Box(10, 10, 20, 20)}, 0, 7}},
         FeatureValue::ObjectId,
         OnLattice(
             Grid<std::int32_t>::FromRows({{7, 7, 7, kI}, {7, kI, 7, kI}, {7, 7, 7, kI}}, kI))},
        {"shared edges: each cell once, the last feature wins overlaps",
         {{{Box(0, 0, 20, 30)}, 1, 1}, {{Box(20, 0, 40, 15)}, 2, 2}, {{Box(5, 5, 15, 15)}, 3, 3}},
         FeatureValue::Field,
         OnLattice(
             Grid<std::int32_t>::FromRows({{1, 1, kI, kI}, {1, 1, kI, kI}, {3, 1, 2, 2}}, kI))},
        {"a triangle, fractional values",
         {{{{{{0, 0}, {40, 0}, {0, 30}, {0, 0}}}}, 2.5, 1}},
         FeatureValue::Field,
         [] {
             // The value 2.5 is not integral, so the result must be Float32, with the lowest float
             // as NoData.
             auto g = Grid<float>::FromRows(
                 {{2.5f, kF, kF, kF}, {2.5f, 2.5f, kF, kF}, {2.5f, 2.5f, 2.5f, kF}}, kF);
             // Sets the geometry of the 4 x 3 lattice by hand, as OnLattice accepts Int32 grids
             // only.
             g.SetGeometry({0, 30, 10, 4, 3});
             return g;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pa::PolygonsToRaster(c.polygons, c.value, env), c.expected);
    }
}

TEST_F(ConversionTest, LinesTakeA4ConnectedRunOfCellsAndPointsTheirCell)
{
    const auto env = Lattice(4, 3);
    // A diagonal through the cell corners (ending on a corner, it takes the cell east of it), and
    // a line that starts beyond the grid.
    const std::vector<pa::VectorPolyline> lines = {
        {{{{0, 30}, {30, 0}}}, 1, 1},
        {{{{-100, 5}, {25, 5}}}, 2, 2},
    };
    // The diagonal meets the corners (10, 20) and (20, 10), where it also takes the cells (0, 1)
    // and (1, 2) beside it in x; its end (30, 0) adds cell (2, 3). It takes (2, 2) as well, but
    // the second line comes later and overwrites that cell with 2.
    EXPECT_EQ(pa::PolylinesToRaster(lines, FeatureValue::Field, env),
              AnyGrid(OnLattice(Grid<std::int32_t>::FromRows(
                  {{1, 1, kI, kI}, {kI, 1, 1, kI}, {2, 2, 2, 1}}, kI))));
    // On a cell edge a point belongs to the cell east and south of it, on the grid's east edge
    // to the cell west of it; outside it is dropped.
    const std::vector<pa::VectorPoint> points = {
        {{10, 20}, 0, 4}, {{39.9, 0.1}, 0, 5}, {{40, 15}, 0, 6}, {{-1, 5}, 0, 7}};
    // The points carry the field value 0 and distinct object ids, so the expected 4, 5 and 6 also
    // show that the ids were burnt. Point (10, 20) is a cell corner and goes to row 1, column 1.
    EXPECT_EQ(pa::PointsToRaster(points, FeatureValue::ObjectId, env),
              AnyGrid(OnLattice(Grid<std::int32_t>::FromRows(
                  {{kI, kI, kI, kI}, {kI, 4, kI, 6}, {kI, kI, kI, 5}}, kI))));
    // Without an environment argument neither cell size nor extent is fixed, so there is no
    // lattice to burnt on and the call must throw.
    EXPECT_THROW(pa::PointsToRaster(points, FeatureValue::ObjectId), platform::Error);
}

TEST_F(ConversionTest, RasterToPolygonFollowsCellEdgesWithHoles)
{
    const auto grid = OnLattice(Grid<std::int32_t>::FromRows({{1, 1, 1}, {1, 2, 1}, {1, 1, 1}}));
    // Rings are compared vertex by vertex, so the start corner and the direction are part of what
    // is tested, not just the shape.
    const auto polygons = pa::RasterToPolygon(grid);
    ASSERT_EQ(polygons.size(), 2u);
    // Rings start at the first corner where the boundary turns after the north-west cell's top.
    const VectorRing outer{{{0, 30}, {0, 0}, {30, 0}, {30, 30}, {0, 30}}};
    // The hole runs clockwise, opposite to the outer ring: north along x = 10, east, south, then
    // back west. Both directions keep the cells of value 1 on the left, which is the left-hand
    // rule of the boundary following.
    const VectorRing hole{{{10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}}};
    EXPECT_EQ(polygons[0], (VectorPolygon{{outer, hole}, 1, 1}));
    EXPECT_EQ(polygons[1],
              (VectorPolygon{{{{{10, 20}, {10, 10}, {20, 10}, {20, 20}, {10, 20}}}}, 2, 2}));

    const auto reals = Grid<float>::FromRows({{1}});
    try {
        // The grid is wrapped in a GridRef with a name because the error must quote that name. A
        // try block is used instead of EXPECT_THROW so that the text can be compared; ADD_FAILURE
        // is reached only if nothing is thrown.
        pa::RasterToPolygon(pa::GridRef(reals, "CatchmentGrid"));
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "The raster CatchmentGrid has floating-point cells; only "
                                   "integer rasters convert to features.");
    }
}

// A polygon's rings as WKT, a counter-clockwise ring starting each part: POLYGON for one part,
// MULTIPOLYGON for more.
std::string Wkt(const VectorPolygon& polygon)
{
    std::vector<std::vector<const VectorRing*>> parts;
    for (const VectorRing& ring : polygon.rings) {
        // The sign of the area tells an outer ring from a hole, so each outer ring must be
        // followed directly by its own holes. The test for no parts lets a clockwise first ring
        // start a part too; without it, back() would be called on an empty vector.
        if (SignedArea(ring) > 0 || parts.empty())
            parts.emplace_back();
        // Keeps pointers to the rings instead of copies; they stay valid because the polygon
        // outlives this call.
        parts.back().push_back(&ring);
    }
    std::ostringstream text;
    // 17 significant digits write a double so that it reads back unchanged. With the default of
    // six, vertices could move, and rings meant to touch at one point could cross or come apart in
    // GEOS.
    text.precision(17);
    auto part = [&](const std::vector<const VectorRing*>& rings) {
        text << "(";
        for (std::size_t r = 0; r < rings.size(); ++r) {
            text << (r ? ",(" : "(");
            for (std::size_t k = 0; k < rings[r]->points.size(); ++k)
                text << (k ? "," : "") << rings[r]->points[k].x << " " << rings[r]->points[k].y;
            text << ")";
        }
        text << ")";
    };
    if (parts.size() == 1) {
        text << "POLYGON";
        part(parts[0]);
    } else {
        text << "MULTIPOLYGON(";
        for (std::size_t p = 0; p < parts.size(); ++p) {
            text << (p ? "," : "");
            part(parts[p]);
        }
        text << ")";
    }
    return text.str();
}

// Cells that meet only at a corner: the areas stay apart, and every polygon is valid by GEOS.
TEST_F(ConversionTest, PolygonsWhereCellsMeetOnlyAtACornerAreValid)
{
    struct Case {
        const char* name;
        Grid<std::int32_t> grid;
        std::vector<VectorRing> firstRings; // of the first polygon, as expected
    };
    // In the first case the outer ring encloses 800 and the hole 100, which leaves 700, the seven
    // cells of value 1. In the checkerboard no cell has an equal 4-neighbour, so the first polygon
    // is the north-west cell alone; per value, the cells become parts of one multipolygon that
    // touch at corners.
    const Case cases[] = {
        // 1 surrounds the 2, which reaches the outside only through the corner at (20, 20):
        // one ring touching itself there before; now an outer ring and a hole touching it.
        {"a hole open at a corner",
         OnLattice(Grid<std::int32_t>::FromRows({{1, 1, 2}, {1, 2, 1}, {1, 1, 1}})),
         {VectorRing{{{0, 30}, {0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 30}, {0, 30}}},
          VectorRing{{{20, 20}, {20, 10}, {10, 10}, {10, 20}, {20, 20}}}}},
        // Two holes of one area that touch each other at a corner.
        {"two holes touching",
         OnLattice(Grid<std::int32_t>::FromRows(
             {{1, 1, 1, 1}, {1, 2, 1, 1}, {1, 1, 2, 1}, {1, 1, 1, 1}})),
         {VectorRing{{{0, 40}, {0, 0}, {40, 0}, {40, 40}, {0, 40}}},
          VectorRing{{{20, 20}, {30, 20}, {30, 10}, {20, 10}, {20, 20}}},
          VectorRing{{{10, 20}, {10, 30}, {20, 30}, {20, 20}, {10, 20}}}}},
        {"checkerboard",
         OnLattice(Grid<std::int32_t>::FromRows({{1, 2, 1}, {2, 1, 2}, {1, 2, 1}})),
         {VectorRing{{{0, 30}, {0, 20}, {10, 20}, {10, 30}, {0, 30}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto polygons = pa::RasterToPolygon(c.grid);
        // Only the first polygon is compared ring by ring; the others are covered by the validity
        // check below.
        EXPECT_EQ(polygons[0].rings, c.firstRings);
        for (const auto& polygons :
             {pa::RasterToPolygon(c.grid), pa::RasterToPolygonPerValue(c.grid)})
            for (const VectorPolygon& p : polygons)
                EXPECT_EQ(platform::testkit::GeosValidity(Wkt(p)), "Valid Geometry") << Wkt(p);
    }
}

// The 4-connected areas by repeated relaxation: each cell takes the smallest index of an equal
// 4-neighbour until nothing changes; areas numbered by their smallest cell.
Grid<std::int32_t> AreasByRelaxation(const Grid<std::int32_t>& g)
{
    // A deliberately simple reference for the labelling that RasterToPolygon relies on. Every data
    // cell starts with its own index, so labels are unique at first and the smallest index of an
    // area can win.
    Grid<std::int32_t> area(g.Geometry(), kI, kI);
    for (std::int64_t i = 0; i < g.CellCount(); ++i)
        if (!g.IsNoData(i))
            area[i] = std::int32_t(i);
    // Ends because a label only ever gets smaller and cannot fall below 0. For {{1, 2, 1}, {1, 1,
    // 1}} the first sweep carries label 0 along row 1, the second carries it up to (0, 2), and the
    // third changes nothing.
    for (bool changed = true; changed;) {
        changed = false;
        // Labels are updated in place, so one sweep can carry a label across many cells to the
        // east and south; going north or west takes further sweeps. The order affects the number
        // of sweeps, not the result.
        for (std::int64_t r = 0; r < g.Rows(); ++r)
            for (std::int64_t c = 0; c < g.Cols(); ++c)
                for (auto [rr, cc] : {std::pair{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}})
                    if (!g.IsNoData(r, c) && g.Contains(rr, cc) && !g.IsNoData(rr, cc) &&
                        g(rr, cc) == g(r, c) && area(rr, cc) < area(r, c)) {
                        area(r, c) = area(rr, cc);
                        changed = true;
                    }
    }
    // Renumber 1, 2, ... in order of the smallest cell.
    std::map<std::int32_t, std::int32_t> number;
    // A row-major scan meets each area first at its smallest cell, so the numbers follow the order
    // of the first cells, as the object ids of RasterToPolygon do. emplace leaves an existing
    // entry alone, and number.size() is read before the insertion, so a new label gets the next
    // number and a known one its old number.
    for (std::int64_t i = 0; i < g.CellCount(); ++i)
        if (!area.IsNoData(i))
            area[i] = number.emplace(area[i], std::int32_t(number.size()) + 1).first->second;
    return area;
}

TEST_F(ConversionTest, PolygonsOfRandomGridsRasteriseBackToTheirAreas)
{
    std::mt19937 random(3);
    for (int trial = 0; trial < 200; ++trial) {
        const std::int64_t cols = 1 + random() % 14, rows = 1 + random() % 14;
        // Cells of size 2 have an area of 4, the factor in the area checks below. The corner (100,
        // 50) is away from the origin, so an offset forgotten in either direction of the
        // conversion would show.
        Grid<std::int32_t> grid(GridGeometry{100, 50, 2, cols, rows}, -1, -1);
        // With one level, the data cells all hold 0 and only the NoData cells shape the areas,
        // which favours large areas with holes; with three, small areas dominate.
        const int levels = 1 + int(random() % 3);
        for (std::int64_t i = 0; i < grid.CellCount(); ++i)
            grid[i] = random() % 7 == 0 ? -1 : std::int32_t(random() % levels);
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const auto polygons = pa::RasterToPolygon(grid);
        const auto areas = AreasByRelaxation(grid);

        // The lattice must be that of the grid itself: only then do the cell centres lie inside
        // the polygons traced round those cells, so that burning the object ids gives back the
        // area numbers.
        pa::AnalysisEnvironment env = pa::AnalysisEnvironment::FromGrid(grid.Geometry());
        ASSERT_EQ(pa::PolygonsToRaster(polygons, FeatureValue::ObjectId, env), AnyGrid(areas));
        // Indexed by object id. The ids start at 1, so there is one slot more than there are
        // polygons and slot 0 stays 0.
        std::vector<std::int64_t> cells(polygons.size() + 1, 0);
        for (std::int64_t i = 0; i < areas.CellCount(); ++i)
            if (!areas.IsNoData(i))
                ++cells[std::size_t(areas[i])];
        for (const VectorPolygon& p : polygons) {
            ASSERT_FALSE(p.rings.empty());
            EXPECT_GT(SignedArea(p.rings[0]), 0) << "outer ring counter-clockwise";
            double area = 0;
            for (std::size_t k = 0; k < p.rings.size(); ++k) {
                if (k > 0) {
                    EXPECT_LT(SignedArea(p.rings[k]), 0) << "holes clockwise";
                }
                // Holes are clockwise and count as negative, so the plain sum is the area without
                // the holes.
                area += SignedArea(p.rings[k]);
            }
            EXPECT_DOUBLE_EQ(area, double(cells[std::size_t(p.objectId)]) * 4.0);
            // The area's first cell in row-major order; the same index serves in grid, since both
            // grids have one geometry.
            const std::int64_t first =
                std::find(areas.begin(), areas.end(), p.objectId) - areas.begin();
            EXPECT_EQ(p.value, grid[first]);
            ASSERT_EQ(platform::testkit::GeosValidity(Wkt(p)), "Valid Geometry") << Wkt(p);
        }
        // One polygon per value: valid multipolygons of all its cells.
        std::map<std::int32_t, std::int64_t> cellsOfValue;
        for (std::int64_t i = 0; i < grid.CellCount(); ++i)
            if (!grid.IsNoData(i))
                ++cellsOfValue[grid[i]];
        // One polygon is expected for each distinct value among the data cells, so the size check
        // also shows that NoData made none. GEOS measures the area here, since a multipolygon has
        // several outer rings.
        const auto perValue = pa::RasterToPolygonPerValue(grid);
        ASSERT_EQ(perValue.size(), cellsOfValue.size());
        for (const VectorPolygon& p : perValue) {
            const std::string wkt = Wkt(p);
            ASSERT_EQ(platform::testkit::GeosValidity(wkt), "Valid Geometry") << wkt;
            EXPECT_DOUBLE_EQ(platform::testkit::GeosArea(wkt),
                             double(cellsOfValue.at(std::int32_t(p.value))) * 4.0);
        }
    }
}

TEST_F(ConversionTest, PolygonsOfALargeGridAreTheSameOnOneThreadAndMany)
{
    // Large enough that the rows are shared among threads; patches cross the bands' edges and
    // lone cells make pinches and holes.
    std::mt19937 random(8);
    Grid<std::int32_t> grid(GridGeometry{0, 0, 1, 1700, 1500}, -1, -1);
    // One value per patch of 37 columns by 23 rows, that is 46 patches across and 66 down.
    // Rounding up by adding 1 covers the narrower patches at the east and south edges: the last
    // cell, (1499, 1699), has the index 65 x 46 + 45 = 3035, the last of 3036.
    std::vector<std::int32_t> patch(std::size_t((1700 / 37 + 1) * (1500 / 23 + 1)));
    for (auto& value : patch)
        value = std::int32_t(random() % 6);
    // About one cell in 50 gets a value of its own from -1 to 5, where -1 is NoData; the others
    // take their patch's value. Cell (24, 40), for instance, reads patch 1 x 46 + 1 = 47.
    for (std::int64_t r = 0; r < grid.Rows(); ++r)
        for (std::int64_t c = 0; c < grid.Cols(); ++c)
            grid(r, c) = random() % 50 == 0
                             ? std::int32_t(random() % 7) - 1
                             : patch[std::size_t((r / 23) * (1700 / 37 + 1) + c / 37)];
    std::vector<VectorPolygon> one, oneAreas;
    {
        // The limit of one thread holds until the end of this block, so the comparisons after it
        // run with the usual number of threads. They demand the same polygons, rings, start points
        // and ids in the same order.
        pa::ThreadCountScope single(1);
        one = pa::RasterToPolygonPerValue(grid);
        oneAreas = pa::RasterToPolygon(grid);
    }
    EXPECT_EQ(pa::RasterToPolygonPerValue(grid), one);
    EXPECT_EQ(pa::RasterToPolygon(grid), oneAreas);
}

TEST_F(ConversionTest, RasterToPointAndPolylineFollowTheCells)
{
    const auto grid =
        OnLattice(Grid<std::int32_t>::FromRows({{0, 5, 0, 0}, {5, 5, 5, -1}, {0, 0, 0, 3}}, -1));
    // Of the 12 cells one is NoData, which leaves 11 points: cells of 0 are data here, although
    // RasterToPolyline treats them as background.
    const auto points = pa::RasterToPoint(grid);
    ASSERT_EQ(points.size(), 11u);
    EXPECT_EQ(points[1], (pa::VectorPoint{{15, 25}, 5, 2}));
    EXPECT_EQ(points.back(), (pa::VectorPoint{{35, 5}, 3, 11}));

    // A T of 5s: three lines from the junction; the lone 3 makes none.
    const auto lines = pa::RasterToPolyline(grid);
    // The junction (1, 1) is found after (0, 1) and (1, 0), which are end points.
    ASSERT_EQ(lines.size(), 3u);
    // (0, 1) and (1, 0) are diagonal neighbours, but (1, 1) beside both is also 5, so they are
    // joined only through it. A direct link would turn the T into a triangle with other end
    // points.
    EXPECT_EQ(lines[0], (pa::VectorPolyline{{{{15, 25}, {15, 15}}}, 5, 1}));
    EXPECT_EQ(lines[1], (pa::VectorPolyline{{{{5, 15}, {15, 15}}}, 5, 2}));
    EXPECT_EQ(lines[2].parts[0], (std::vector<Point2>{{15, 15}, {25, 15}}));

    // With the diagonals left out, each of the four cells has exactly two neighbours, so there is
    // no end point or junction to start from and the loop starts and ends at its first cell.
    const auto ring = OnLattice(Grid<std::int32_t>::FromRows({{1, 1}, {1, 1}}));
    const auto loop = pa::RasterToPolyline(ring);
    ASSERT_EQ(loop.size(), 1u);
    EXPECT_EQ(loop[0].parts[0], (std::vector<Point2>{{5, 15}, {15, 15}, {15, 5}, {5, 5}, {5, 15}}));
}

TEST_F(ConversionTest, ExtractionKeepsTheCellsInsideOrUnder)
{
    const auto grid = OnLattice(Grid<std::int32_t>::FromRows({{1, 2, 3}, {4, 5, 6}}));
    // The box ends at x = 14, short of the centres at x = 15, so only column 0 is kept.
    EXPECT_EQ(pa::ExtractByPolygon(grid, std::vector<VectorPolygon>{{{Box(0, 0, 14, 20)}, 0, 1}}),
              AnyGrid(OnLattice(Grid<std::int32_t>::FromRows({{1, kI, kI}, {4, kI, kI}}, kI))));
    // NoData is -1 in this mask and 0 counts as data: the mask selects by the presence of data,
    // not by a non-zero value.
    const auto mask = OnLattice(Grid<std::int32_t>::FromRows({{0, -1, 0}, {-1, -1, 0}}, -1));
    EXPECT_EQ(pa::ExtractByMask(grid, mask),
              AnyGrid(OnLattice(Grid<std::int32_t>::FromRows({{1, kI, 3}, {kI, kI, 6}}, kI))));
    const std::vector<Point2> points = {{25, 5}, {15, 5}, {99, 99}};
    EXPECT_EQ(pa::ExtractByPoints(grid, points),
              AnyGrid(OnLattice(Grid<std::int32_t>::FromRows({{kI, kI, kI}, {kI, 5, 6}}, kI))));
    // Results follow the order of the points, and the one outside gives an empty entry instead of
    // being dropped, so that entries and points stay paired.
    EXPECT_EQ(pa::ValuesAtPoints(grid, points),
              (std::vector<std::optional<double>>{6, 5, std::nullopt}));
}

// At a corner that no short decimal writes, the east and south edges (the sums x0 + 40 x 30 and
// y0, from the north edge, minus 30 x 30) lie on the grid; a centimetre beyond them does not.
TEST_F(ConversionTest, ValuesAtPointsOnTheFarEdgesOfAGridAtAnOddCorner)
{
    const double x0 = 491985.114858932, y0 = 4147833.3857440045;
    Grid<std::int32_t> grid(GridGeometry(x0, y0 + 900, 30, 40, 30), 0, -1);
    // The value tells the cell: 1539 is row 15, column 39. This is unambiguous because the columns
    // stay below 100.
    for (std::int64_t r = 0; r < 30; ++r)
        for (std::int64_t c = 0; c < 40; ++c)
            grid(r, c) = std::int32_t(100 * r + c);
    const double east = x0 + 1200;
    const std::vector<Point2> points = {
        {east, y0 + 450}, {x0 + 15, y0}, {east, y0}, {east + 0.01, y0 + 450}, {x0 + 15, y0 - 0.01}};
    EXPECT_EQ(pa::ValuesAtPoints(grid, points),
              (std::vector<std::optional<double>>{1539, 2900, 2939, std::nullopt, std::nullopt}));
}

// Crossing-number test at one point: inside when an odd number of ring edges cross the ray to
// the east (Shimrat 1962).
bool Inside(const VectorPolygon& polygon, Point2 p)
{
    bool inside = false;
    for (const VectorRing& ring : polygon.rings)
        for (std::size_t i = 0; i + 1 < ring.points.size(); ++i) {
            const Point2 a = ring.points[i], b = ring.points[i + 1];
            // The comparison of y is half-open, so a vertex at the height of p counts for one of
            // two edges that pass through it, and a horizontal edge never counts, which also keeps
            // b.y - a.y from being 0. With p on the north or east edge of a box the result is
            // false, on the south or west edge true, the same boundary rule as PolygonsToRaster.
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                inside = !inside;
        }
    return inside;
}

// Whether the segment passes through the open square [x0, x1] x [y0, y1] (clipping).
bool Crosses(Point2 a, Point2 b, double x0, double y0, double x1, double y1)
{
    // The part of the segment inside the square is the interval t0 to t1 of the parameter from a
    // (0) to b (1). Each of the four sides cuts it: a negative p[k] means that the segment enters
    // across that side and raises t0, a positive one that it leaves and lowers t1.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            // The segment is parallel to this side, and on or beyond it, so it cannot enter the
            // open square.
            if (q[k] <= 0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // Strict, so that touching a corner does not count. The line from (0, 30) to (30, 0) against
    // the square from (10, 20) to (20, 30) gives t0 = t1 = 1/3, hence false, although
    // PolylinesToRaster takes that cell. The helper therefore suits only lines that miss the exact
    // corners, as random ones practically do.
    return t0 < t1;
}

TEST_F(ConversionTest, RandomFeaturesTakeTheCellsADirectTestGives)
{
    std::mt19937 random(5);
    // The range reaches beyond the 80 x 60 lattice on all sides, so features cut by its edges are
    // tested too.
    std::uniform_real_distribution<double> coordinate(-15, 95);
    const auto env = Lattice(8, 6);
    const GridGeometry g{0, 60, 10, 8, 6};
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        VectorPolygon polygon{{}, 1, 1};
        for (int ring = 0; ring < 2; ++ring) {
            VectorRing r;
            for (int k = 0; k < 3 + int(random() % 5); ++k)
                r.points.push_back({coordinate(random), coordinate(random) * 0.6});
            // Closes the ring, which Inside needs because it walks consecutive pairs. The random
            // rings may cross themselves or each other; the odd-number rule still gives every
            // centre a definite answer.
            r.points.push_back(r.points.front());
            polygon.rings.push_back(r);
        }
        const pa::VectorPolyline line{
            {{{coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)}}},
            1,
            1};
        Grid<std::int32_t> inside(g, kI, kI), touched(g, kI, kI);
        for (std::int64_t r = 0; r < g.rows; ++r)
            for (std::int64_t c = 0; c < g.cols; ++c) {
                if (Inside(polygon, {g.CellCenterX(c), g.CellCenterY(r)}))
                    inside(r, c) = 1;
                const double x0 = g.originX + double(c) * 10, y1 = g.originY - double(r) * 10;
                if (Crosses(line.parts[0][0], line.parts[0][1], x0, y1 - 10, x0 + 10, y1))
                    touched(r, c) = 1;
            }
        ASSERT_EQ(pa::PolygonsToRaster(std::vector{polygon}, FeatureValue::Field, env),
                  AnyGrid(inside));
        // CellsInsidePolygons must take the same cells, but as UInt8 with 255 for NoData.
        Grid<std::uint8_t> insideCells(g, 255, 255);
        for (std::int64_t i = 0; i < g.CellCount(); ++i)
            if (!inside.IsNoData(i))
                insideCells[i] = 1;
        ASSERT_EQ(pa::CellsInsidePolygons(std::vector{polygon}, env), insideCells);
        ASSERT_EQ(pa::PolylinesToRaster(std::vector{line}, FeatureValue::Field, env),
                  AnyGrid(touched));
    }
}

// Overlapping polygons on a grid large enough to be burnt on all cores: each cell belongs to the
// last polygon that holds its centre, in the runs and in the values PolygonsToRaster gives.
TEST_F(ConversionTest, EachCellBelongsToTheLastPolygonHoldingItsCentre)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-100, 2100);
    const auto env = Lattice(200, 180);
    const GridGeometry g{0, 1800, 10, 200, 180};
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        std::vector<VectorPolygon> polygons;
        for (int f = 0; f < 6; ++f) {
            // Values 100 to 105 differ from both the indices and the object ids, so a mix-up of
            // the three would show.
            VectorPolygon polygon{{}, 100.0 + f, 1 + f};
            for (int ring = 0; ring < 2; ++ring) {
                VectorRing r;
                for (int k = 0; k < 3 + int(random() % 12); ++k)
                    r.points.push_back({coordinate(random), coordinate(random) * 0.8});
                r.points.push_back(r.points.front());
                polygon.rings.push_back(r);
            }
            polygons.push_back(std::move(polygon));
        }
        // -1 is what PolygonAt returns where there is no polygon, so owners can be compared with
        // it directly, without asking for NoData.
        Grid<std::int32_t> owners(g, -1, -1), values(g, kI, kI);
        for (std::int64_t r = 0; r < g.rows; ++r)
            for (std::int64_t c = 0; c < g.cols; ++c)
                for (std::size_t f = 0; f < polygons.size(); ++f)
                    if (Inside(polygons[f], {g.CellCenterX(c), g.CellCenterY(r)})) {
                        owners(r, c) = std::int32_t(f);
                        values(r, c) = std::int32_t(polygons[f].value);
                    }
        // PolygonAt is compared for every cell, but it could hide a badly split row, so the runs
        // themselves are checked as well: neighbours in a row must leave a gap or change polygon
        // where they meet.
        const auto runs = pa::PolygonsToRuns(polygons, env);
        for (std::int64_t r = 0; r < g.rows; ++r)
            for (std::int64_t c = 0; c < g.cols; ++c)
                ASSERT_EQ(runs.PolygonAt(r, c), owners(r, c)) << r << ", " << c;
        // Runs of one row neither overlap nor touch with the same polygon.
        for (std::int64_t r = 0; r < g.rows; ++r)
            for (std::size_t k = runs.rowStart[std::size_t(r)] + 1;
                 k < runs.rowStart[std::size_t(r) + 1]; ++k)
                ASSERT_TRUE(runs.runs[k - 1].to < runs.runs[k].from ||
                            (runs.runs[k - 1].to == runs.runs[k].from &&
                             runs.runs[k - 1].polygon != runs.runs[k].polygon));
        ASSERT_EQ(pa::PolygonsToRaster(polygons, FeatureValue::Field, env), AnyGrid(values));
    }
}

TEST_F(ConversionTest, PolylinesCarryEveryLinkOfRandomGridsOnce)
{
    std::mt19937 random(9);
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const std::int64_t cols = 1 + random() % 10, rows = 1 + random() % 10;
        Grid<std::int32_t> grid(GridGeometry{0, double(rows), 1, cols, rows}, -1, -1);
        for (std::int64_t i = 0; i < grid.CellCount(); ++i)
            grid[i] = std::int32_t(random() % 4) - 1; // NoData, 0 (background), 1, 2
        // Tests the bounds first, so neighbours off the grid simply do not match.
        auto same = [&](std::int64_t r, std::int64_t c, std::int32_t v) {
            return grid.Contains(r, c) && grid(r, c) == v;
        };
        // Links between cell centres, as ordered pairs of points.
        std::multiset<std::pair<std::pair<double, double>, std::pair<double, double>>> expected;
        for (std::int64_t r = 0; r < rows; ++r)
            for (std::int64_t c = 0; c < cols; ++c) {
                const std::int32_t v = grid(r, c);
                if (v <= 0)
                    continue;
                // Looks only east, south, south-east and south-west, so each pair of neighbours is
                // visited from one of its two cells and counted once.
                for (auto [dr, dc] : {std::pair{0, 1}, {1, 0}, {1, 1}, {1, -1}}) {
                    if (!same(r + dr, c + dc, v))
                        continue;
                    // A diagonal link is dropped when a cell beside both has the same value, as
                    // the two are then already joined through that cell.
                    if (dr != 0 && dc != 0 && (same(r, c + dc, v) || same(r + dr, c, v)))
                        continue;
                    std::pair<double, double> a{double(c) + 0.5, double(rows - r) - 0.5};
                    std::pair<double, double> b{double(c + dc) + 0.5, double(rows - r - dr) - 0.5};
                    // minmax puts the smaller point first, so the direction in which a polyline
                    // runs does not matter. The multisets keep duplicates, so a link drawn twice
                    // fails as surely as a missing one.
                    expected.insert(std::minmax(a, b));
                }
            }
        std::multiset<std::pair<std::pair<double, double>, std::pair<double, double>>> found;
        for (const auto& line : pa::RasterToPolyline(grid)) {
            ASSERT_EQ(line.parts.size(), 1u);
            const auto& part = line.parts[0];
            ASSERT_GE(part.size(), 2u);
            for (std::size_t k = 0; k + 1 < part.size(); ++k)
                found.insert(std::minmax(std::pair{part[k].x, part[k].y},
                                         std::pair{part[k + 1].x, part[k + 1].y}));
        }
        ASSERT_EQ(found, expected);
    }
}

// The distance from a point to a segment, as the plain projection onto it.
double SegmentDistance(Point2 p, Point2 a, Point2 b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    // length is the squared length, which is what the projection needs. Clamping t to the range 0
    // to 1 makes the ends the nearest points beyond the segment: (5, 35) against (15, 35) to (45,
    // 35) gives t = -1/3, set to 0, and a distance of 10. A segment of no length takes t = 0,
    // which gives the distance to a point.
    const double t =
        length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

TEST_F(ConversionTest, CellsNearFeaturesAreTheCentresWithinTheDistanceAndTheCellsTouched)
{
    const auto env = Lattice(9, 7);
    const GridGeometry g{0, 70, 10, 9, 7};
    // By hand: a line along the centres of row 3 reaches two rows either way at 20 exactly.
    const pa::VectorPolyline row3{{{{15, 35}, {45, 35}}}, 0, 1};
    const auto near = pa::CellsNearFeatures(std::vector{row3}, {}, 20, env);
    for (std::int64_t r = 0; r < g.rows; ++r)
        for (std::int64_t c = 0; c < g.cols; ++c) {
            const double dx = std::max({0.0, 15 - g.CellCenterX(c), g.CellCenterX(c) - 45});
            const double dy = g.CellCenterY(r) - 35;
            // Compares squares, which are exact for these whole numbers. In row 1, dy = 20 gives
            // 400, which is not above 400, so the cells over the line are taken; column 0 adds dx
            // = 10, makes 500 and is NoData.
            EXPECT_EQ(near.IsNoData(r, c), dx * dx + dy * dy > 400) << r << "," << c;
        }

    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-20, 110);
    for (int trial = 0; trial < 80; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        std::vector<pa::VectorPolyline> lines(1 + random() % 2);
        for (auto& line : lines) {
            line.parts.emplace_back();
            for (int k = 0; k < 2 + int(random() % 3); ++k)
                line.parts.back().push_back({coordinate(random), coordinate(random) * 0.7});
        }
        std::vector<pa::VectorPoint> points{{{coordinate(random), coordinate(random) * 0.7}, 0, 1}};
        // Each of the five distances comes up in 16 of the 80 trials. A distance of 0 leaves just
        // the touched cells, and 4 is less than half a cell, so there touched cells matter most
        // for keeping a line connected.
        const double distance = std::vector<double>{0, 4, 7.1, 10, 23.5}[trial % 5];
        const auto touched = pa::PolylinesToRaster(lines, FeatureValue::ObjectId, env);
        const auto holding = pa::PointsToRaster(points, FeatureValue::ObjectId, env);
        // Object ids always give Int32 cells, so this alternative is the one held. Only the
        // presence of data is used, not the ids.
        const auto& touchedCells = std::get<Grid<std::int32_t>>(touched);
        const auto& holdingCells = std::get<Grid<std::int32_t>>(holding);
        Grid<std::uint8_t> expected(g, 255, 255);
        for (std::int64_t r = 0; r < g.rows; ++r)
            for (std::int64_t c = 0; c < g.cols; ++c) {
                const Point2 centre{g.CellCenterX(c), g.CellCenterY(r)};
                // The expected cells are a union: those a line touches, those holding the point,
                // and those whose centre is near enough. The point is passed as both ends of a
                // segment to get a plain distance.
                bool within = !touchedCells.IsNoData(r, c) || !holdingCells.IsNoData(r, c) ||
                              SegmentDistance(centre, points[0].point, points[0].point) <= distance;
                for (const auto& line : lines)
                    for (std::size_t i = 0; i + 1 < line.parts[0].size(); ++i)
                        within |= SegmentDistance(centre, line.parts[0][i], line.parts[0][i + 1]) <=
                                  distance;
                if (within)
                    expected(r, c) = 1;
            }
        ASSERT_EQ(pa::CellsNearFeatures(lines, points, distance, env), expected);
    }
    EXPECT_THROW(pa::CellsNearFeatures({}, {}, -1, env), platform::Error);
}

} // namespace
