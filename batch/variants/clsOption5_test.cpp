/*
 * Checks the batch command that starts with the fill, once through to the end and twice stopped.
 * The first test compares a full run with the single commands, then blocks the fill's output and
 * expects nothing to be left behind. The second switches the map to the layout while the dialog is
 * open and expects a refusal. The tests share state with the run through the map document, the
 * output folder and the scripted forms.
 */
#include "batch/variants/VariantsTestFixture.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

namespace batch::variants
{
namespace
{

namespace fs = std::filesystem;
using namespace testing_support;

// Adds nothing to VariantTest; it only gives these tests their suite name.
class Fill : public VariantTest
{
};

TEST_F(Fill, FillsTheRawDemKeepingTheSelectedSinksLogsInTheFirstGapAndAFailingFillKeepsNothing)
{
    // The selection is made before the single commands and stays for the batch run, so both fill
    // with the same sink left out.
    MapLayer("Sinks")->SetSelection({2}); // the sink in the south-east corner
    ui().WhenFormShows("frmFillSink")
        .Choose("cboInputs(0)", "RawDEM")
        .Choose("cboInputs(1)", "Sinks")
        .Press("cmdOK");
    Expect("clsFillSinks", "Fill sinks operation successfully completed!");
    RunCatchmentCommands(kThreshold, "");
    std::vector<std::string> grids = {"NerinDEM"};
    grids.insert(grids.end(), kCatchmentGrids.begin(), kCatchmentGrids.end());
    const auto singles = TakeOutputs(grids, kClasses);

    // Numbers 1 and 3 are taken, so the lowest free one is 2. The run must write Fill2.log and not
    // continue after the highest number with Fill4.log.
    for (const char* earlier : {"Fill1.log", "Fill3.log"})
        std::ofstream(Folder() / earlier) << "earlier";
    Answer("frmOption5", {"RawDEM", "Sinks"});
    RunBatch("clsOption5");
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    EXPECT_EQ(ui().MessageBoxes().back().title, "Fill Sinks and Catchment Processing");
    ExpectSameOutputs(singles);

    // The selected sink keeps the raw elevations bit for bit.
    const auto raw =
        platform::raster::RasterDataset::Open(Folder() / "input" / "RawDEM.tif").Read();
    const auto filled = platform::raster::RasterDataset::Open(singles.paths.at("NerinDEM")).Read();
    // Both grids are variants over their cell type, and the visitor is compiled for each pairing
    // of types. Cells are compared only where the types agree; a different type is itself a
    // failure, since "bit for bit" would then mean nothing.
    std::visit(
        [](const auto& r, const auto& f) {
            if constexpr (std::is_same_v<decltype(r), decltype(f)>) {
                // The selected sink covers four cells, rows 30 to 31 and columns 38 to 39.
                for (std::int64_t row = 30; row <= 31; ++row)
                    for (std::int64_t col = 38; col <= 39; ++col)
                        EXPECT_EQ(f(row, col), r(row, col)) << row << "," << col;
            } else {
                ADD_FAILURE() << "the filled DEM changed its cell type";
            }
        },
        raw, filled);

    // Its network has confluences: the adjoint catchments are checked too.
    engine::testing_support::ExpectResultsHangTogether(singles.paths.at("NerinDEM").parent_path(),
                                                       singles.workspace, true);

    EXPECT_EQ(engine::testing_support::WithoutClock(ReadText(Folder() / "Fill2.log")),
              Joined({LogHead("Fill Sinks and Catchment Processing"),
                      {Rule(), "FILL SINKS", "Raw DEM: RawDEM", "Sink Polygons: Sinks",
                       "Nerin DEM: NerinDEM", "Fill Limit: 10", "Fill All: True", ""},
                      LogCatchmentBlocks()}));

    // A fill that cannot store its grid ends the run with nothing of its own or later, no log.
    DeleteOutputs(singles);
    // The outputs of the first run are gone by now, so whatever is found later can only come from
    // the failing run.
    fs::create_directory(singles.paths.at("NerinDEM")); // a folder holds the name
    Answer("frmOption5", {"RawDEM", "Sinks"});
    RunBatch("clsOption5");
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "Error occurred while performing Batch Terrain "
                                 "Preprocessing!\nError occurred in Fill Sinks tool!");
    // The blocking folder is still there: the failed run did not remove what it had not made.
    EXPECT_TRUE(fs::is_directory(singles.paths.at("NerinDEM")));
    // NerinDEM is left out of the loop because the folder holds that path and exists() would be
    // true for it.
    for (const auto& [name, path] : singles.paths)
        if (name != "NerinDEM") {
            EXPECT_FALSE(fs::exists(path)) << name;
        }
    EXPECT_FALSE(fs::exists(singles.paths.at("NerinDEM").parent_path() / "ShadedRelief.tif"));
    EXPECT_FALSE(platform::gdb::Workspace::Open(singles.workspace)->Exists("Catchment"));
    // Logs 1 to 3 exist by now, so 4 is the number that a further log would get.
    EXPECT_FALSE(fs::exists(Folder() / "Fill4.log"));
}

TEST_F(Fill, ALayoutShownWhenTheDialogClosesStopsTheRunWithItsRefusalAndNoSuccess)
{
    // The script runs in order: the view changes after the input is chosen and before OK, so the
    // dialog opens in the map view and the run starts in the layout view.
    ui().WhenFormShows("frmOption5")
        .Choose("cboInputs(0)", "RawDEM")
        .Run("show the layout",
             [&](platform::ui::Form&) {
                 app().Document()->SetActiveView(platform::host::ViewKind::PageLayout);
             })
        .Press("cmdOK");
    RunBatch("clsOption5");
    // The map view is restored before the assertions, as a failing ASSERT would leave the test
    // with the layout still active.
    app().Document()->SetActiveView(platform::host::ViewKind::Map);
    // Comparing the whole list shows that no success message follows the refusal.
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Quellith will not run in Layout View. Please switch back "
                                       "to Map View and try again!"});
    EXPECT_EQ(ui().MessageBoxes().front().title, "Build Walls");
    EXPECT_FALSE(MapLayer("ShadedRelief"));
    EXPECT_FALSE(fs::exists(Folder() / "Fill1.log"));
}

} // namespace
} // namespace batch::variants
