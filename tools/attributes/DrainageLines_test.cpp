// The line tools on the drainage lines that the terrain commands make from a DEM: the nodes and
// next lines they find agree with those the drainage-line command took from the grids.
#include "platform/analysis/Fill.h"
#include "platform/testkit/Dem.h"
#include "tools/attributes/AttributeTestFixture.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tools::attributes
{
namespace
{

using testing_support::AttributeCommandTest;
using testing_support::Cell;

class DrainageLines : public terrain::testing_support::TerrainCommandTest
{
  protected:
    bool WithFrameworkDialog() const override { return true; }

    void SetUp() override
    {
        TerrainCommandTest::SetUp();
        auto dem = platform::testkit::FractalDem(48, 40, 11);
        platform::analysis::Fill(dem);
        AddGrid("NerinDEM", dem);
        // 30 m cells: a search tolerance of 3 m, well below half the shortest line.
        auto map = app().Document()->FocusMap();
        map->Display().SetDeviceFrame(800, 600);
        map->SetExtent({500000, 4000000, 500800, 4000600});
        ASSERT_DOUBLE_EQ(app().Document()->SearchTolerance(), 3.0);
    }

    void RunExpecting(const std::string& command, const std::string& message)
    {
        SCOPED_TRACE(command);
        Run(command);
        ASSERT_EQ(Messages(), std::vector<std::string>{message});
    }

    std::map<std::int64_t, Cell> Field(const std::string& field)
    {
        const auto layer = MapLayer("DrainageLine");
        return AttributeCommandTest::Column(layer->Source().workspace, layer->Source().dataset,
                                            field);
    }
};

TEST_F(DrainageLines, NodesAndNextLinesAgreeWithThoseOfTheGrids)
{
    RunExpecting("clsFlowDirection", "Flow direction operation successfully completed!");
    RunExpecting("clsFlowAccumulation", "Flow accumulation operation successfully completed!");
    RunExpecting("clsStreamDefinition", "Stream definition operation successfully completed!");
    RunExpecting("clsStreamSegmentation", "Stream segmentation operation successfully completed!");
    RunExpecting("clsStreamSegmentlinePro", "Drainage line processing successfully completed!");
    const auto gridFrom = Field("FROM_NODE"), gridTo = Field("TO_NODE");
    const auto gridNext = Field("NextDownID");
    ASSERT_GE(gridFrom.size(), 10u);

    // Every line end of the grids' numbering and of ours: two ends share a node in one exactly
    // when they share one in the other, so each numbering maps onto the other one to one.
    RunExpecting("clsGenerateFNTN", "Generating From Node To Node successfully completed!");
    const auto from = Field("FROM_NODE"), to = Field("TO_NODE");
    std::map<std::int64_t, std::int64_t> oursOfGrid, gridOfOurs;
    const auto pair = [&](Cell grid, Cell ours) {
        ASSERT_TRUE(grid && ours);
        EXPECT_EQ(oursOfGrid.emplace(*grid, *ours).first->second, *ours);
        EXPECT_EQ(gridOfOurs.emplace(*ours, *grid).first->second, *grid);
    };
    for (const auto& [oid, node] : gridFrom) {
        pair(node, from.at(oid));
        pair(gridTo.at(oid), to.at(oid));
    }

    // The next lines follow from our nodes as they followed from the grids'.
    RunExpecting("NextDownStreamIDSameFC",
                 "Finding next downstream operation successfully completed!");
    const auto next = Field("NextDownID");
    EXPECT_EQ(next, gridNext);
    // The relation is a forest: down from every line, each path ends at a root holding -1.
    const auto ids = Field("NerinID");
    std::map<std::int64_t, std::int64_t> nextOfId;
    for (const auto& [oid, id] : ids)
        nextOfId[*id] = *next.at(oid);
    int roots = 0;
    for (const auto& [id, below] : nextOfId) {
        roots += below == -1;
        std::set<std::int64_t> visited{id};
        for (std::int64_t at = below; at != -1; at = nextOfId.at(at))
            ASSERT_TRUE(visited.insert(at).second) << "a cycle through line " << at;
    }
    EXPECT_GE(roots, 1);
}

} // namespace
} // namespace tools::attributes
