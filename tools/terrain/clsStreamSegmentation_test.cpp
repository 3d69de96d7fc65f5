/*
 * Runs stream segmentation, and catchment delineation after it, on a grid of three by three cells.
 * The main test follows the threshold tag from StreamGrid to LinkGrid and on to CatchmentGrid, and
 * compares the links with those computed directly in memory. The other test leaves out an input
 * and checks that the worker stops.
 */
#include "platform/analysis/StreamLink.h"
#include "platform/raster/Grid.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <gtest/gtest.h>

namespace tools::terrain
{
namespace
{

using platform::raster::Grid;

// Two heads join in the east column and flow south: three links.
class LinkCommands : public testing_support::TerrainCommandTest
{
  protected:
    static Grid<std::uint8_t> Directions()
    {
        // The bottom row flows north into the middle row, which runs east, so each cell outside
        // the stream still reaches it.
        return Grid<std::uint8_t>::FromRows({{1, 1, 4}, {1, 1, 4}, {64, 64, 4}}, 255);
    }
    static Grid<std::int32_t> Streams()
    {
        // The stream follows the top row and then the east column; -1 is NoData.
        return Grid<std::int32_t>::FromRows({{1, 1, 1}, {-1, -1, 1}, {-1, -1, 1}}, -1);
    }
};

TEST_F(LinkCommands, ThresholdTravelsFromStreamsToLinksToCatchments)
{
    struct Case {
        const char* name;
        std::optional<std::string> threshold; // on StreamGrid before the run
        std::string expected;
    };
    for (const Case& c : {Case{"a threshold of 500", "500", "500"},
                          Case{"a stream grid of another source", std::nullopt, ""}}) {
        SCOPED_TRACE(c.name);
        app().Document()->FocusMap()->ClearLayers();
        // Results of the previous case are deleted, so its grids and tags can't pass for new ones.
        for (const char* name : {"LinkGrid", "CatchmentGrid"})
            std::filesystem::remove(Folder() / "Layers" / (std::string(name) + ".tif"));
        AddGrid("FlowDirGrid", Directions());
        AddGrid("StreamGrid", Streams());
        Run("clsStreamSegmentation");
        ASSERT_EQ(Messages(), std::vector<std::string>{
                                  "Stream segmentation operation successfully completed!"});
        // The definition exists once the first request made it; now the value is set or cleared.
        SetTagValue("StreamGrid", "Threshold", c.threshold.value_or(""));
        // The first run was needed only to create the tag. Its LinkGrid is removed and the map
        // rebuilt, so that the second run starts from the tag set above.
        std::filesystem::remove(OutputGrid("LinkGrid").Path());
        app().Document()->FocusMap()->ClearLayers();
        AddGrid("FlowDirGrid", Directions());
        AddGrid("StreamGrid", Streams());
        Run("clsStreamSegmentation");
        Run("clsWatershedDelineation");
        // Two commands have run, but the list holds the message of the latest one alone.
        ASSERT_EQ(Messages(), std::vector<std::string>{
                                  "Catchment grid delineation operation successfully completed!"});
        // A missing tag and an empty one are treated alike, which is what the case without a
        // threshold expects.
        EXPECT_EQ(TagValue("LinkGrid", "Threshold").value_or(""), c.expected);
        EXPECT_EQ(TagValue("CatchmentGrid", "Threshold").value_or(""), c.expected);

        auto links = OutputGrid("LinkGrid").ReadAs<std::int32_t>();
        auto expected =
            platform::analysis::StreamLink(platform::analysis::GridRef(Streams()), Directions());
        // The expected grid was computed in memory and lacks the position of the written file; it
        // takes that over so that the comparison rests on the cells.
        expected.SetGeometry(links.Geometry());
        EXPECT_EQ(links, expected);
        // Every cell drains into a link here, so every cell has a catchment.
        const auto catchments = OutputGrid("CatchmentGrid").ReadAs<std::int32_t>();
        for (std::int64_t i = 0; i < catchments.CellCount(); ++i)
            EXPECT_FALSE(catchments.IsNoData(i));
    }
}

TEST_F(LinkCommands, InputWithoutMapLayerStopsTheWorker)
{
    // StreamGrid is left out on purpose. The worker's own error comes first, followed by the
    // general text of the command.
    AddGrid("FlowDirGrid", Directions());
    Run("clsStreamSegmentation");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "StreamSegmentationWk:20003:Problem with input layers,Operation "
                              "cancelled!",
                              "Error occurred while segmenting streams!"}));
    EXPECT_FALSE(MapLayer("LinkGrid"));
}

} // namespace
} // namespace tools::terrain
