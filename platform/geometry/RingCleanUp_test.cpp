/*
 * Checks the ring clean-up on shapes whose perimeters and areas can be worked out by hand. Both
 * tests run tables of cases: the first builds polygons from square rings and compares the
 * perimeters left, the second joins boxes and compares area, rings and holes, with the parts in
 * both orders.
 */
#include "platform/geometry/RingCleanUp.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform::geometry
{
namespace
{

/// A square ring of the given perimeter with its south-west corner at (x, y).
Path Square(double x, double y, double perimeter)
{
    const double side = perimeter / 4;
    return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
}

TEST(RingCleanUp, KeepsTheRingsOfTheLargestWholeNumberPerimeter)
{
    struct Case {
        std::string name;
        std::vector<Path> rings;
        std::vector<double> keptPerimeters; // in the order the polygon keeps its rings
    };
    // 500.2 and 499.8 both round to 500 and stay together, whereas 403.5 rounds to 404 and beats
    // 402.
    const std::vector<Case> cases = {
        {"a hole goes", {Square(0, 0, 1000.4), Square(10, 10, 200)}, {1000.4}},
        {"two outer rings of one rounded perimeter stay",
         {Square(0, 0, 500.2), Square(1000, 0, 499.8)},
         {500.2, 499.8}},
        {"islands and slivers go",
         {Square(0, 0, 40), Square(100, 0, 400), Square(300, 0, 4.4)},
         {400}},
        {"halves round to even: 402.5 and 401.5 make 402, 403.5 makes 404",
         {Square(0, 0, 402.5), Square(500, 0, 401.5), Square(1000, 0, 403.5)},
         {403.5}},
        {"one ring stays", {Square(0, 0, 12)}, {12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry polygon = Geometry::MakePolygon(c.rings);
        KeepLongestRings(polygon);
        ASSERT_EQ(polygon.PartCount(), c.keptPerimeters.size());
        std::vector<double> kept;
        for (std::size_t ring = 0; ring < polygon.PartCount(); ++ring)
            kept.push_back(polygon.PartLength(ring));
        std::vector<double> expected = c.keptPerimeters;
        // Sorting leaves the order of the rings out of the comparison.
        std::sort(kept.begin(), kept.end());
        std::sort(expected.begin(), expected.end());
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_NEAR(kept[i], expected[i], 1e-9);
    }
    // Lengths 4 and 40 differ, yet both paths stay: only polygons are cleaned.
    Geometry line = Geometry::MakePolyline({Square(0, 0, 4), Square(9, 9, 40)});
    KeepLongestRings(line);
    EXPECT_EQ(line.PartCount(), 2u);
}

Geometry Box(double x0, double y0, double x1, double y1)
{
    return Geometry::MakePolygon(Envelope{x0, y0, x1, y1});
}

std::size_t Holes(const Geometry& polygon)
{
    std::size_t holes = 0;
    for (std::size_t ring = 0; ring < polygon.PartCount(); ++ring)
        holes += polygon.IsOuterRing(ring) ? 0 : 1;
    return holes;
}

// A joined watershed keeps what a user drew and where the local part lies apart from the units;
// only the slivers and gaps the join made go. The areas are the sums of the boxes by hand.
TEST(JoinedPolygon, KeepsCutsPatchesAndALocalPartApartButClosesTheJoinsGaps)
{
    const SpatialReference reference = SpatialReference::FromEpsg(32611);
    // A strip one and a half cells of the coarse grid wide.
    const double strip = 1.5 / std::max(reference.XYUnits() / 250, 1.0);
    const Geometry cut = Box(0, 0, 100, 100).Difference(Box(40, 40, 60, 60));
    struct Case {
        std::string name;
        std::vector<Geometry> parts; // the local part first
        double area;
        std::size_t rings, holes;
    };
    // With the cut, 9600 + 10000 makes 19600. The four neighbours sum to 59900 and the filled gap,
    // 1 by 100, brings 60000; it lies in no hole of a part, so it is not kept. The local 50 by 50
    // box has a mean width of 2 * 2500 / 200 = 25, well over the limit, which is at most 2.
    const std::vector<Case> cases = {
        {"a cut in the local part stays a hole", {cut, Box(100, 0, 200, 100)}, 19600, 2, 1},
        {"a patch the user added apart stays",
         {Box(0, 0, 100, 100).Union(Box(-50, 150, -30, 170)), Box(100, 0, 200, 100)},
         20400,
         2,
         0},
        {"a local part that does not touch the units stays with them",
         {Box(0, 0, 50, 50), Box(300, 0, 400, 100), Box(400, 0, 500, 100)},
         22500,
         2,
         0},
        {"the gap between neighbours is filled",
         {Box(0, 0, 100, 100), Box(101, 0, 200, 100), Box(0, 100, 200, 200), Box(0, -100, 200, 0)},
         60000,
         1,
         0},
        {"a sliver apart goes",
         {Box(0, 0, 100, 100), Box(100, 0, 200, 100), Box(300, 0, 300 + strip, 100)},
         20000,
         1,
         0},
        {"a unit's own enclave stays a hole",
         {Box(0, 0, 100, 100), Box(100, 0, 200, 100).Difference(Box(140, 40, 160, 60))},
         19600,
         2,
         1},
    };
    for (const Case& c : cases) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(c.name + (reversed ? " (parts reversed)" : ""));
            std::vector<Geometry> parts = c.parts;
            if (reversed)
                std::reverse(parts.begin(), parts.end());
            const Geometry joined = JoinedPolygon(parts, &reference);
            // A gap left open would miss the area by 100; a strip may be too small for this
            // tolerance to notice, so the ring count guards against it.
            EXPECT_NEAR(joined.Area(), c.area, 1.0);
            EXPECT_EQ(joined.PartCount(), c.rings);
            EXPECT_EQ(Holes(joined), c.holes);
            ASSERT_TRUE(joined.GetSpatialReference());
        }
    }
}

} // namespace
} // namespace platform::geometry
