// The regression toolbar and menu as the host builds them, and the frame every regression
// command shares: its constant answers, its creation and the first steps of its click.
#include "basin/regression/QRFMenu.h"
#include "basin/regression/QRFToolBar.h"
#include "basin/regression/QrfCommand.h"
#include "basin/regression/RegressionCommandsTestData.h"
#include "platform/host/CommandBar.h"
#include "platform/host/ComponentCategories.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

namespace basin::regression
{
namespace
{

using testing_support::RegressionTest;

/// A regression command whose own work notes that it ran and reads its help topic.
class Probe final : public QrfCommand
{
  public:
    explicit Probe(QrfCommandKind kind) : QrfCommand(kind) {}
    // Stays 0 when one of the first steps ends the click, which is how the tests tell a stopped
    // click from a completed one.
    int runs = 0;
    std::string helpTopic;

  protected:
    void Run() override
    {
        ++runs;
        // Has to be called from inside Run(), since ReadHelpTopic uses the manager that the click
        // has just looked up.
        helpTopic = ReadHelpTopic();
    }
};

// The expected texts are written out again here instead of being taken from TextsOf, so that a
// changed or swapped row in the table makes a test fail.
struct Row {
    QrfCommandKind kind;
    const char* caption;
    const char* message;
    const char* name;
    const char* tooltip;
    const char* errorSource;
    const char* savedTitle; ///< nullptr: no saved-document check
};

// Four rows carry a saved-document title and two, Interactive and Batch, have nullptr; the
// unsaved-document test branches on this.
const std::vector<Row> kRows = {
    {QrfCommandKind::LayersMgr, "QRF Layer Management", "QRF Layer Management", "QRFLayerMgr",
     "QRF Layer Management", "QrfLayerMgr", "QRF Layer Management"},
    {QrfCommandKind::WatershedRemove, "Remove User Selected Watershed",
     "Remove user selected watersheds and their related features.", "QRFWatershedRemove",
     "QRF Remove Selected Watersheds.", "QRFWatershedRemove", "Remove user defined watersheds."},
    {QrfCommandKind::GetParameters, "QRF Ostrel", "QRF Ostrel", "QRFGetParameters", "QRF Ostrel",
     "QrfGetParameters", "Compute Local Parameters"},
    {QrfCommandKind::Interactive, "Calculate Regression", "QRF Interactive", "QRFInteractive",
     "QRF Interactive", "QrfInteractive", nullptr},
    {QrfCommandKind::LPGageExtr, "LP Gage Extrapolation",
     "QRF longest flow path gage extrapolation.", "QRFLPGageExtr",
     "QRF longest flow path gage extrapolation.", "QRFLPGageExtr", "QRF LP Gage Extrapolation."},
    {QrfCommandKind::Batch, "Batch Regression Computation", "QRF Batch", "QRFBatch", "QRF Batch",
     "QRFBatch", nullptr},
};

const char* const kNotLoaded = "Corelane is not loaded.";
const char* const kSaveFirst = "Please save the Plotvane document before continuing.";

class RegressionFrame : public RegressionTest
{
  protected:
    void ConfigureHelpTopics()
    {
        // Two functions with different topics let a test tell which one was read; any other
        // function name has no topic and leads to the caption.
        Configure("<QvFunction TagName=\"QRFParam\" Name=\"QRFParam\"><HelpTopic>Regression "
                  "help</HelpTopic></QvFunction>\n"
                  "<QvFunction TagName=\"OtherParam\" Name=\"OtherParam\"><HelpTopic>Other "
                  "help</HelpTopic></QvFunction>\n");
    }
    std::shared_ptr<Probe> Created(QrfCommandKind kind)
    {
        // The application of the fixture is the hook, so a test calls this after Open().
        auto probe = std::make_shared<Probe>(kind);
        probe->OnCreate(app);
        return probe;
    }
};

TEST_F(RegressionFrame, TheHostBuildsTheToolbarWithTheMenuOfNineItemsInSixGroups)
{
    // The configuration is written before Open(), the order that the tests with help topics keep.
    ConfigureHelpTopics();
    ASSERT_NO_FATAL_FAILURE(Open());
    const auto bar = app->FindCommandBar("QRF Regressions");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Caption(), "QRF Regressions 9");
    ASSERT_EQ(bar->Items().size(), 1u);
    const auto& menuItem = bar->Items()[0];
    EXPECT_EQ(menuItem.progId, "Basinkit9.QRFMenu");
    EXPECT_FALSE(menuItem.beginGroup);
    ASSERT_NE(menuItem.subMenu, nullptr);
    EXPECT_EQ(menuItem.subMenu->Caption(), "QRFMenu");

