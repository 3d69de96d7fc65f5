/*
 * Runs the flow accumulation command and its weighted counterpart clsWeightFac on tiny direction
 * grids whose sums can be worked out by hand. Each test adds its input layers by name, runs the
 * command, then reads the messages and the output layer, checking values and whether the cells are
 * integers. The failing runs must give the reason first and the command's own error text second,
 * and add no output layer.
 */
#include "platform/analysis/FlowAccumulation.h"
#include "platform/raster/Grid.h"
#include "platform/sys/SysContext.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace tools::terrain
{
namespace
{

using platform::raster::AnyGrid;
using platform::raster::Grid;

class FlowAccumulationCommand : public testing_support::TerrainCommandTest
{
  protected:
    // Every cell drains east along its row, the east column drains south: a comb.
    static Grid<std::uint8_t> Directions()
    {
        // In the D8 codes 1 is east and 4 is south, so the south-east cell receives the other 15
        // cells and drains off the grid.
        return Grid<std::uint8_t>::FromRows(
            {{1, 1, 1, 4}, {1, 1, 1, 4}, {1, 1, 1, 4}, {1, 1, 1, 4}}, 255);
    }
};

TEST_F(FlowAccumulationCommand, CountsTheUpstreamCellsAsIntegers)
{
    AddGrid("FlowDirGrid", Directions());
    Run("clsFlowAccumulation");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Flow accumulation operation successfully completed!"});
    const auto written = OutputGrid("FlowAccGrid");
    EXPECT_TRUE(written.IsInteger());
    // A cell does not count itself. Row 1, col 3 gets 3 cells from its own row, and from above the
    // cell at row 0, col 3 with its 3, so 3 + 1 + 3 = 7.
    auto expected = Grid<std::int32_t>::FromRows(
        {{0, 1, 2, 3}, {0, 1, 2, 7}, {0, 1, 2, 11}, {0, 1, 2, 15}}, -2147483648);
    // Equality of grids takes in their geometry, which a grid built from rows lacks here, so this
    // test says nothing about where the output lies.
    expected.SetGeometry(written.Geometry());
    EXPECT_EQ(written.ReadAs<std::int32_t>(), expected);
}

TEST_F(FlowAccumulationCommand, ARefusedTemporaryFolderIsTheReasonGiven)
{
    AddGrid("FlowDirGrid", Directions());
    const auto root = *platform::sys::SysContext::Instance().temporaryRoot;
    const auto own = root / ("qvtools-" + std::to_string(::geteuid()));
    // Whatever stands under the name has to go first, or the link could not be created. The link's
    // target is a real folder, so being a link is the only reason left to refuse it.
    std::filesystem::remove_all(own);
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_directory_symlink(root / "elsewhere", own);
    Run("clsFlowAccumulation");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"4, the private temporary folder " + own.string() +
                                            " is not safe: it is a symbolic link",
                                        "Error occurred during flow accumulation!"}));
    EXPECT_FALSE(MapLayer("FlowAccGrid"));
}

TEST_F(FlowAccumulationCommand, WeightedSumsKeepTheirFractions)
{
    struct Case {
        const char* name;
        AnyGrid weights;
        bool integer;
        double outlet; // the south-east cell
    };
    // The outlet's own weight is left out: 15 cells of 0.5 give 7.5, and 15 of 2 give 30. The
    // single large weights sit at row 2, col 3, just above the outlet, and reach it whole. The
    // last two cases lie on either side of 2147483647, the largest signed 32-bit integer.
    const Case cases[] = {
        {"ones give the counts", Grid<std::int32_t>(4, 4, 1, -1), true, 15.0},
        {"halves stay halves", Grid<float>(4, 4, 0.5f, -1.0f), false, 7.5},
        {"whole floating-point sums become integers", Grid<float>(4, 4, 2.0f, -1.0f), true, 30.0},
        {"the largest signed 32-bit sum is still an integer",
         Grid<double>::FromRows({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 2147483647.0}, {0, 0, 0, 0}},
                                -1.0),
         true, 2147483647.0},
        {"one more stays floating point",
         Grid<double>::FromRows({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 2147483648.0}, {0, 0, 0, 0}},
                                -1.0),
         false, 2147483648.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddGrid("FlowDirGrid", Directions());
        AddGrid("WeightGrid", c.weights);
        Run("clsWeightFac");
        ASSERT_EQ(Messages(), std::vector<std::string>{
                                  "Weighted Flow Accumulation operation successfully completed!"});
        const auto written = OutputGrid("WeightedFac");
        EXPECT_EQ(written.IsInteger(), c.integer);
        EXPECT_DOUBLE_EQ(*written.ReadPixel(3, 3), c.outlet);
        // The next case writes a new output of the same name.
        std::filesystem::remove(written.Path());
        // Without this the next case would add its grids beside those of this one under the same
        // names.
        app().Document()->FocusMap()->ClearLayers();
    }
}

TEST_F(FlowAccumulationCommand, DebugListsTheLayersFirstAndStillCompletes)
{
    AddGrid("FlowDirGrid", Directions());
    std::string config = shell::Quellith9Context::Instance().sConfigName;
    Manager()->SetProgramParam(config, "Debug", "1");
    Run("clsFlowAccumulation");
    // Reads the boxes themselves, since the title matters too. FlowAccGrid is listed although the
    // run has yet to create it.
    const auto boxes = ui().MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Flow Accumulation");
    EXPECT_EQ(boxes[0].text.rfind("Layer1=FlowDirGrid\r\n", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("Layer2=FlowAccGrid\r\n"), std::string::npos);
    EXPECT_EQ(boxes[1].text, "Flow accumulation operation successfully completed!");
}

TEST_F(FlowAccumulationCommand, CyclicDirectionsFailWithTheOperatorsMessage)
{
    // The west cell drains east and the east cell drains west, so each waits for the other and no
    // count can be finished.
    AddGrid("FlowDirGrid", Grid<std::uint8_t>::FromRows({{1, 16}}, 255));
    Run("clsFlowAccumulation");
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("cycle"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], "Error occurred during flow accumulation!");
    EXPECT_FALSE(MapLayer("FlowAccGrid"));
}

} // namespace
} // namespace tools::terrain
