// Flow path tracing through the host: a small flow-direction grid with a run off the edge, into
// a cell without data, onto an invalid code, round a loop and into a sink; presses and releases
// at map points, the drawn paths compared with a plain walk along the codes.
#include "platform/host/MapInput.h"
#include "platform/testkit/units/Upstream.h"
#include "tools/maptools/MapToolsTestFixture.h"

#include <array>
#include <map>
#include <set>

namespace tools::maptools
{
namespace
{

namespace host = platform::host;
using platform::raster::Grid;
using platform::testkit::Cell;

class FlowPathTracing : public testing_support::MapToolTest
{
  protected:
    void SetUp() override
    {
        MapToolTest::SetUp();
        constexpr std::uint8_t X = 255; // NoData
        const std::array<std::array<std::uint8_t, 7>, 6> codes = {{
            {1, 1, 1, 1, 1, 1, 1},      // east, off the grid's edge
            {1, 1, X, 64, 64, 64, 64},  // into a cell without data
            {1, 3, 64, 64, 64, 64, 64}, // onto an invalid code
            {1, 1, 16, 64, 64, 64, 64}, // round a loop
            {0, 2, 64, 4, 64, 64, 64},  // a sink; the diagonal run passes (4, 1)
            {128, 128, 128, 4, 64, 64, 64},
        }};
        platform::raster::GridGeometry geometry;
        geometry.rows = 6;
        geometry.cols = 7;
        directions = Grid<std::uint8_t>(geometry, 0, X);
        for (std::int64_t r = 0; r < 6; ++r)
            for (std::int64_t c = 0; c < 7; ++c)
                directions(r, c) = codes[std::size_t(r)][std::size_t(c)];
        AddGrid("FlowDirGrid", directions);
        directions = OutputGrid("FlowDirGrid").ReadAs<std::uint8_t>();
        ShowWholeGrid("FlowDirGrid");
        ChooseTool("clsFlowPathTracing");
        ui().ClearRecord();
    }

    host::MapPoint Centre(Cell c) const
    {
        const auto p = platform::testkit::CellCentre(directions.Geometry(), c);
        return {p.x, p.y};
    }
    /// The cells a drop passes from the start: the start, then each cell its code points to,
    /// until that is off the grid or without data, the code is none of the eight, or the cell
    /// was passed before.
    std::vector<host::MapPoint> PlainWalk(Cell at) const
    {
        static const std::map<int, std::pair<int, int>> step = {
            {1, {0, 1}},   {2, {1, 1}},    {4, {1, 0}},   {8, {1, -1}},
            {16, {0, -1}}, {32, {-1, -1}}, {64, {-1, 0}}, {128, {-1, 1}}};
        std::vector<host::MapPoint> path;
        std::set<Cell> passed;
        for (;;) {
            path.push_back(Centre(at));
            passed.insert(at);
            const auto move = step.find(directions(at.first, at.second));
            if (move == step.end())
                break;
            const Cell next{at.first + move->second.first, at.second + move->second.second};
            if (next.first < 0 || next.second < 0 || next.first >= 6 || next.second >= 7 ||
                directions.IsNoData(next.first, next.second) || passed.contains(next))
                break;
            at = next;
        }
        if (path.size() == 1)
            path.push_back(path.front());
        return path;
    }
    std::vector<std::shared_ptr<host::GraphicElement>> Elements()
    {
        return app().Document()->FocusMap()->Graphics().Elements();
    }

    Grid<std::uint8_t> directions;
};

TEST_F(FlowPathTracing, EachReleaseDrawsThePathFromThePressedCellAndItsStart)
{
    struct Case {
        const char* name;
        Cell pressed;
        std::size_t cells;
    };
    const std::vector<Case> cases = {
        {"off the edge", {0, 0}, 7},         {"into NoData", {1, 0}, 2},
        {"onto an invalid code", {2, 0}, 2}, {"round a loop", {3, 0}, 3},
        {"into a sink", {4, 0}, 1},          {"diagonally off the edge", {5, 0}, 5},
    };
    auto& screen = app().Document()->FocusMap()->Screen();
    const double cell = directions.Geometry().cellWidth;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        screen.ClearCalls();
        // Pressed off the cell's centre and released in another cell: the path starts at the
        // centre of the pressed cell, the marker at the pressed point.
        const host::MapPoint pressed{Centre(cases[k].pressed).x + 0.3 * cell,
                                     Centre(cases[k].pressed).y - 0.2 * cell};
        Input().PressAt(pressed);
        Input().ReleaseAt(Centre({2, 5}));
        EXPECT_TRUE(ui().MessageBoxes().empty());

        const auto elements = Elements();
        ASSERT_EQ(elements.size(), 2 * (k + 1));
        const auto& line = *elements[elements.size() - 2];
        const auto& start = *elements.back();
        EXPECT_EQ(line.kind, host::ElementKind::Line);
        const auto expected = PlainWalk(cases[k].pressed);
        EXPECT_EQ(expected.size(), std::max<std::size_t>(cases[k].cells, 2));
        EXPECT_EQ(line.points, expected);
        EXPECT_EQ(line.symbol->color.Rgb(), 0x0000FF);
        EXPECT_EQ(line.symbol->width, 2);
        EXPECT_EQ(start.kind, host::ElementKind::Marker);
        ASSERT_EQ(start.points.size(), 1u);
        EXPECT_NEAR(start.points[0].x, pressed.x, 1e-9);
        EXPECT_NEAR(start.points[0].y, pressed.y, 1e-9);
        EXPECT_EQ(start.symbol->color.Rgb(), 0);
        EXPECT_EQ(start.symbol->size, 3);
        EXPECT_EQ(start.symbol->style, 0);
        EXPECT_TRUE(line.name.empty() && start.name.empty());
        // Both are drawn at once, the path first.
        ASSERT_EQ(screen.Calls().size(), 2u);
        EXPECT_EQ(screen.Calls()[0].kind, host::DrawKind::Polyline);
        EXPECT_EQ(screen.Calls()[0].points, expected);
        EXPECT_EQ(screen.Calls()[1].kind, host::DrawKind::Point);
    }
    // Tracing the same point again adds two more graphics: earlier traces stay.
    Input().ClickAt(Centre({0, 0}));
    ASSERT_EQ(Elements().size(), 2 * cases.size() + 2);
    EXPECT_EQ(Elements()[Elements().size() - 2]->points, Elements()[0]->points);
}

TEST_F(FlowPathTracing, NoPathFromACellWithoutDataAndNoneFromARightClick)
{
    Input().ClickAt(Centre({1, 2}));
    EXPECT_FALSE(Input().RightClickAt(Centre({0, 0})));
    EXPECT_TRUE(Elements().empty());
    EXPECT_TRUE(app().Document()->FocusMap()->Screen().Calls().empty());
    EXPECT_TRUE(ui().MessageBoxes().empty());
}

} // namespace
} // namespace tools::maptools
