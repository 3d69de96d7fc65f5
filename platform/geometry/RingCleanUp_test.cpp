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
        std::sort(kept.begin(), kept.end());
        std::sort(expected.begin(), expected.end());
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_NEAR(kept[i], expected[i], 1e-9);
    }
    Geometry line = Geometry::MakePolyline({Square(0, 0, 4), Square(9, 9, 40)});
    KeepLongestRings(line);
    EXPECT_EQ(line.PartCount(), 2u);
}

} // namespace
} // namespace platform::geometry
