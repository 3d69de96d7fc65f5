/*
 * Compares the batch command with the single commands it stands for. RunSingleCommands first
 * produces the expected outputs, then the batch run gets the same inputs and its outputs,
 * messages, log and flags are checked. The second test interrupts the chain in the middle and
 * checks what is kept, what is absent and that the shared state is restored.
 */
#include "batch/variants/VariantsTestFixture.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/sys/TemporaryFiles.h"

#include <gtest/gtest.h>

namespace batch::variants
{
namespace
{

namespace fs = std::filesystem;
using namespace testing_support;

class AgreeFill : public VariantTest
{
  protected:
    // The oracle: AGREE on the raw DEM, Fill Sinks on its result, then the single commands in
    // turn without walls.
    engine::testing_support::ChainOutputs RunSingleCommands()
    {
        // The script for a form is registered before the command that shows it, so each
        // WhenFormShows stands ahead of its Expect.
        ui().WhenFormShows("frmDEMAgree").Choose("cboInputs(1)", "AgreeStream").Press("cmdOK");
        Expect("clsDEMAgree", "DEM Reconditioning (AGREE) processing successfully completed!");
        ui().WhenFormShows("frmFillSink")
            .Choose("cboInputs(0)", "AgreeDEM")
            .Choose("cboInputs(1)", "Sinks")
            .Press("cmdOK");
        Expect("clsFillSinks", "Fill sinks operation successfully completed!");
        RunCatchmentCommands(kThreshold, "");
        // AgreeDEM and NerinDEM come from the two steps in front of the shared catchment chain;
        // kCatchmentGrids adds the grids of that chain.
        std::vector<std::string> grids = {"AgreeDEM", "NerinDEM"};
        grids.insert(grids.end(), kCatchmentGrids.begin(), kCatchmentGrids.end());
        return TakeOutputs(grids, kClasses);
    }
};

TEST_F(AgreeFill, GivesWhatTheSingleCommandsGiveWithoutWallsAndLogsItself)
{
    const auto singles = RunSingleCommands();
    // An outer wall left by an earlier run of another option counts for nothing here.
    engine::Stagerun9Context::Instance().batchParameters.OuterWallBuilt = true;
    Answer("frmOption4", {"RawDEM", "AgreeStream", "Sinks"});
    RunBatch("clsOption4");
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    EXPECT_EQ(ui().MessageBoxes().back().title, "DEM AGREE, Fill Sinks, and Catchment Processing");
    ExpectSameOutputs(singles);
    // The flag was set to true before the run, so false here proves that the run itself cleared it
    // through clearsOuterWall.
    EXPECT_FALSE(engine::Stagerun9Context::Instance().batchParameters.OuterWallBuilt);
    EXPECT_TRUE(DataOffTheEdge(OutputGrid("ShadedRelief")));

    EXPECT_EQ(engine::testing_support::WithoutClock(ReadText(Folder() / "AgreeFill1.log")),
              Joined({LogHead("AGREE DEM, Fill Sinks, and Catchment Processing"),
                      {Rule(), "DEM RECONDITIONING (AGREE)", "Raw DEM: RawDEM",
                       "AGREE Stream: AgreeStream", "AGREE DEM: AgreeDEM",
                       "Stream Buffer (no of cells): 5", "Smooth drop/raise (DEM Z-unit): 10",
                       "Sharp drop/raise (DEM Z-unit): 10", "", Rule(), "FILL SINKS",
                       "Sink Polygons: Sinks", "Nerin DEM: NerinDEM", "Fill Limit: 10",
                       "Fill All: True", ""},
                      LogCatchmentBlocks()}));
}

TEST_F(AgreeFill, EscInTheDrainageLinesKeepsTheOutputsOfTheStepsBeforeOnly)
{
    const auto singles = RunSingleCommands();
    bool escape = false;
    // The status text that announces the drainage lines arms the flag, which ties the Esc to that
    // step and not to a moment in time. A changed status text would leave the run uncancelled.
    app().GetStatusBar().OnMessage = [&](const std::string& text) {
        if (text == "Drainage Line Processing...")
            escape = true;
    };
    // The exchange reports Esc once: the first poll after the text gets true and resets the flag,
    // later polls get false.
    app().GetCancelTracker().EscapeSource = [&] { return std::exchange(escape, false); };
    Answer("frmOption4", {"RawDEM", "AgreeStream", "Sinks"});
    RunBatch("clsOption4");
    // Both hooks refer to the local flag, so they are removed before an ASSERT can leave the test
    // and end its lifetime.
    app().GetStatusBar().OnMessage = nullptr;
    app().GetCancelTracker().EscapeSource = nullptr;
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "Operation cancelled by the user!");

    // Steps 1 to 8: the seven grids and the catchments, as the single commands made them.
    auto kept = singles;
    // The classes from the cancelled step onwards are taken out of the expectation; what stays
    // must still equal the single commands' results.
    for (const auto& name : {"DrainageLine", "AdjointCatchment", "DrainagePoint"})
        kept.classes.erase(name);
    ExpectSameOutputs(kept);
    auto workspace = platform::gdb::Workspace::Open(singles.workspace);
    EXPECT_FALSE(workspace->Exists("DrainageLine"));
    EXPECT_FALSE(MapLayer("DrainageLine"));
    // The request itself makes the classes of the adjoint catchments and drainage points.
    for (const auto& name : {"AdjointCatchment", "DrainagePoint"})
        EXPECT_EQ(workspace->OpenFeatureClass(name)->RowCount(), 0) << name;
    // The relief's path is built from the folder of a grid that the single commands wrote, because
    // the relief would land beside it.
    EXPECT_FALSE(fs::exists(singles.paths.at("FlowDirGrid").parent_path() / "ShadedRelief.tif"));
    EXPECT_FALSE(fs::exists(Folder() / "AgreeFill1.log"));
    // A cancelled run must also leave no analysis default on the stack and no temporary file
    // registered, or the next run would inherit them.
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
    EXPECT_TRUE(platform::sys::RegisteredTemporaries().empty());
}

} // namespace
} // namespace batch::variants