    // A null caption marks an item whose texts are not in the frame's table; only its position, id
    // and group flag are compared.
    struct Item {
        const char* progId;
        bool group;
        const char* caption; ///< of the commands whose texts the frame holds
    };
    const std::vector<Item> items = {
        {"Basinkit9.QRFLayersMgr", false, "QRF Layer Management"},
        {"Basinkit9.QRFWatershedRemove", true, "Remove User Selected Watershed"},
        {"Basinkit9.QRFGetParameters", true, "QRF Ostrel"},
        {"Basinkit9.QRFInteractive", false, "Calculate Regression"},
        {"Basinkit9.QRFLPGageExtr", true, "LP Gage Extrapolation"},
        {"Basinkit9.QRFGageSelect", true, nullptr},
        {"Basinkit9.QRFBasinCompare", false, nullptr},
        {"Basinkit9.QRFBatch", true, "Batch Regression Computation"},
        {"Basinkit9.QRFSlopeReCalc", false, nullptr},
    };
    const auto& built = menuItem.subMenu->Items();
    // Fatal on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(built.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].progId);
        EXPECT_EQ(built[i].progId, items[i].progId);
        // A true flag starts a new group. Five of the nine items have one, and the first item
        // opens a group without it, which gives the six groups.
        EXPECT_EQ(built[i].beginGroup, items[i].group);
        // A command another group of the library registers may not be there yet.
        if (items[i].caption && built[i].command) {
            EXPECT_EQ(built[i].command->Caption(), items[i].caption);
        }
    }
    // These four must have a command object, whereas the loop above accepts an item that has none.
    for (const char* mine : {"Basinkit9.QRFLayersMgr", "Basinkit9.QRFWatershedRemove",
                             "Basinkit9.QRFGetParameters", "Basinkit9.QRFLPGageExtr"})
        EXPECT_NE(bar->Find(mine)->command, nullptr) << mine;

    // Positions outside the items leave the definition as it was.
    for (const int pos : {-1, 9}) {
        // The three values differ from what a default item would hold, so any write by GetItemInfo
        // shows up.
        platform::host::ItemDef untouched{"as before", 3, true};
        QRFMenu().GetItemInfo(pos, untouched);
        // The menu's items take positions 0 to 8 and the toolbar's single item position 0. The
        // first position past the end is therefore 9 for the menu and 1 for the toolbar, while -1
        // serves both.
        QRFToolBar().GetItemInfo(pos == 9 ? 1 : pos, untouched);
        EXPECT_EQ(untouched.ID, "as before");
        EXPECT_EQ(untouched.SubType, 3);
        EXPECT_TRUE(untouched.Group);
    }
}

TEST_F(RegressionFrame, EveryCommandAnswersItsTextsAndTheConstantsBeforeAnyBinding)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        // Neither OnCreate nor OnClick is called on this command, so the answers can come only
        // from the texts table and the constants.
        Probe command(row.kind);
        EXPECT_EQ(command.Caption(), row.caption);
        EXPECT_EQ(command.Message(), row.message);
        EXPECT_EQ(command.Name(), row.name);
        EXPECT_EQ(command.Tooltip(), row.tooltip);
        EXPECT_EQ(command.Category(), "Basinkit");
        EXPECT_EQ(command.Bitmap(), 0);
        EXPECT_FALSE(command.Checked());
        EXPECT_TRUE(command.Enabled());
        EXPECT_EQ(command.HelpContextID(), 0);
        EXPECT_EQ(command.HelpFile(), "");
        EXPECT_EQ(command.K_FUNCTIONNAME, "QRFParam");
    }
}

TEST_F(RegressionFrame, AHookThatIsNoApplicationShowsTheCommandsErrorSource)
{
    // A valid object of another type: the cast in OnCreate fails although the hook is not null.
    const auto notAnApplication = std::make_shared<framework::QvProgWorkMgr>();
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        // The answer is queued with the full expected text before the box appears. The 8 is the
        // number of the type mismatch error, and the source comes from the row.
        ui().AnswerMessageBox(platform::ui::kOk,
                              std::string("From: ") + row.errorSource +
                                  "\r\n8, Type mismatch: the hook is not the host application.");
        Probe command(row.kind);
        command.OnCreate(notAnApplication);
        // Without an application the click has nothing to bind with: it ends quietly.
        command.OnClick();
        EXPECT_EQ(command.runs, 0);
    }
    // Zero pending answers means that each queued box was really shown, one for each row.
    EXPECT_EQ(ui().PendingAnswers(), 0u);
}

