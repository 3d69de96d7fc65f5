#include "tools/terrain/LongestFlowPathTestFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace tools::terrain
{
namespace
{

using platform::raster::Grid;
using testing_support::XY;
#define EXPECT_XY(a, b) EXPECT_EQ(XY(a), XY(b))

// Two catchments of a 6 x 4 grid of 30 m cells, A in the four western columns and B in the two
// eastern ones. Everything flows east off the grid, but the northern row and the cell below its
// west end flow north off it, and the inner cell (1,1) of A flows south first: its flow length,
// 150 m, ties with that of the outline cells (2,0) and (3,0), and it comes first in row order.
class CatchmentPaths : public testing_support::LongestFlowPathTest
{
  protected:
    void SetUp() override
    {
        LongestFlowPathTest::SetUp();
        AddGrid("FlowDirGrid", Grid<std::uint8_t>::FromRows({{64, 64, 64, 64, 64, 64},
                                                             {64, 4, 1, 1, 1, 1},
                                                             {1, 1, 1, 1, 1, 1},
                                                             {1, 1, 1, 1, 1, 1}},
                                                            255));
        AddGrid(
            "CatchmentGrid",
            Grid<std::int32_t>::FromRows(
                {{1, 1, 1, 1, 2, 2}, {1, 1, 1, 1, 2, 2}, {1, 1, 1, 1, 2, 2}, {1, 1, 1, 1, 2, 2}},
                -1));
        RunExpecting("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
    }

    static constexpr double kWest = 500000.0, kNorth = 4000000.0, kCell = 30.0;
    static platform::geometry::Point Centre(int row, int col)
    {
        return {kWest + (col + 0.5) * kCell, kNorth - (row + 0.5) * kCell};
    }
};

TEST_F(CatchmentPaths, TheStartIsTheFirstOutlineCellOfGreatestFlowLength)
{
    RunExpecting("clsCatchmentLongestFp", "Longest flow path computation successfully completed!");
    std::map<std::int32_t, double> nerinIdOfGridId;
    {
        auto cursor = OutputClass("Catchment")->Search();
        while (const auto row = cursor->NextRow())
            nerinIdOfGridId[row->Value("GridID").ToLong()] = row->Value("NerinID").ToDouble();
    }
    auto features = testing_support::Features(*OutputClass("LongestFlowPathCat"));
    ASSERT_EQ(features.size(), 2u);
    std::sort(features.begin(), features.end(),
              [](const auto& a, const auto& b) { return *a.drainId < *b.drainId; });
    if (nerinIdOfGridId[1] > nerinIdOfGridId[2])
        std::swap(features[0], features[1]);
    // A: from (2,0) east to the edge of B, its whole flow 150 m.
    const auto& a = features[0];
    EXPECT_EQ(a.drainId, nerinIdOfGridId[1]);
    EXPECT_EQ(a.lengthDown, 150.0);
    const auto start = Centre(2, 0);
    EXPECT_XY(a.shape.FirstPoint(), start);
    EXPECT_XY(a.shape.LastPoint(), (platform::geometry::Point{kWest + 4 * kCell, start.y}));
    EXPECT_DOUBLE_EQ(a.shape.Length(), 105.0);
    // B: the flow ends inside it, at the grid's edge.
    const auto& b = features[1];
    EXPECT_EQ(b.drainId, nerinIdOfGridId[2]);
    EXPECT_EQ(b.lengthDown, 30.0);
    EXPECT_XY(b.shape.FirstPoint(), Centre(1, 4));
    EXPECT_XY(b.shape.LastPoint(), Centre(1, 5));
}

// The features as a run leaves them, for comparing runs.
std::vector<std::tuple<std::optional<double>, std::optional<double>, std::string>>
Contents(platform::gdb::FeatureClass& paths)
{
    std::vector<std::tuple<std::optional<double>, std::optional<double>, std::string>> contents;
    for (const auto& feature : testing_support::Features(paths))
        contents.emplace_back(feature.drainId, feature.lengthDown, feature.shape.ToWkt());
    std::sort(contents.begin(), contents.end());
    return contents;
}

TEST_F(CatchmentPaths, ARunReplacesThePathsOfItsCatchmentsOnlyWhateverTheSelection)
{
    RunExpecting("clsCatchmentLongestFp", "Longest flow path computation successfully completed!");
    const auto paths = OutputClass("LongestFlowPathCat");
    const auto first = Contents(*paths);
    ASSERT_EQ(first.size(), 2u);
    // A path of a catchment this run does not know, and one catchment selected in the map.
    {
        auto other = paths->CreateFeature();
        other->SetShape(platform::geometry::Geometry::MakePolyline({{{0, 0}, {1, 1}}}));
        other->SetValue("DrainID", platform::com::Variant(-5.0));
        other->Store();
    }
    MapLayer("Catchment")->SetSelection({1});
    RunExpecting("clsCatchmentLongestFp", "Longest flow path computation successfully completed!");
    auto expected = first;
    expected.emplace_back(-5.0, std::nullopt, "LINESTRING (0 0,1 1)");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Contents(*OutputClass("LongestFlowPathCat")), expected);
}

TEST_F(CatchmentPaths, EscChangesNothing)
{
    RunExpecting("clsCatchmentLongestFp", "Longest flow path computation successfully completed!");
    const auto before = Contents(*OutputClass("LongestFlowPathCat"));
    // Esc is looked for once per catchment, before its path is made.
    for (int check : {1, 2}) {
        SCOPED_TRACE(check);
        app().GetCancelTracker().ScheduleEscape(check);
        Run("clsCatchmentLongestFp");
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(Contents(*OutputClass("LongestFlowPathCat")), before);
        EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
        app().GetCancelTracker().Reset();
    }
}

TEST_F(CatchmentPaths, DebugShowsTheGridsOfTheInletChainInOrder)
{
    Manager()->SetProgramParam(shell::Quellith9Context::Instance().sConfigName, "Debug", "1");
    const auto before = app().Document()->FocusMap()->AllLayers().size();
    Run("clsCatchmentLongestFp");
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("Layer1=FlowDirGrid\r\n", 0), 0u);
    EXPECT_EQ(messages[1], "Longest flow path computation successfully completed!");
    std::vector<std::string> added;
    const auto layers = app().Document()->FocusMap()->AllLayers();
    // Each new layer goes on top of the map; the paths' own comes last.
    for (std::size_t k = layers.size() - before; k-- > 0;)
        added.push_back(layers[k]->Name());
    EXPECT_EQ(added, (std::vector<std::string>{"Boundary", "BoundaryIsNull", "BoundaryNotIsNull",
                                               "FlowLength", "FlowLengthBoundary", "MaxFlowLength",
                                               "Inlet", "LongestFlowPathCat"}));
    // The inlet candidates are outline cells only: not the inner cell (1,1) of A.
    const auto inlet = OutputGrid("Inlet").ReadAs<double>();
    const double expected[4][6] = {{-1, -1, -1, -1, -1, -1},
                                   {-1, -1, -1, -1, 30, -1},
                                   {150, -1, -1, -1, 30, -1},
                                   {150, -1, -1, -1, 30, -1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(inlet.IsNoData(r, c) ? -1.0 : inlet(r, c), expected[r][c]) << r << "," << c;
}

// A catchment of one cell whose flow goes east into a NoData cell has a path of no length: it
// gets no line and the closing text names it; its neighbour, which drains into it, keeps its path.
using CatchmentOfOneCell = testing_support::LongestFlowPathTest;

TEST_F(CatchmentOfOneCell, DrainingIntoNoDataIsNamed)
{
    AddGrid("FlowDirGrid", Grid<std::uint8_t>::FromRows({{1, 1, 1, 255}, {1, 1, 64, 255}}, 255));
    AddGrid("CatchmentGrid", Grid<std::int32_t>::FromRows({{1, 1, 2, -1}, {1, 1, 1, -1}}, -1));
    RunExpecting("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
    std::map<std::int32_t, double> nerinIdOfGridId;
    {
        auto cursor = OutputClass("Catchment")->Search();
        while (const auto row = cursor->NextRow())
            nerinIdOfGridId[row->Value("GridID").ToLong()] = row->Value("NerinID").ToDouble();
    }
    RunExpecting("clsCatchmentLongestFp",
                 "Longest flow path computation successfully completed!\r\nThe catchment " +
                     platform::com::Variant(nerinIdOfGridId[2]).ToString() +
                     " has no longest flow path: its flow ends in the cell it starts from, at "
                     "NoData cells or the edge of the grid.");
    const auto features = testing_support::Features(*OutputClass("LongestFlowPathCat"));
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].drainId, nerinIdOfGridId[1]);
}

} // namespace
} // namespace tools::terrain
