// The library's shell in the host: its bars, the framework binding of its commands, their help
// topics and the dialogs' validation.
#include "exchange/ExchangeTestFixture.h"
#include "platform/host/CommandBar.h"
#include "platform/host/HelpService.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/MsgBox.h"

namespace exchange
{
namespace
{

using namespace testing_support;

class Shell : public ExchangeTest
{
};

// Flattens one level of a bar into captions, adding " |" where an item begins a group, so
// captions, order and separators are checked by one vector comparison. Submenus are not entered;
// callers pass each subMenu in again.
std::vector<std::string> Items(const platform::host::CommandBar& bar)
{
    std::vector<std::string> items;
    for (const auto& item : bar.Items())
        items.push_back(item.Caption() + (item.beginGroup ? " |" : ""));
    return items;
}

TEST_F(Shell, TheToolbarHoldsTheSelectionTheMenuAndTheUtilityMenu)
{
    const auto toolbar = app().BuildCommandBar("Shuttleway9.QvSWYToolBar");
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->Caption(), "Shuttleway Tools 9");
    // The utility menu belongs to a deliverable this host does not load.
    EXPECT_EQ(Items(*toolbar), (std::vector<std::string>{"Select GeoDataset", "Shuttleway",
                                                         "Missing: Toolgrove9.QvUtilityTools |"}));
    // Index 1 is the "Shuttleway" entry of the list just compared. Its submenu is dereferenced
    // below, so a null one has to end the test here.
    const auto& menu = toolbar->Items()[1].subMenu;
    ASSERT_TRUE(menu);
    EXPECT_EQ(Items(*menu),
              (std::vector<std::string>{"Batch Data Exchange |", "Step By Step Data Exchange |"}));
    EXPECT_EQ(Items(*menu->Items()[0].subMenu),
              (std::vector<std::string>{"Export GeoDataset |", "Import GeoDataset |"}));
    EXPECT_EQ(Items(*menu->Items()[1].subMenu),
              (std::vector<std::string>{"Export Feature Classes", "Import Feature Classes",
                                        "Update UniqueID Reference Table |", "Update UniqueID"}));
}

TEST_F(Shell, WithoutHelpTopicsTheCommandsFallBackToTheirDefaults)
{
    Bind();
    // The dialogs' Help shows the configuration's help file at the command's topic.
    struct Case {
        const char* command;
        const char* form;
        const char* topic;
    };
    const Case cases[] = {
        {"Shuttleway9.ExportFCR", "frmBrowseLocation", "Export FeatureClasses"},
        {"Shuttleway9.ImportFCR", "frmBrowseLocation", "Import FeatureClasses"},
        {"Shuttleway9.QvSWYDoExport", "frmBrowseLocation", "Export GeoDataset"},
        {"Shuttleway9.UniqueIDXRef", "frmBrowseForWorkspace", "Update UniqueID Reference Table"},
        {"Shuttleway9.UniqueIDUpdate", "frmBrowseForWorkspace", "Update UniqueID"},
    };
    // The topics of the five cases all differ, so a request left over from the previous case
    // cannot satisfy the comparison with the newest one.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.command);
        ui().ClearRecord();
        // The answers are queued before the command runs because the form is shown during
        // ExecuteCommand. Help comes first, while the dialog is still open; Cancel then ends the
        // command without an exchange.
        ui().WhenFormShows(test.form).Press("cmdHelp").Press("cmdCancel");
        app().ExecuteCommand(test.command);
        EXPECT_TRUE(Messages().empty());
        // Calling back() on an empty list is undefined, hence the fatal check.
        ASSERT_FALSE(app().Help().Requests().empty());
        EXPECT_EQ(app().Help().Requests().back().topic, test.topic);
    }
}