TEST_F(RegressionFrame, AMissingFrameworkIsReportedOnceAndTheBindingIsTriedAgain)
{
    // A host whose registry knows no framework extension.
    platform::com::ComponentRegistry registry;
    // Registry and categories are local and empty, so this host shares nothing with the fixture's
    // application.
    platform::host::ComponentCategories categories;
    auto bare = platform::host::Application::Create(registry, categories);
    bare->Start();
    Configure("");
    auto batch = std::make_shared<Probe>(QrfCommandKind::Batch);
    batch->OnCreate(bare);
    // Each click fails its run with what it said, so that a command line exits non-zero.
    const auto expectFailedRun = [&](const platform::sys::OutputRun& run) {
        EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed);
        EXPECT_EQ(run.Reason(), kNotLoaded);
    };
    // The second pass proves that the first failure left no mark: the binding is attempted again
    // and reports again.
    for (int click = 0; click < 2; ++click) {
        ui().ClearRecord();
        ui().AnswerMessageBox(platform::ui::kOk, kNotLoaded);
        // The run object is created before the click so that it can take up the failure which the
        // click reports.
        platform::sys::OutputRun run;
        batch->OnClick();
        // Exactly one box shows that the click ended at the failed binding; had it gone on,
        // LookUpFramework would have shown the same text a second time.
        EXPECT_EQ(ui().MessageBoxes().size(), 1u);
        EXPECT_FALSE(params::Basinkit9Context::Instance().bFrameworkBound);
        expectFailedRun(run);
    }
    // Bound by an earlier host, the look-up at the click says it.
    params::Basinkit9Context::Instance().bFrameworkBound = true;
    // With the flag set by hand, BindFrameworkOnce returns at once, so the message now has to come
    // from LookUpFramework.
    ui().ClearRecord();
    ui().AnswerMessageBox(platform::ui::kOk, kNotLoaded);
    platform::sys::OutputRun run;
    batch->OnClick();
    EXPECT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(batch->runs, 0);
    expectFailedRun(run);
    bare->Shutdown();
}

TEST_F(RegressionFrame, AConfigurationThatDoesNotLoadEndsTheClickWithoutAMessageAsAFailure)
{
    // No "QuellithTools.xml" in the library's folder.
    std::filesystem::create_directories(Folder() / "lib");
    // Points the library at the new, empty folder, so the configuration file is looked for where
    // there is none.
    params::Basinkit9Context::Instance().sDllPath = (Folder() / "lib").string() + "/";
    ASSERT_NO_FATAL_FAILURE(Open());
    auto batch = Created(QrfCommandKind::Batch);
    // Drops the boxes recorded while the host opened, so the empty list expected below speaks of
    // the click alone.
    ui().ClearRecord();
    platform::sys::OutputRun run;
    batch->OnClick();
    EXPECT_TRUE(ui().MessageBoxes().empty());
    EXPECT_EQ(batch->runs, 0);
    EXPECT_FALSE(params::Basinkit9Context::Instance().bFrameworkBound);
    // Although no box appears, the outcome is still a failure and not a quiet success.
    EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed);
}

TEST_F(RegressionFrame, AnUnsavedDocumentStopsTheCommandsThatCheckItWithTheirTitle)
{
    ConfigureHelpTopics();
    ASSERT_NO_FATAL_FAILURE(Open({}, false));
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        // A new probe for every row starts its count at 0, so the expected 0 or 1 belongs to this
        // click.
        auto command = Created(row.kind);
        ui().ClearRecord();
        // An answer is queued only where a box is due. The check for pending answers after the
        // click then proves that the box came.
        if (row.savedTitle)
            ui().AnswerMessageBox(platform::ui::kOk, kSaveFirst);
        command->OnClick();
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        if (row.savedTitle) {
            ASSERT_EQ(ui().MessageBoxes().size(), 1u);
            EXPECT_EQ(ui().MessageBoxes()[0].title, row.savedTitle);
            EXPECT_EQ(command->runs, 0);
        } else {
            EXPECT_TRUE(ui().MessageBoxes().empty());
            EXPECT_EQ(command->runs, 1);
        }
    }
    // Binding comes before the saved-document check, so it holds even though four of the six
    // clicks were stopped.
    EXPECT_TRUE(params::Basinkit9Context::Instance().bFrameworkBound);

    // Once saved, every command reaches its own work.
    app->SaveDocument(Folder() / "regression.qmd");
    // No answers are queued this time: a saved document must bring up no box at all.
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        auto command = Created(row.kind);
        command->OnClick();
        EXPECT_EQ(command->runs, 1);
    }
}

TEST_F(RegressionFrame, TheHelpTopicIsReadUnderTheFunctionTheCommandNames)
{
    ConfigureHelpTopics();
    ASSERT_NO_FATAL_FAILURE(Open());
    auto command = Created(QrfCommandKind::GetParameters);
    command->OnClick();
    EXPECT_EQ(command->helpTopic, "Regression help");
    // Changed on the same object between two clicks, which shows that the name is read at each
    // click and not kept from the first.
    command->K_FUNCTIONNAME = "OtherParam";
    command->OnClick();
    EXPECT_EQ(command->helpTopic, "Other help");
    // A function that gives none: the caption.
    command->K_FUNCTIONNAME = "NoSuchFunction";
    command->OnClick();
    EXPECT_EQ(command->helpTopic, "QRF Ostrel");
    // One run for each of the three clicks; a missing topic does not stop the command.
    EXPECT_EQ(command->runs, 3);
}

} // namespace
} // namespace basin::regression
