/*
 * Compares the grid searches with a plain test of every point, and pins edge cases by hand: the
 * exact radius, NaN, a change of cell size and an item too wide for cells. The random generators
 * have fixed seeds, so a run repeats the same draws.
 */
#include "platform/geometry/GridIndex.h"
#include "platform/geometry/PointIndex.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

namespace platform::geometry
{
namespace
{

struct Placed {
    std::uint64_t id;
    Point point;
};

// The plain answer: every point tested.
std::vector<std::uint64_t> Within(const std::vector<Placed>& points, const Point& centre,
                                  double radius)
{
    // The set puts ids in ascending order without repeats, the form IdsWithin returns, so the two
    // vectors compare directly.
    std::set<std::uint64_t> ids;
    for (const Placed& p : points)
        if (std::hypot(p.point.x - centre.x, p.point.y - centre.y) <= radius)
            ids.insert(p.id);
    return {ids.begin(), ids.end()};
}

TEST(PointIndex, GivesThePlainAnswerOnRandomPointsWhateverTheCellSize)
{
    struct Case {
        const char* name;
        double origin; // where the points lie
        double spread; // over how wide a square
        double cell;   // the index's cells
        double radius; // of the searches
    };
    const Case cases[] = {
        {"cells about the radius", 0.0, 100.0, 2.0, 2.0},
        {"cells far smaller than the radius", -50.0, 100.0, 0.25, 9.0},
        {"cells far larger than the radius", 0.0, 100.0, 40.0, 1.5},
        {"projected coordinates", 4.0e6, 3000.0, 30.0, 30.0},
        {"radius zero finds only the same point", 0.0, 10.0, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> at(c.origin, c.origin + c.spread);
        std::vector<Placed> points;
        PointIndex index(c.cell);
        // id / 2 is below id, so the copied point exists already. Copies chain: 9 repeats point 4,
        // 19 repeats 9 and 39 repeats 19, all at one place under different ids.
        for (std::uint64_t id = 0; id < 2000; ++id) {
            // Some points twice, so that a search at a point finds it with radius 0.
            const Point p = id % 10 == 9 ? points[id / 2].point : Point{at(random), at(random)};
            points.push_back({id, p});
            index.Insert(id, p);
        }
        // Every third search starts at an indexed point; search 9 with radius 0 must find 4, 9,
        // 19, 39 and the later copies.
        for (int search = 0; search < 300; ++search) {
            const Point centre =
                search % 3 == 0 ? points[search].point : Point{at(random), at(random)};
            ASSERT_EQ(index.IdsWithin(centre, c.radius), Within(points, centre, c.radius))
                << "search " << search;
        }
    }
}

TEST(PointIndex, APointExactlyAtTheRadiusCountsAndOneBeyondItDoesNot)
{
    PointIndex index(1.0);
    // 3-4-5 and 5-12-13 triangles: the distances are exact.
    index.Insert(1, {3, 4});
    index.Insert(2, {-5, -12});
    index.Insert(3, {5, 0});
    index.Insert(4, {std::nextafter(5.0, 6.0), 0});
    // Stored but not filed, so 5 is missing even from the answer for radius 13.
    index.Insert(5, {std::nan(""), 0});
    EXPECT_EQ(index.IdsWithin({0, 0}, 5.0), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(index.IdsWithin({0, 0}, 13.0), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(index.IdsWithin({0, 0}, -1.0).empty());
    EXPECT_TRUE(index.IdsWithin({0, 0}, std::nan("")).empty());
}

TEST(PointIndex, RebuildingWithOtherCellsKeepsTheAnswers)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(0.0, 50.0);
    std::vector<Placed> points;
    // Cells of 20 hold all points in at most nine cells; after Rebuild a search box 1.4 wide spans
    // three or four cells of 0.5 per axis.
    PointIndex index(20.0);
    for (std::uint64_t id = 0; id < 500; ++id) {
        points.push_back({id, {at(random), at(random)}});
        index.Insert(id, points.back().point);
    }
    index.Rebuild(0.5);
    EXPECT_EQ(index.CellSize(), 0.5);
    EXPECT_EQ(index.Size(), 500u);
    for (int search = 0; search < 100; ++search) {
        const Point centre{at(random), at(random)};
        ASSERT_EQ(index.IdsWithin(centre, 0.7), Within(points, centre, 0.7));
    }
}

TEST(GridIndex, AQueryVisitsEveryItemWhoseEnvelopeItTouches)
{
    GridIndex grid(10.0);
    grid.Insert(1, {0, 0, 5, 5});
    grid.Insert(2, {25, 25, 26, 26});
    grid.Insert(3, {-1e12, -1e12, 1e12, 1e12}); // too wide to file cell by cell
    grid.Insert(4, {12, 3, 12, 3});
    std::set<std::uint64_t> seen;
    // The box touches cells 0 and 1 on both axes. Item 4 lies at y 3, below the box, yet is
    // visited because its cell (1, 0) is touched; item 3 comes from the list kept apart.
    grid.Query({4, 4, 13, 13}, [&](std::uint64_t item) { seen.insert(item); });
    EXPECT_EQ(seen, (std::set<std::uint64_t>{1, 3, 4}));

    // Remove finds the cells, or the list kept apart, from the envelope, so it must be the one
    // inserted.
    grid.Remove(4, {12, 3, 12, 3});
    grid.Remove(3, {-1e12, -1e12, 1e12, 1e12});
    seen.clear();
    grid.Query({4, 4, 13, 13}, [&](std::uint64_t item) { seen.insert(item); });
    EXPECT_EQ(seen, (std::set<std::uint64_t>{1}));
}

} // namespace
} // namespace platform::geometry
