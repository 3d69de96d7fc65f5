/*
 * Runs the stream definition command from start to finish with a scripted threshold dialog. The
 * script is registered before Run, because the modal dialog appears inside it, and the lambdas
 * copy the boxes into local variables that are checked afterwards. The tests share one small
 * accumulation grid whose maximum of 12345 decides both the proposal and the upper limit. They
 * cover the written grid, its threshold tag, the link between cells and area, cancelling and
 * refused input.
 */
#include "platform/raster/Grid.h"
#include "platform/ui/Control.h"
#include "platform/ui/Form.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <gtest/gtest.h>

namespace tools::terrain
{
namespace
{

using platform::raster::Grid;

class StreamDefinitionCommand : public testing_support::TerrainCommandTest
{
  protected:
    // Accumulations 0 .. 12345 with a row of values around the threshold of the tests.
    static Grid<std::int32_t> Accumulation()
    {
        // The NoData value is the smallest 32-bit integer and no cell holds it, so each cell takes
        // part in the comparison with the threshold.
        return Grid<std::int32_t>::FromRows(
            {{0, 1, 2, 3}, {99, 100, 101, 500}, {1000, 5000, 12000, 12345}}, -2147483648);
    }
};

TEST_F(StreamDefinitionCommand, ProposesOnePercentAndMakesTheCellsFromTheThresholdOnStreams)
{
    AddGrid("FlowAccGrid", Accumulation());
    // Typed over the proposal of 123 cells, as a user types: the box takes 100, not digits
    // added to a proposal the emptied box brought back.
    ui().WhenFormShows("frmStreamThreshold").Type("txtNumberofCells", "100").Press("cmdOK");
    Run("clsStreamDefinition");

    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Stream definition operation successfully completed!"});
    const auto written = OutputGrid("StreamGrid");
    EXPECT_TRUE(written.IsInteger());
    const auto streams = written.ReadAs<std::int32_t>();
    // The row with 99 and 100 checks the edge: at a threshold of 100 the cell of 99 stays NoData
    // and the cell of 100 becomes a stream.
    const Grid<std::int32_t> expected =
        Grid<std::int32_t>::FromRows({{-1, -1, -1, -1}, {-1, 1, 1, 1}, {1, 1, 1, 1}}, -1);
    for (std::int64_t row = 0; row < 3; ++row)
        for (std::int64_t col = 0; col < 4; ++col) {
            SCOPED_TRACE(testing::Message() << row << "," << col);
            // NoData is compared as a state, so the test doesn't depend on which value the written
            // file uses for it.
            EXPECT_EQ(streams.IsNoData(row, col), expected.IsNoData(row, col));
            if (!streams.IsNoData(row, col)) {
                EXPECT_EQ(streams(row, col), 1);
            }
        }
    EXPECT_EQ(TagValue("StreamGrid", "Threshold"), "100");
}

TEST_F(StreamDefinitionCommand, DialogShowsTheProposalInCellsAndSquareKilometres)
{
    AddGrid("FlowAccGrid", Accumulation());
    // Filled while the dialog is open; the form can't be relied on after Run returns.
    std::string cells, area, tip;
    // The dialog is read while it shows: its boxes as the worker filled them.
    ui().WhenFormShows("frmStreamThreshold")
        .Run("read the boxes",
             [&](platform::ui::Form& form) {
                 cells = form.GetControl("txtNumberofCells").Text();
                 area = form.GetControl("txtArea").Text();
                 tip = form.GetControl("txtNumberofCells").ToolTipText();
             })
        .Press("cmdCancel");
    Run("clsStreamDefinition");
    EXPECT_EQ(cells, "123");
    EXPECT_EQ(tip, "Total drainage area is 12345 cells");
    // 30 m cells: 0.0009 square kilometres each, times the unrounded proposal of 123.45 cells.
    EXPECT_EQ(area, "0.111105");
}

TEST_F(StreamDefinitionCommand, AreaAndCellsFollowEachOther)
{
    AddGrid("FlowAccGrid", Accumulation());
    std::string cells, area;
    // With cells of 0.0009 square kilometres, an area of 0.9 gives 0.9 / 0.0009 = 1000 cells, and
    // 2000 cells give back an area of 1.8.
    ui().WhenFormShows("frmStreamThreshold")
        .Type("txtArea", "0.9")
        .Run("read the cells",
             [&](platform::ui::Form& form) { cells = form.GetControl("txtNumberofCells").Text(); })
        .Type("txtNumberofCells", "2000")
        .Run("read the area",
             [&](platform::ui::Form& form) { area = form.GetControl("txtArea").Text(); })
        .Press("cmdOK");
    Run("clsStreamDefinition");
    EXPECT_EQ(cells, "1000");
    EXPECT_EQ(area, "1.800000");
    // The last entry wins: the 1000 cells derived from the area were replaced before OK was
    // pressed.
    EXPECT_EQ(TagValue("StreamGrid", "Threshold"), "2000");
    // No refusal on the way: each typing reached the box in one change.
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Stream definition operation successfully completed!"});
}

TEST_F(StreamDefinitionCommand, AreaIsOffForAGridWithoutProjection)
{
    // The file and its layer are made by hand here, so that the grid carries no projection and its
    // cell size can't be turned into square kilometres.
    auto grid = Accumulation();
    const auto path = Folder() / "input" / "FlowAccGrid.tif";
    platform::raster::RasterDataset::Create(path, grid);
    app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
        platform::host::LayerKind::Raster, "FlowAccGrid",
        platform::host::DataSource{(Folder() / "input").string(), "FlowAccGrid", "GeoTIFF"}));
    // Both start as true, so the checks below fail if the dialog never showed and the lambda never
    // ran.
    bool areaEnabled = true, labelEnabled = true;
    std::string area;
    ui().WhenFormShows("frmStreamThreshold")
        .Run("read the area box",
             [&](platform::ui::Form& form) {
                 areaEnabled = form.GetControl("txtArea").Enabled();
                 labelEnabled = form.GetControl("lblArea").Enabled();
                 area = form.GetControl("txtArea").Text();
             })
        .Press("cmdCancel");
    Run("clsStreamDefinition");
    EXPECT_FALSE(areaEnabled);
    EXPECT_FALSE(labelEnabled);
    EXPECT_EQ(area, "0.000000");
}

