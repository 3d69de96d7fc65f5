// The pieces of a flow trace inside a polygon, on traces drawn by hand.
#include "platform/geometry/ClipAlongFlow.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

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

// Random walks of a flow over the centres of 10 m cells, cut to random unions of the cells: the
// pieces in the order and direction of the trace, as its nearest positions to their ends give.
TEST(ClipAlongFlow, OnRandomCellsThePiecesRunInTheTracesOrder)
{
    std::mt19937 random(23);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<Geometry> cells;
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 20; ++c)
                if (random() % 3 != 0)
                    cells.push_back(Geometry::MakePolygon(
                        Envelope{500000.0 + 10 * c, 10.0 * r, 500010.0 + 10 * c, 10.0 * r + 10}));
        const Geometry polygon = Geometry::UnionAll(cells);
        // A walk without a cell twice, in steps to the eight neighbours.
        Path trace{{500005, 105}};
        for (int step = 0; step < 120; ++step) {
            const Point& at = trace.back();
            const Point next{at.x + 10.0 * double(int(random() % 3) - 1),
                             at.y + 10.0 * double(int(random() % 3) - 1)};
            if (std::none_of(trace.begin(), trace.end(),
                             [&](const Point& p) { return p.SameXY(next); }))
                trace.push_back(next);
        }
        const Geometry line = Geometry::MakePolyline({trace});
        // The reference: every end placed by NearestPosition over the whole trace.
        struct Piece {
            double from;
            Path path;
        };
        std::vector<Piece> pieces;
        const Geometry inside = line.Intersection(polygon, Dimension::Lines);
        for (Path path : inside.Parts()) {
            if (path.size() < 2)
                continue;
            const double a = line.NearestPosition(path.front()).distanceAlong;
            const double b = line.NearestPosition(path.back()).distanceAlong;
            if (b < a)
                std::reverse(path.begin(), path.end());
            pieces.push_back({std::min(a, b), std::move(path)});
        }
        std::stable_sort(pieces.begin(), pieces.end(),
                         [](const Piece& x, const Piece& y) { return x.from < y.from; });
        std::vector<Path> expected;
        for (auto& piece : pieces)
            if (!expected.empty() && expected.back().back().SameXY(piece.path.front()))
                expected.back().insert(expected.back().end(), piece.path.begin() + 1,
                                       piece.path.end());
            else
                expected.push_back(std::move(piece.path));
        const Geometry clipped = ClipAlongFlow(line, polygon);
        ASSERT_EQ(clipped.PartCount(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            ASSERT_EQ(clipped.Part(k).size(), expected[k].size()) << "part " << k;
            for (std::size_t i = 0; i < expected[k].size(); ++i)
                ASSERT_TRUE(clipped.Part(k)[i].SameXY(expected[k][i])) << "part " << k << ", " << i;
        }
    }
}

} // namespace
} // namespace platform::geometry
