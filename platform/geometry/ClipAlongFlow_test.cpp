// The pieces of a flow trace inside a polygon, on traces drawn by hand.
#include "platform/geometry/ClipAlongFlow.h"

#include <algorithm>
#include <cmath>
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
        const Geometry clipped = ClipAlongFlow(Geometry::MakePolyline({c.trace}), cells, 1e-5);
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
    EXPECT_TRUE(ClipAlongFlow(Geometry::MakePolyline({{{30, 0}, {40, 0}}}), cells, 1e-5).IsEmpty());
}

// A trace through the corner two cells of 30 m share at UTM coordinates, the second cell's
// corner moved along the trace by a gap: a gap within the join distance is one point, the trace
// one line from the first centre to the second; a wider one parts it.
TEST(ClipAlongFlow, EndsWithinTheJoinDistanceAreOnePoint)
{
    const double x = 491985.114858932, y = 4147833.3857440045, cell = 30;
    struct Case {
        const char* what;
        double gap; // along x and along y
        double join;
        std::size_t parts;
    };
    // A step of y's rounding at these coordinates, a few of x's.
    const double step = std::nextafter(y + cell, 1e9) - (y + cell);
    const Case cases[] = {
        {"a rounding step apart", step, kJoinCells * cell, 1},
        {"the same, joined only where equal", step, 0, 2},
        {"an outline moved on a coarse grid", 1.2e-4 * cell, 1.0 / 64, 1},
        {"the same without its grid's join", 1.2e-4 * cell, kJoinCells * cell, 2},
        {"half a cell apart", cell / 2, 1.0 / 64, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double cx = x + cell + c.gap, cy = y + cell + c.gap;
        const auto cells = Geometry::MakePolygon(std::vector<Path>{
            {{x, y}, {x + cell, y}, {x + cell, y + cell}, {x, y + cell}},
            {{cx, cy}, {cx + cell, cy}, {cx + cell, cy + cell}, {cx, cy + cell}}});
        const Path trace{{x + cell / 2, y + cell / 2}, {cx + cell / 2, cy + cell / 2}};
        const Geometry clipped = ClipAlongFlow(Geometry::MakePolyline({trace}), cells, c.join);
        ASSERT_EQ(clipped.PartCount(), c.parts) << clipped.ToWkt();
        EXPECT_TRUE(clipped.Part(0).front().SameXY(trace.front()));
        EXPECT_TRUE(clipped.Part(c.parts - 1).back().SameXY(trace.back()));
    }
}

// Beyond the square the trace grazes the tip of a triangle, inside it for 2e-10 m: a touch,
// not a second part.
TEST(ClipAlongFlow, APieceNoLongerThanTheJoinDistanceIsNone)
{
    const double x = 491985.114858932, y = 4147833.3857440045;
    const auto shapes = Geometry::MakePolygon(
        std::vector<Path>{{{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}},
                          {{x + 19, y + 15}, {x + 20, y + 5 - 1e-9}, {x + 21, y + 15}}});
    const Path trace{{x + 5, y + 5}, {x + 25, y + 5}};
    for (const double join : {0.0, 1e-5}) {
        SCOPED_TRACE(join);
        const Geometry clipped = ClipAlongFlow(Geometry::MakePolyline({trace}), shapes, join);
        ASSERT_EQ(clipped.PartCount(), join > 0 ? 1u : 2u) << clipped.ToWkt();
        EXPECT_NEAR(clipped.Length(), 5, 1e-6);
    }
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
        const Geometry clipped = ClipAlongFlow(line, polygon, kJoinCells * 10);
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