TEST_F(StreamDefinitionCommand, CancelWritesNoGridNoTagValueAndNoMessage)
{
    AddGrid("FlowAccGrid", Accumulation());
    ui().WhenFormShows("frmStreamThreshold").Press("cmdCancel");
    Run("clsStreamDefinition");
    // The worker raises an error to leave on cancel, yet the user must see neither that text nor
    // the general failure message.
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(MapLayer("StreamGrid"));
    EXPECT_FALSE(TagValue("StreamGrid", "Threshold"));
}

TEST_F(StreamDefinitionCommand, RefusesThresholdsOutsideTheDrainageArea)
{
    struct Case {
        const char* typed;
        const char* message;
    };
    // The upper limit is exclusive: 12345 is the maximum of the grid itself and is refused. The
    // empty box gets the same message as zero.
    for (const Case& c :
         {Case{"0", "Enter a numeric value greater than zero for the threshold!"},
          Case{"12345",
               "Enter a numeric value less than the total drainage area in number of cells!"},
          Case{"", "Enter a numeric value greater than zero for the threshold!"}}) {
        SCOPED_TRACE(c.typed);
        AddGrid("FlowAccGrid", Accumulation());
        // OK is never pressed, so the refusal has to come from the typing itself.
        ui().WhenFormShows("frmStreamThreshold")
            .Type("txtNumberofCells", c.typed)
            .Press("cmdCancel");
        Run("clsStreamDefinition");
        const auto messages = Messages();
        // Looks for the message anywhere in the list, because other messages in the same run don't
        // matter to this test.
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end());
    }
}

} // namespace
} // namespace tools::terrain
