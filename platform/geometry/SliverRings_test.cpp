#include "platform/geometry/Geometry.h"
#include "platform/testkit/GeosValidity.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Sliver rings on a projected grid (coordinates in the millions of metres, areas of a fraction of
// a square millimetre): their role must not depend on where on the grid they lie. GEOS, reading
// the WKT we write, is the judge of validity and area.
namespace platform::geometry
{
namespace
{

constexpr double kX = 512000.0, kY = 4412000.0;

std::string Coordinates(const Path& ring)
{
    std::string text;
    char buffer[64];
    for (const Point& p : ring) {
        std::snprintf(buffer, sizeof buffer, "%s%.10f %.10f", text.empty() ? "" : ",", p.x, p.y);
        text += buffer;
    }
    return "(" + text + ")";
}

std::string Polygon(const Path& ring) { return "POLYGON (" + Coordinates(ring) + ")"; }

// The square of 1000 m at the grid's origin, clockwise.
Path Square(double dx = 0.0)
{
    const double x = kX + dx, y = kY;
    return {{x, y}, {x, y + 1000}, {x + 1000, y + 1000}, {x + 1000, y}, {x, y}};
}

// A triangle 20 m long whose middle vertex is lifted by lift off the line of the other two:
// counter-clockwise, of area 10 * lift.
Path Sliver(double x, double y, double lift)
{
    return {{x, y}, {x + 20, y + 6}, {x + 10, y + 3 + lift}, {x, y}};
}

Path Reversed(Path ring)
{
    std::reverse(ring.begin(), ring.end());
    return ring;
}

struct Placement {
    double x, y, lift;
};

// Places inside the square where the products of absolute coordinates lose the sliver's area.
std::vector<Placement> Placements()
{
    std::vector<Placement> out;
    for (int k = 0; k < 5; ++k)
        for (double lift : {1e-5, 1e-6})
            out.push_back({kX + 345 + 0.37 * k, kY + 345 + 0.11 * k, lift});
    return out;
}

void ExpectAsGeosReadsIt(const Geometry& shape, double expectedArea)
{
    const std::string wkt = shape.ToWkt();
    EXPECT_EQ(testkit::GeosValidity(wkt), "Valid Geometry") << wkt;
    EXPECT_NEAR(testkit::GeosArea(wkt), expectedArea, 1e-6) << wkt;
    EXPECT_NEAR(shape.Area(), expectedArea, 1e-6) << wkt;
}

TEST(SliverRings, KeepTheirRoleAtLargeCoordinates)
{
    for (const Placement& at : Placements()) {
        SCOPED_TRACE(std::to_string(at.x) + " " + std::to_string(at.y) + " lift " +
                     std::to_string(at.lift));
        const Path sliver = Sliver(at.x, at.y, at.lift);
        const std::string square = Coordinates(Square());
        const double sliverArea = testkit::GeosArea(Polygon(sliver));
        ASSERT_GT(sliverArea, 0.0);
        const double squareArea = testkit::GeosArea("POLYGON (" + square + ")");

        // A hole, read from text in either orientation.
        for (const Path& hole : {sliver, Reversed(sliver)}) {
            const Geometry holed =
                Geometry::FromWkt("POLYGON (" + square + "," + Coordinates(hole) + ")");
            ASSERT_EQ(holed.PartCount(), 2u);
            EXPECT_TRUE(holed.IsOuterRing(0));
            EXPECT_FALSE(holed.IsOuterRing(1));
            EXPECT_LT(holed.RingArea(1), 0.0);
            ExpectAsGeosReadsIt(holed, squareArea - sliverArea);
        }

        // An outer ring of its own beside the square (moved out of it).
        Path apart = sliver;
        for (Point& p : apart)
            p.x += 2000;
        const Geometry two = Geometry::FromWkt("MULTIPOLYGON ((" + square + "),(" +
                                               Coordinates(Reversed(apart)) + "))");
        ASSERT_EQ(two.PartCount(), 2u);
        EXPECT_TRUE(two.IsOuterRing(1));
        ExpectAsGeosReadsIt(two, squareArea + sliverArea);

        // Rings whose nesting the caller knows.
        ExpectAsGeosReadsIt(Geometry::MakePolygonOfParts({{Square(), sliver}}),
                            squareArea - sliverArea);
        ExpectAsGeosReadsIt(Geometry::MakePolygonOfParts({{Reversed(Square()), Reversed(sliver)}}),
                            squareArea - sliverArea);

        // Overlays hand back the sliver as GEOS made it: as a hole of a difference, and of the
        // union of that with a neighbouring square.
        const Geometry cut = Geometry::FromWkt("POLYGON (" + square + ")")
                                 .Difference(Geometry::FromWkt(Polygon(sliver)));
        ExpectAsGeosReadsIt(cut, squareArea - sliverArea);
        const Geometry united = cut.Union(Geometry::FromWkt(Polygon(Square(1000))));
        ExpectAsGeosReadsIt(united, 2 * squareArea - sliverArea);
    }
}

} // namespace
} // namespace platform::geometry
