/*
 * Compares a batch run of walls and fill with the same tools run one by one on the same layers.
 * The single commands run first and their outputs are taken as the reference; the batch then has
 * to reproduce them, along with the expected status texts, relief mask and log. A second batch
 * without walls follows in the same host, to show that the outer-wall state does not carry over.
 */
#include "batch/variants/VariantsTestFixture.h"

#include <gtest/gtest.h>

namespace batch::variants
{
namespace
{

namespace fs = std::filesystem;
using namespace testing_support;

class WallFill : public VariantTest
{
};

TEST_F(WallFill, WallsTheRawDemAsBuildWallsDoesMasksItsReliefByItsOuterWallAndLogsItself)
{
    // The oracle: Build Walls on the raw DEM, then the single commands in turn.
    ui().WhenFormShows("frmBuildWalls")
        .Choose("cboInputs(0)", "RawDEM")
        .Choose("cboInputs(1)", "OuterWall")
        .Choose("cboInputs(2)", "InnerWall")
        .Choose("cboInputs(3)", "Breach")
        .Press("cmdOK");
    Expect("clsBuildWalls", "Build Walls operation successfully completed!");
    ui().WhenFormShows("frmFillSink")
        .Choose("cboInputs(0)", "WalledDEM")
        .Choose("cboInputs(1)", "Sinks")
        .Press("cmdOK");
    Expect("clsFillSinks", "Fill sinks operation successfully completed!");
    RunCatchmentCommands(kThreshold, "OuterWall");
    std::vector<std::string> grids = {"WalledDEM", "NerinDEM"};
    grids.insert(grids.end(), kCatchmentGrids.begin(), kCatchmentGrids.end());
    // Taken before the batch runs, because the batch writes its outputs under the same default
    // names.
    const auto singles = TakeOutputs(grids, kClasses);

    // Nine logs before: the next is the tenth.
    for (int n = 1; n <= 9; ++n)
        std::ofstream(Folder() / ("WallFill" + std::to_string(n) + ".log")) << "earlier";
    std::vector<std::string> statuses;
    app().GetStatusBar().OnMessage = [&](const std::string& text) { statuses.push_back(text); };
    Answer("frmOption2", {"RawDEM", "OuterWall", "InnerWall", "Breach", "Sinks"});
    RunBatch("clsOption2");
    // The handler holds a reference to the local vector, so it is removed before the second batch,
    // whose texts would otherwise be added to it.
    app().GetStatusBar().OnMessage = nullptr;
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    EXPECT_EQ(ui().MessageBoxes().back().title, "Build Wall, Fill Sinks, and Catchment Processing");
    ExpectSameOutputs(singles);
    // The walls and the fill post no texts of their own stages.
    const std::vector<std::string> first(statuses.begin(), statuses.begin() + 3);
    EXPECT_EQ(first,
              (std::vector<std::string>{"Build Walls...", "Fill Sinks...", "Flow Direction..."}));
    EXPECT_TRUE(engine::Stagerun9Context::Instance().batchParameters.OuterWallBuilt);

    // The relief has data exactly where the flow directions have.
    const auto relief = OutputGrid("ShadedRelief");
    const auto flow = platform::raster::RasterDataset::Open(singles.paths.at("FlowDirGrid"));
    EXPECT_EQ(DataCells(relief), DataCells(flow));
    // Equal masks alone would also pass if neither grid were masked; this shows that some cell
    // inside the edge really lacks data.
    EXPECT_FALSE(DataOffTheEdge(relief));

    // With logs 1 to 9 present the new one must be 10. The two-digit case matters because, sorted
    // as text, WallFill10 comes before WallFill9.
    const std::string log = ReadText(Folder() / "WallFill10.log");
    // "Nerin DEM:NerinDEM" has no blank after the colon because the label that the option passes
    // to FillLogLines has none.
    EXPECT_EQ(engine::testing_support::WithoutClock(log),
              Joined({LogHead("Build Wall, Fill Sinks, and Catchment Processing"),
                      {Rule(), "BUILD WALLS", "Raw DEM: RawDEM", "Outer Wall Polygon: OuterWall",
                       "Wall Feature: InnerWall", "Breach Line: Breach", "Walled DEM: WalledDEM",
                       "Wall Height: 10000", "Wall Buffer: 0", "Breach Line Buffer: 0", "", Rule(),
                       "FILL SINKS", "Sink Polygons: Sinks", "Nerin DEM:NerinDEM", "Fill Limit: 10",
                       "Fill All: True", ""},
                      LogCatchmentBlocks()}));

    // A run of Fill right after, in the same host, has a relief of the whole DEM.
    DeleteOutputs(singles);
    Answer("frmOption5", {"RawDEM", "Sinks"});
    RunBatch("clsOption5");
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    // The first run left this flag true, so false here shows that the second run reset it and did
    // not just find it unset.
    EXPECT_FALSE(engine::Stagerun9Context::Instance().batchParameters.OuterWallBuilt);
    EXPECT_TRUE(DataOffTheEdge(OutputGrid("ShadedRelief")));
}

} // namespace
} // namespace batch::variants
