/*
 * Checks geometry values and their prepared form through public calls, from building rings to
 * overlays, relations, curve measures, text and binary forms, and projection. Square supplies raw
 * closed rings in a chosen direction and Box wraps one as a polygon, so most expected areas and
 * lengths can be worked out by hand. Each test builds its own values and shares no state with the
 * others, so they can run in any order. Computed curves and projected coordinates are compared
 * within a tolerance, simple shapes mostly exactly.
 */
#include "platform/com/Error.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/PreparedGeometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace platform::geometry
{
namespace
{

Path Square(double x, double y, double size, bool clockwise)
{
    // The corners run counter-clockwise. The first is repeated at the end, so the ring stays
    // closed, with the same start vertex, after a reversal.
    Path ring{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}};
    if (clockwise)
        std::reverse(ring.begin(), ring.end());
    return ring;
}

Geometry Box(double x, double y, double size)
{
    return Geometry::MakePolygon({Square(x, y, size, true)});
}

TEST(Geometry, PolygonRingsAreOrderedOuterThenHolesWhateverTheInput)
{
    // Hole given first and drawn clockwise, outer rings counter-clockwise: the reverse of the
    // convention.
    const Geometry polygon = Geometry::MakePolygon(
        {Square(2, 2, 2, true), Square(0, 0, 10, false), Square(20, 0, 5, false)});
    // Must stop the test on failure, because the lines below index the rings.
    ASSERT_EQ(polygon.PartCount(), 3u);
    EXPECT_DOUBLE_EQ(polygon.Area(), 100 - 4 + 25);
    std::vector<double> ringAreas;
    for (std::size_t i = 0; i < polygon.PartCount(); ++i)
        ringAreas.push_back(polygon.RingArea(i));
    // Each outer ring is followed by its own holes.
    const bool bigFirst = ringAreas[0] == 100;
    // The order of the two outer rings between themselves is left open, so both are accepted; the
    // -4 hole must directly follow the 100 ring in either case.
    const std::vector<double> expected =
        bigFirst ? std::vector<double>{100, -4, 25} : std::vector<double>{25, 100, -4};
    EXPECT_EQ(ringAreas, expected);
    EXPECT_TRUE(polygon.IsOuterRing(bigFirst ? 0 : 1));
    // A hole's perimeter adds to the length, although its area is subtracted.
    EXPECT_DOUBLE_EQ(polygon.Length(), 40 + 8 + 20);
}

TEST(Geometry, PolygonsOfKnownPartsKeepTheirOrderAndTakeTheCanonicalOrientation)
{
    // Two parts touching at a corner, the first with a hole, orientations mixed.
    const Geometry polygon = Geometry::MakePolygonOfParts(
        {{Square(0, 0, 10, false), Square(2, 2, 2, false)}, {Square(10, 10, 5, true)}});
    ASSERT_EQ(polygon.PartCount(), 3u);
    EXPECT_EQ(polygon.RingArea(0), 100);
    EXPECT_EQ(polygon.RingArea(1), -4);
    EXPECT_EQ(polygon.RingArea(2), 25);
    // The first ring came counter-clockwise and is reversed, the other two already run the right
    // way. Every ring keeps its start vertex.
    EXPECT_EQ(polygon.ToWkt(), "MULTIPOLYGON (((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2)),"
                               "((10 10,10 15,15 15,15 10,10 10)))");
    // Two vertices enclose no area even once the ring is closed, so the part must be refused.
    EXPECT_THROW(Geometry::MakePolygonOfParts({{Path{{0, 0}, {1, 1}}}}), Error);
}

TEST(Geometry, OverlayOperationsGiveTheExpectedMeasures)
{
    const Geometry a = Box(0, 0, 10);
    const Geometry b = Box(5, 0, 10);
    // 25 long at y = 5: it enters the first box at x = 0 and leaves at x = 10, which gives the 10
    // expected below.
    const Geometry line = Geometry::MakePolyline({{{-5, 5}, {20, 5}}});
    struct Case {
        const char* name;
        Geometry result;
        GeometryType type;
        double measure; // area for polygons, length for lines
    };
    // The boxes share a 5 by 10 strip: 100 + 100 - 50 = 150 for the union. In the union of many,
    // the third unit square overlaps half of its area with the other two, so 1 + 1 + 0.5 = 2.5.
    // The two lines do not meet, so their lengths add up to 25 + 3. Empty results must still carry
    // the polygon type.
    const Case cases[] = {
        {"union", a.Union(b), GeometryType::Polygon, 150},
        {"intersection", a.Intersection(b), GeometryType::Polygon, 50},
        {"difference", a.Difference(b), GeometryType::Polygon, 50},
        {"polygon and line as line", a.Intersection(line, Dimension::Lines), GeometryType::Polyline,
         10},
        {"clip", line.Clip(Envelope::Of(0, 0, 3, 10)), GeometryType::Polyline, 3},
        {"buffer of a point", Geometry::MakePoint({0, 0}).Buffer(2), GeometryType::Polygon,
         std::numbers::pi * 4},
        {"negative buffer gives nothing", Box(0, 0, 1).Buffer(-1), GeometryType::Polygon, 0},
        {"convex hull", Geometry::MakeMultipoint({{0, 0}, {4, 0}, {0, 4}, {1, 1}}).ConvexHull(),
         GeometryType::Polygon, 8},
        {"intersection of disjoint areas", a.Intersection(Box(50, 50, 1)), GeometryType::Polygon,
         0},
        {"union of many", Geometry::UnionAll({Box(0, 0, 1), Box(1, 0, 1), Box(0.5, 0.5, 1)}),
         GeometryType::Polygon, 2.5},
        {"union of many lines",
         Geometry::UnionAll({line, Geometry::MakePolyline({{{0, 0}, {0, 3}}})}),
         GeometryType::Polyline, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.Type(), c.type);
        const double measure =
            c.type == GeometryType::Polygon ? c.result.Area() : c.result.Length();
        // The relative part allows for the buffer, whose circle is drawn with straight segments:
        // about 0.025 on an area of 12.57. The fixed part keeps some allowance when the expected
        // measure is 0.
        EXPECT_NEAR(measure, c.measure, c.measure * 0.002 + 1e-9);
    }
}

TEST(Geometry, LinesMeetInCrossingsAndTheEndsOfTheirOverlaps)
{
    const Geometry a = Geometry::MakePolyline({{{0, 0}, {10, 0}}});
    // The first path crosses at (2, 0). The second runs along the other line from x = 5 to x = 8
    // before turning away, so it contributes the two ends of that stretch.
    const Geometry b = Geometry::MakePolyline({{{2, -1}, {2, 1}}, {{5, 0}, {8, 0}, {8, 3}}});
    const Geometry points = a.Intersection(b, Dimension::Points);
    EXPECT_EQ(points.Type(), GeometryType::Multipoint);
    std::vector<std::pair<double, double>> xy;
    for (const Point& p : points.Points())
        xy.emplace_back(p.x, p.y);
    // Sorted so that the test does not depend on the order in which the crossings are returned.
    std::sort(xy.begin(), xy.end());
    const std::vector<std::pair<double, double>> expected{{2, 0}, {5, 0}, {8, 0}};
    EXPECT_EQ(xy, expected);
    EXPECT_TRUE(
        a.Intersection(Geometry::MakePolyline({{{0, 5}, {1, 5}}}), Dimension::Points).IsEmpty());
}

TEST(Geometry, RelationsFollowTheirDefinitions)
{
    const Geometry box = Box(0, 0, 10);
    const Geometry inside = Geometry::MakePoint({5, 5});
    // On the boundary: it touches and intersects the box, but is not within it, because that needs
    // a shared interior point.
    const Geometry edge = Geometry::MakePoint({10, 5});
    const Geometry far = Geometry::MakePoint({50, 5});
    const Geometry crossing = Geometry::MakePolyline({{{-5, 5}, {5, 5}}});
    // Shares only the edge x = 10 with the box. With no common interior the two touch but do not
    // overlap.
    const Geometry neighbour = Box(10, 0, 10);
    const Geometry overlapping = Box(5, 5, 10);
    EXPECT_TRUE(inside.Within(box));
    EXPECT_TRUE(box.Contains(inside));
    EXPECT_FALSE(edge.Within(box));
    EXPECT_TRUE(edge.Touches(box));
    EXPECT_TRUE(edge.Intersects(box));
    EXPECT_TRUE(far.Disjoint(box));
    EXPECT_TRUE(crossing.Crosses(box));
    EXPECT_TRUE(neighbour.Touches(box));
    EXPECT_FALSE(neighbour.Overlaps(box));
    EXPECT_TRUE(overlapping.Overlaps(box));
    // The same corners drawn the other way round must compare equal.
    EXPECT_TRUE(box.Equals(Geometry::MakePolygon({Square(0, 0, 10, false)})));
    EXPECT_DOUBLE_EQ(far.Distance(box), 40);
}

TEST(Geometry, APolygonBuiltVertexByVertexHasAPositiveArea)
{
    // Starts with no rings, so the first AddPoint has to open the first part itself.
    Geometry polygon = Geometry::MakePolygon(std::vector<Path>{});
    for (const Point& p : Square(0, 0, 3, false)) // counter-clockwise
        polygon.AddPoint(p);
    // The closing vertex triggers the reorientation; the ring was drawn in the direction of a
    // hole.
    EXPECT_DOUBLE_EQ(polygon.Area(), 9);
    EXPECT_TRUE(polygon.IsOuterRing(0));
    // Without a new part the next vertices would be appended to the ring that is already closed.
    polygon.StartPart();
    for (const Point& p : Square(1, 1, 1, false))
        polygon.AddPoint(p);
    EXPECT_DOUBLE_EQ(polygon.Area(), 8);
    EXPECT_DOUBLE_EQ(polygon.RingArea(1), -1);
    EXPECT_EQ(polygon.Reversed(), polygon);
}

TEST(Geometry, LabelPointLiesInsideAConcavePolygonWhoseCentroidIsOutside)
{
    // A U with a slot from x = 2 to 8 above y = 2. The centroid is at x = 5, y = (100 * 5 - 48 *
    // 6) / 52, about 4.08, which falls in the slot.
    const Geometry u = Geometry::MakePolygon(
        {{{0, 0}, {10, 0}, {10, 10}, {8, 10}, {8, 2}, {2, 2}, {2, 10}, {0, 10}, {0, 0}}});
    EXPECT_FALSE(Geometry::MakePoint(u.Centroid()).Within(u));
    EXPECT_TRUE(Geometry::MakePoint(u.LabelPoint()).Within(u));
}

TEST(Geometry, CurveOperationsInterpolateZAndStopAtTheEnds)
{
    // Two segments of 10 each, climbing 10 and then 20, so a wrong segment or ratio shows up in z.
    // Z awareness comes from the vertices alone.
    const Geometry line = Geometry::MakePolyline({{{0, 0, 100}, {10, 0, 110}, {10, 10, 130}}});
    ASSERT_TRUE(line.HasZ());
    const Point mid = line.PointAlong(0.5, true);
    EXPECT_DOUBLE_EQ(mid.x, 10);
    EXPECT_DOUBLE_EQ(mid.y, 0);
    EXPECT_DOUBLE_EQ(mid.z, 110);
    // 10 along the first segment and 5 along the second: halfway from z 110 to 130.
    const Point quarter = line.PointAlong(15);
    EXPECT_DOUBLE_EQ(quarter.y, 5);
    EXPECT_DOUBLE_EQ(quarter.z, 120);
    EXPECT_DOUBLE_EQ(line.PointAlong(99).y, 10);
    EXPECT_DOUBLE_EQ(line.PointAlong(-3).x, 0);

    // The nearest point is (10, 4), 10 + 4 along the line and 3 away.
    const CurvePosition nearest = line.NearestPosition({13, 4});
    EXPECT_DOUBLE_EQ(nearest.distanceAlong, 14);
    EXPECT_DOUBLE_EQ(nearest.distanceFrom, 3);

    const auto [first, second] = line.SplitAt({12, 4});
    EXPECT_DOUBLE_EQ(first.Length(), 14);
    EXPECT_DOUBLE_EQ(second.Length(), 6);
    // The cut is 4 tenths of the way up the second segment: 110 + 0.4 * 20 = 118. Both halves hold
    // the cut vertex.
    EXPECT_DOUBLE_EQ(first.LastPoint().z, 118);
    EXPECT_TRUE(first.LastPoint().SameXY(second.FirstPoint()));

    const Geometry reversed = line.Reversed();
    EXPECT_DOUBLE_EQ(reversed.FirstPoint().z, 130);
    // Each segment of 10 becomes 4 pieces; 8 pieces have 9 vertices, the shared corner counted
    // once.
    EXPECT_EQ(line.Densify(2.5).PointCount(), 9u);

    EXPECT_THROW(Geometry::MakePoint({1, 1}).PointAlong(1), platform::Error);
}

TEST(Geometry, SimplifyRepairsABowTieIntoTwoTriangles)
{
    Geometry bowTie;
    // Two edges cross at (5, 5), and the lobes run in opposite directions, so the signed area of
    // the ring as drawn is 0. Split there, each triangle has 10 * 5 / 2 = 25.
    bowTie = Geometry::FromWkt("POLYGON ((0 0,10 10,10 0,0 10,0 0))");
    const Geometry simple = bowTie.Simplify();
    EXPECT_EQ(simple.PartCount(), 2u);
    EXPECT_DOUBLE_EQ(simple.Area(), 50);
}

TEST(Geometry, SnappingToACoarserGridMovesVerticesOntoIt)
{
    SpatialReference sr = SpatialReference::Unknown();
    sr.SetFalseOriginAndUnits(0, 0, 1000);
    const Geometry line = Geometry::MakePolyline({{{0.1234, 0.5678}, {10.0004, 3.3333}}});
    // The grid step is 0.25: 0.5678 is 2.27 steps and goes to 2, giving 0.5, and 3.3333 is 13.33
    // steps and goes to 13, giving 3.25.
    const Geometry snapped = line.SnappedToGrid(sr, 250); // 4 steps per unit
    EXPECT_DOUBLE_EQ(snapped.FirstPoint().x, 0.0);
    EXPECT_DOUBLE_EQ(snapped.FirstPoint().y, 0.5);
    EXPECT_DOUBLE_EQ(snapped.LastPoint().y, 3.25);
}

TEST(Geometry, WellKnownFormsRoundTripWithZAndM)
{
    const std::vector<std::string> texts = {
        "POINT ZM (1 2 3 4)", "MULTIPOINT ((1 2),(3 4))", "LINESTRING Z (0 0 1,1 1 2)",
        "MULTILINESTRING M ((0 0 1,1 1 2),(5 5 0,6 6 1))", "POLYGON ((0 0,0 1,1 1,1 0,0 0))"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Geometry g = Geometry::FromWkt(text);
        // Compares values, not text, so the writer may spell the same geometry differently from
        // the input.
        EXPECT_EQ(Geometry::FromWkb(g.ToWkb()), g);
        EXPECT_EQ(Geometry::FromWkt(g.ToWkt()), g);
    }
    const Geometry made = Geometry::MakePolyline({{{0, 0, 1}, {1, 1, 2}}, {{5, 5, 3}, {6, 6, 4}}});
    EXPECT_EQ(Geometry::FromWkb(made.ToWkb()), made);
    EXPECT_THROW(Geometry::FromWkt("POINT (1"), platform::Error);
}

TEST(Geometry, ProjectsBetweenReferences)
{
    auto wgs84 = std::make_shared<const SpatialReference>(SpatialReference::FromEpsg(4326));
    auto utm33 = std::make_shared<const SpatialReference>(SpatialReference::FromEpsg(32633));
    // Longitude first: 15 degrees east on the equator is the central meridian of UTM zone 33,
    // where the easting is 500000 and the northing 0.
    Geometry p = Geometry::MakePoint({15, 0});
    p.SetSpatialReference(wgs84);
    const Point projected = p.Projected(utm33).AsPoint();
    EXPECT_NEAR(projected.x, 500000, 1e-3);
    EXPECT_NEAR(projected.y, 0, 1e-3);
    // Without a source reference there is nothing to project from, so this must throw and not
    // copy.
    EXPECT_THROW(Geometry::MakePoint({1, 1}).Projected(utm33), platform::Error);
}

} // namespace
} // namespace platform::geometry