TEST_F(Shell, TheWorkspaceDialogsRefuseWhatIsNoGeodatabase)
{
    Bind();
    // Both locations start out empty, which is what the checks after a refusal compare with. The
    // function also has no TrnLayers, so a run whose dialog is accepted still fails later.
    SetFunction("FCExport", "<QvFunction TagName=\"FCExport\"><FromWorkspace/><ToWorkspace/>"
                            "</QvFunction>");
    SetFunction("UniqueIDXRef", "<QvFunction TagName=\"UniqueIDXRef\"><Workspace/></QvFunction>");
    const std::string source = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "source");
    MakeSource(source, ThreeCatchments());
    const std::string folder = (Folder() / "shapes").string();
    std::filesystem::create_directories(folder);
    const std::string missing = (Folder() / "nowhere").string();
    struct Case {
        std::string from, to, message;
    };
    // The source is judged before the target: the first three cases leave the target empty, yet
    // only the source is reported. The last three give a valid source so that the target check is
    // reached. The folder exists without being a geodatabase, while "nowhere" is never created.
    const Case cases[] = {
        {"", "", "The Source workspace is not set."},
        {folder, "", "Source workspace must be a geodatabase."},
        {missing, "", missing + " is not a correct source workspace."},
        {source, "", "The Target workspace is not set."},
        {source, folder, "Target workspace must be a geodatabase (local or Dembrel)."},
        {source, missing, "Target workspace " + missing + " is not a correct workspace."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        ui().ClearRecord();
        // A refused OK leaves the dialog open, so Cancel has to follow to let the command return.
        ui().WhenFormShows("frmBrowseLocation")
            .Type("txtSourceWks", test.from)
            .Type("txtTargetWks", test.to)
            .Press("cmdOK")
            .Press("cmdCancel");
        app().ExecuteCommand("Shuttleway9.ExportFCR");
        // Comparing the whole list also shows that cancelling after the refusal adds no second
        // message.
        EXPECT_EQ(Messages(), std::vector<std::string>{test.message});
        // A refused dialog writes nothing into the configuration.
        EXPECT_EQ(modConst::FunctionParam("FCExport", "FromWorkspace"), "");
        EXPECT_EQ(modConst::FunctionParam("UniqueIDXRef", "Workspace"), "");
    }
    // A new personal geodatabase target is made as the run's output, and both locations are
    // kept: the run fails, so the target it made is gone again.
    const std::string target = (Folder() / "made" / "target.gpkg").string();
    // Both paths pass validation here, so OK alone closes the dialog. The second call can reuse
    // the same target path because the first failed run left no file there.
    const auto exportChoosingBoth = [&] {
        ui().ClearRecord();
        ui().WhenFormShows("frmBrowseLocation")
            .Type("txtSourceWks", source)
            .Type("txtTargetWks", target)
            .Press("cmdOK");
        app().ExecuteCommand("Shuttleway9.ExportFCR");
    };
    exportChoosingBoth();
    EXPECT_EQ(Messages(), std::vector<std::string>{"GetIEParams: 5, The function FCExport has no "
                                                   "TrnLayers element."});
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(modConst::FunctionParam("FCExport", "ToWorkspace"), target);
    // The export's target, not its source, becomes the workspace of the identifier
    // cross-reference.
    EXPECT_EQ(modConst::FunctionParam("UniqueIDXRef", "Workspace"), target);

    // A function written without the locations is given those chosen in the dialog.
    SetFunction("FCExport", "<QvFunction TagName=\"FCExport\"/>");
    exportChoosingBoth();
    EXPECT_EQ(modConst::FunctionParam("FCExport", "FromWorkspace"), source);
    EXPECT_EQ(modConst::FunctionParam("FCExport", "ToWorkspace"), target);
}

// Switches the framework off through the base fixture's virtual hook, which needs a fixture of its
// own because the tests above run with it on.
class ShellWithoutFramework : public ExchangeTest
{
  protected:
    bool WithFramework() const override { return false; }
};

TEST_F(ShellWithoutFramework, TheCommandsSayTheFrameworkIsNotLoaded)
{
    app().BuildCommandBar("Shuttleway9.QvSWYToolBar");
    // Building the bar stays silent without the framework; the complaint comes only when a command
    // is executed.
    EXPECT_TRUE(Messages().empty());
    for (const char* command : {"ShuttlewayR", "ExportFCR", "ImportFCR"}) {
        SCOPED_TRACE(command);
        ui().ClearRecord();
        // Opened before the command so that the command's failure lands in it. Each pass gets a
        // fresh run, destroyed at the end of the loop body, so a Failed state cannot carry over to
        // the next command.
        platform::sys::OutputRun run;
        app().ExecuteCommand(std::string("Shuttleway9.") + command);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Corelane is not loaded."});
        EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed);
        EXPECT_EQ(run.Reason(), "Corelane is not loaded.");
    }
    ui().ClearRecord();
    app().ExecuteCommand("Shuttleway9.UniqueIDXRef");
    ASSERT_EQ(Messages().size(), 1u);
    // The expected text is exactly 29 characters long, so only the origin and the number are
    // compared and the wording after them is free to vary.
    EXPECT_EQ(Messages().front().substr(0, 29), "From UniqueIDXRef.onclick: 91");
}

} // namespace
} // namespace exchange
