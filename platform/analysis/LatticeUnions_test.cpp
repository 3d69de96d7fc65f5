// Unions of the polygons of random grids against the cells they take, checked with GEOS.
#include "platform/analysis/Conversion.h"
#include "platform/analysis/LatticeUnions.h"
#include "platform/testkit/GeosValidity.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>

namespace
{

namespace pa = platform::analysis;
using platform::raster::Grid;
using platform::raster::GridGeometry;

// The polygon as WKT, a polygon of each outer ring (counter-clockwise) with the holes after it.
std::string Wkt(const pa::VectorPolygon& polygon)
{
    std::ostringstream text;
    // 17 significant digits are enough to write a double and read it back unchanged, so GEOS gets
    // the very corners of the polygon.
    text.precision(17);
    text << "MULTIPOLYGON (";
    bool firstPart = true;
    for (const auto& ring : polygon.rings) {
        // Twice the signed area by the shoelace sum. The last point of a ring repeats the first,
        // so pairs of neighbours cover each edge. The square (0,0) (10,0) (10,10) (0,10) (0,0)
        // adds 0 + 100 + 100 + 0 = 200, which is positive and so counter-clockwise.
        double twice = 0;
        for (std::size_t i = 0; i + 1 < ring.points.size(); ++i)
            twice +=
                ring.points[i].x * ring.points[i + 1].y - ring.points[i + 1].x * ring.points[i].y;
        // An outer ring closes the polygon before it and opens a new one. Other rings are added to
        // the polygon still open, so holes have to follow their own outer ring in the list.
        if (twice > 0) {
            text << (firstPart ? "((" : ")),((");
            firstPart = false;
        } else {
            text << "),(";
        }
        for (std::size_t i = 0; i < ring.points.size(); ++i)
            text << (i ? "," : "") << ring.points[i].x << " " << ring.points[i].y;
    }
    text << (firstPart ? "EMPTY" : "))") << (firstPart ? "" : ")");
    return text.str();
}

// A grid of a few values in random cells: areas that touch at corners, with holes and islands.
Grid<std::int32_t> Patchwork(const GridGeometry& lattice, std::uint32_t seed, int values)
{
    std::mt19937 random(seed);
    Grid<std::int32_t> zones(lattice, 0, -1);
    // With 7 values the remainder runs from 0 to 7, so a cell gets -1 (NoData) or a zone from 0 to
    // 6.
    for (auto& v : zones)
        v = std::int32_t(random() % std::uint32_t(values + 1)) - 1; // -1: no zone
    // Blocks as well, so that some areas are large.
    for (int b = 0; b < 6; ++b) {
        // The block starts inside the grid and is cut off at its far edges. Blocks never write -1,
        // and a later one overwrites those before it.
        const std::int64_t r0 = random() % lattice.rows, c0 = random() % lattice.cols;
        const std::int32_t v = std::int32_t(random() % std::uint32_t(values));
        for (std::int64_t r = r0; r < std::min(lattice.rows, r0 + 9); ++r)
            for (std::int64_t c = c0; c < std::min(lattice.cols, c0 + 12); ++c)
                zones(r, c) = v;
    }
    return zones;
}

// Draws random subsets of the polygons of a patchwork and checks each union twice: rasterized
// again it must give the cells of its members, and as a geometry it must be valid and have their
// area.
TEST(LatticeUnions, AreExactlyTheCellsOfThePolygonsUnited)
{
    struct Case {
        const char* what;
        GridGeometry lattice;
    };
    const Case cases[] = {
        {"30 m cells", GridGeometry(500000, 4000000, 30, 40, 32)},
        {"cells wider than high", GridGeometry(500000, 4000000, 30, 10, 40, 32)},
        {"3 arc-second cells", GridGeometry(-106.000416666671711, 38.000416690891143,
                                            0.000833333343423, 0.000833333353512, 40, 32)},
    };
    // One generator serves all cases, so a case added in front changes the subsets drawn for those
    // after it.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        for (std::uint32_t seed = 0; seed < 6; ++seed) {
            SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
            const auto zones = Patchwork(c.lattice, seed, 7);
            auto polygons =
                pa::RasterToPolygonPerValue(pa::GridRef(zones, "zones"), pa::AnalysisEnvironment{});
            // Read back from a store, rings may run the other way round.
            if (seed % 2)
                for (auto& polygon : polygons)
                    for (auto& ring : polygon.rings)
                        std::reverse(ring.points.begin(), ring.points.end());
            const auto unions = pa::LatticeUnions::Of(polygons);
            // ASSERT rather than EXPECT, since the trials below dereference the optional.
            ASSERT_TRUE(unions.has_value());
            for (int trial = 0; trial < 8; ++trial) {
                // Members are indices into polygons, not zone values; the subset may come out
                // empty.
                std::vector<std::int32_t> members;
                for (std::size_t f = 0; f < polygons.size(); ++f)
                    if (random() % 2)
                        members.push_back(std::int32_t(f));
                const auto united = unions->Union(members);
                // The oracle: the cells of the values of those polygons.
                constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::lowest();
                // Fill and NoData are the same value, so a cell outside the members is NoData
                // until it is set to 1.
                Grid<std::int32_t> expected(c.lattice, kNone, kNone);
                std::int64_t cells = 0;
                for (std::int64_t i = 0; i < zones.CellCount(); ++i)
                    for (const std::int32_t f : members)
                        if (!zones.IsNoData(i) && zones[i] == std::int32_t(polygons[f].value)) {
                            expected[i] = 1;
                            // The area check needs each cell counted once, which holds as long as
                            // no two polygons carry the same value.
                            ++cells;
                        }
                if (cells == 0) {
                    EXPECT_TRUE(united.rings.empty());
                    continue;
                }
                pa::VectorPolygon drawn = united;
                // The raster is burned from the value field, and the expected cells hold 1.
                drawn.value = 1;
                pa::AnalysisEnvironment env = pa::AnalysisEnvironment::FromGrid(c.lattice, "");
                EXPECT_EQ(pa::PolygonsToRaster(std::vector{drawn}, pa::FeatureValue::Field, env),
                          platform::raster::AnyGrid(expected));
                const std::string wkt = Wkt(united);
                // Comparing cells says nothing about how the rings are built; the validity check
                // catches rings that cross or nest wrongly.
                EXPECT_EQ(platform::testkit::GeosValidity(wkt), "Valid Geometry") << wkt;
                // The tolerance is a millionth of a cell, so a single cell too many or too few
                // fails.
                EXPECT_NEAR(platform::testkit::GeosArea(wkt), double(cells) * c.lattice.CellArea(),
                            1e-6 * c.lattice.CellArea());
            }
        }
    }
}

TEST(LatticeUnions, PolygonsOffALatticeOrOverlappingAreNotUnitedFromCells)
{
    const auto square = [](double x0, double y0, double x1, double y1) {
        return pa::VectorPolygon{{{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}}}, 0, 0};
    };
    struct Case {
        const char* what;
        std::vector<pa::VectorPolygon> polygons;
        bool united;
    };
    const Case cases[] = {
        {"side by side", {square(0, 0, 10, 10), square(10, 0, 30, 10)}, true},
        {"overlapping", {square(0, 0, 20, 10), square(10, 0, 30, 10)}, false},
        {"a slanted edge",
         {square(0, 0, 10, 10), pa::VectorPolygon{{{{{10, 0}, {20, 0}, {10, 10}, {10, 0}}}}, 0, 0}},
         false},
        {"off every lattice", {square(0, 0, 10, 10), square(10, 0, 20.3, 10)}, false},
        {"a single line of x", {square(0, 0, 0, 10)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pa::LatticeUnions::Of(c.polygons).has_value(), c.united);
    }
}

} // namespace