namespace platform::geometry
{
namespace
{

TEST(PreparedGeometry, AnswersAsThePlainPredicatesOnPointsAndLines)
{
    // A square with a square hole; points on a lattice that hits vertices, edges, the hole and
    // the outside.
    const Geometry polygon = Geometry::MakePolygon({Square(0, 0, 4, true), Square(1, 1, 2, false)});
    const PreparedGeometry prepared(polygon);
    int inside = 0;
    // Steps of 0.5 from -1 to 5 in both directions. Halves are exact in binary, so the points
    // meant for an edge lie exactly on it.
    for (int i = -2; i <= 10; ++i)
        for (int j = -2; j <= 10; ++j) {
            const Point point{i * 0.5, j * 0.5};
            SCOPED_TRACE(testing::Message() << point.x << " " << point.y);
            const bool expected = polygon.Contains(Geometry::MakePoint(point));
            EXPECT_EQ(prepared.Contains(point), expected);
            inside += expected;
            // Shorter than the lattice step, so a line starting on the hole's left edge runs into
            // the hole and meets the polygon only at its start.
            const Geometry line = Geometry::MakePolyline({{point, {point.x + 0.25, point.y}}});
            EXPECT_EQ(prepared.Intersects(line), polygon.Intersects(line));
        }
    // Guards against both sides agreeing only because they answer false everywhere.
    EXPECT_GT(inside, 0);
    EXPECT_FALSE(PreparedGeometry(Geometry()).Contains(Point{0, 0}));
}

} // namespace
} // namespace platform::geometry

