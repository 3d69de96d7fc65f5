// The pieces of a flow trace inside a polygon, on traces drawn by hand.
#include "platform/geometry/ClipAlongFlow.h"

#include <gtest/gtest.h>

namespace platform::geometry
{
namespace
{

TEST(ClipAlongFlow, PiecesThatMeetAreOnePartAndAGapSeparatesThem)
{
    // Two squares of cells that meet at the corner (10, 10): a polygon the trace below touches
    // only at that corner between its two squares.
    const auto cells = Geometry::MakePolygon(std::vector<Path>{
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}});
    struct Case {
        const char* what;
        Path trace;
        std::vector<Path> parts;
    };
    const Case cases[] = {
        {"through the corner the squares share: one line",
         {{5, 5}, {10, 10}, {15, 15}},
         {{{5, 5}, {10, 10}, {15, 15}}}},
        {"against the flow's drawing order: still from its start",
         {{15, 15}, {10, 10}, {5, 5}},
         {{{15, 15}, {10, 10}, {5, 5}}}},
        {"out of the polygon and back: two parts",
         {{5, 5}, {15, 5}, {15, 15}},
         {{{5, 5}, {10, 5}}, {{15, 10}, {15, 15}}}},
        {"along an edge, then inside: one line",
         {{0, 5}, {0, 10}, {5, 5}},
         {{{0, 5}, {0, 10}, {5, 5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Geometry clipped = ClipAlongFlow(Geometry::MakePolyline({c.trace}), cells);
        ASSERT_EQ(clipped.PartCount(), c.parts.size()) << clipped.ToWkt();
        for (std::size_t k = 0; k < c.parts.size(); ++k) {
            EXPECT_TRUE(clipped.Part(k).front().SameXY(c.parts[k].front())) << clipped.ToWkt();
            EXPECT_TRUE(clipped.Part(k).back().SameXY(c.parts[k].back())) << clipped.ToWkt();
        }
        double length = 0;
        for (const Path& part : c.parts)
            length += Geometry::MakePolyline({part}).Length();
        EXPECT_DOUBLE_EQ(clipped.Length(), length);
    }
    // A trace that never enters the polygon gives nothing.
    EXPECT_TRUE(ClipAlongFlow(Geometry::MakePolyline({{{30, 0}, {40, 0}}}), cells).IsEmpty());
}

} // namespace
} // namespace platform::geometry