namespace platform::geometry
{
namespace
{

TEST(Geometry, BoundaryOfAPolygonIsItsRingsAndOfALineItsOpenEnds)
{
    // A square with a square hole: the boundary's length is both perimeters, and it meets
    // what GEOS says the polygon's boundary meets.
    const Geometry square = Geometry::MakePolygon(
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}});
    const Geometry boundary = square.Boundary();
    EXPECT_EQ(boundary.Type(), GeometryType::Polyline);
    // 40 for the outer ring and 8 for the hole.
    EXPECT_DOUBLE_EQ(boundary.Length(), 48.0);
    // This point lies on the lower edge of the hole; the next one is inside the polygon's area,
    // away from both rings.
    EXPECT_TRUE(boundary.Intersects(Geometry::MakePoint({5, 4})));
    EXPECT_FALSE(boundary.Intersects(Geometry::MakePoint({2, 2})));
    // The second path returns to (1, 1), so it has no open ends and only the first path
    // contributes points.
    const Geometry line = Geometry::MakePolyline({{{0, 0}, {5, 5}}, {{1, 1}, {2, 1}, {1, 1}}});
    const auto ends = line.Boundary().Points();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].x, 0.0);
    EXPECT_EQ(ends[1].x, 5.0);
    EXPECT_EQ(ends[1].y, 5.0);
    EXPECT_TRUE(Geometry::MakePoint({1, 1}).Boundary().IsEmpty());
}

} // namespace
} // namespace platform::geometry
