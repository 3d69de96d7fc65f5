/*
 * Checks the toolbar and menu tables by what the host builds from them, and the help command by
 * what reaches the desktop opener, the host's viewer or the message boxes. The fixture supplies
 * the host and the record of its messages. Test and command meet in Quellith9Context, whose
 * configuration name decides which help file a click asks for. One test reads the definitions
 * without a host, and the last, compiled only with QV_PLOTVANE, runs the host executable.
 */
#include "platform/sys/DocumentOpener.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/clsMenuAttributeTools.h"
#include "tools/shell/clsToolBar.h"
#include "tools/shell/frmHelp.h"
#include "tools/shell/frmProgress.h"
#include "tools/shell/modConst.h"

#include <array>
#include <cstdio>
#include <filesystem>

namespace tools::shell
{
namespace
{

using testing_support::QuellithHostTest;

class ToolbarInHost : public QuellithHostTest
{
};

TEST_F(ToolbarInHost, TheHostBuildsTheToolbarWithItsMenusByProgId)
{
    const auto bar = app().FindCommandBar("Quellith Tools 9");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Caption(), "Quellith Tools 9");
    struct Case {
        std::string progId;
        std::string caption; // what the host shows: a menu's caption or "Missing: <ProgID>"
    };
    // Same order as the rows of clsToolBar, since the loop compares by index. The "Missing:"
    // captions are expected results: the host keeps a place for a ProgID it cannot resolve instead
    // of dropping it, so later positions do not shift.
    const std::vector<Case> cases = {
        {"Quellith9.clsMenuTerPreProcessing", "Terrain Preprocessing"},
        {"Dralith9.clsMenu", "Missing: Dralith9.clsMenu"},
        {"Quellith9.clsMenuWshProcessing", "Watershed Processing"},
        {"Quellith9.clsMenuAttributeTools", "Attribute Tools"},
        {"Quellith9.clsMenuNetworkTools", "Network Tools"},
        {"Toolgrove9.QvUtilityTools", "Missing: Toolgrove9.QvUtilityTools"},
        {"Quellith9.clsFlowPathTracing", "Flow Path Tracing"},
        {"Quellith9.clsPntDelineate", "Point Delineation"},
        {"Quellith9.clsBatchPointGeneration", "Batch Point Generation"},
        {"Quellith9.clsRelateTool", "Assign Related Identifier"},
        {"Quellith9.clsGlobalDelineation", "Missing: Quellith9.clsGlobalDelineation"},
        {"Quellith9.clsNextDownIDTrace", "Trace Features"},
        {"Quellith9.clsHelp", "Help"},
    };
    // Must stop the test on a mismatch, because the loop below indexes the bar's items by the
    // number of cases.
    ASSERT_EQ(bar->Items().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].progId);
        EXPECT_EQ(bar->Items()[i].progId, cases[i].progId);
        EXPECT_EQ(bar->Items()[i].Caption(), cases[i].caption);
        EXPECT_FALSE(bar->Items()[i].beginGroup);
    }

    // The flow-path submenu hangs off the watershed menu.
    const auto& watershed = bar->Items()[2];
    // The pointer and size checks are ASSERTs because the lines after them dereference the submenu
    // and index position 9.
    ASSERT_NE(watershed.subMenu, nullptr);
    ASSERT_EQ(watershed.subMenu->Items().size(), 10u);
    const auto& parameters = watershed.subMenu->Items()[9];
    EXPECT_TRUE(parameters.beginGroup);
    ASSERT_NE(parameters.subMenu, nullptr);
    EXPECT_EQ(parameters.subMenu->Caption(), "Longest Flow Path Parameters");
    EXPECT_EQ(parameters.subMenu->Items()[1].progId, "Quellith9.clsFlowPathParameters3D");

    // The attribute menu lists the items of two other deliverables, each starting a group.
    const auto& attributes = bar->Items()[3];
    ASSERT_NE(attributes.subMenu, nullptr);
    ASSERT_EQ(attributes.subMenu->Items().size(), 13u);
    for (std::size_t position : {std::size_t{10}, std::size_t{11}}) {
        SCOPED_TRACE(position);
        EXPECT_TRUE(attributes.subMenu->Items()[position].beginGroup);
        EXPECT_TRUE(attributes.subMenu->Items()[position].missing);
    }
    EXPECT_EQ(attributes.subMenu->Items()[10].progId, "Chronel9.TSMenu");
    EXPECT_EQ(attributes.subMenu->Items()[11].progId, "Basinkit9.WSHGetParams");
    // The entry after the two missing ones shows that the group flag belongs to each row and is
    // not carried on from the row before.
    EXPECT_FALSE(attributes.subMenu->Items()[12].beginGroup);
}

TEST(ToolbarDefinition, PositionsOutsideTheItemsLeaveTheDefinitionUntouched)
{
    // A plain TEST without the fixture: the definitions hold only constant tables and need no
    // running host.
    clsToolBar toolbar;
    EXPECT_EQ(toolbar.ItemCount(), 13);
    // With 13 items the valid positions are 0 to 12, so 13 is the first one past the end and -1
    // the first one before the start.
    for (std::int32_t position : {-1, 13, 14}) {
        SCOPED_TRACE(position);
        // All three fields get recognisable values, so a write to any of them shows up, even one
        // that only clears the item.
        platform::host::ItemDef item{"unchanged", 3, true};
        toolbar.GetItemInfo(position, item);
        EXPECT_EQ(item.ID, "unchanged");
        EXPECT_EQ(item.SubType, 3);
        EXPECT_TRUE(item.Group);
    }
    platform::host::ItemDef item;
    clsMenuAttributeTools menu;
    // Position 12 is the last valid one of the 13, the counterpart to the refused 13 above.
    menu.GetItemInfo(12, item);
    EXPECT_EQ(item.ID, "Quellith9.clsGlobalParameter");
    EXPECT_FALSE(item.Group);
}

TEST_F(ToolbarInHost, HelpOpensTheConfigurationsHelpDocumentWithoutATopic)
{
    const auto help = app().GetCommand("Quellith9.clsHelp");
    EXPECT_EQ(help->HelpContextID(), 93);
    EXPECT_EQ(help->Category(), "Quellith Tools 9");
    EXPECT_EQ(help->Name(), "QuellithHelp");
    // Before any command bound the library, help answers from the default configuration, which
    // names no help file: nothing opens.
    UnbindLibrary();
    // OnClick fills in the default name only when the context has none, then swallows the error of
    // a file that fails the checks, so the stored name and the empty list are the traces to look
    // for.
    app().ExecuteCommand("Quellith9.clsHelp");
    EXPECT_EQ(Quellith9Context::Instance().sConfigName, "DefaultConfig");
    EXPECT_TRUE(platform::sys::OpenedDocuments().empty());

    // The first click left "DefaultConfig" in the shared context; it is cleared so that the
    // binding does not start from that name.
    Quellith9Context::Instance().sConfigName.clear();
    ASSERT_TRUE(modConst::BindFramework(appPtr(), modConst::kConfigFileName));
    app().ExecuteCommand("Quellith9.clsHelp");
    const auto opened = platform::sys::OpenedDocuments();
    ASSERT_EQ(opened.size(), 1u);
    // CheckedHelpFile returns a canonical path, so this comparison relies on LibraryFolder being
    // canonical already and ending in a separator.
    EXPECT_EQ(opened[0].target, modConst::LibraryFolder() + "QuellithHelp.html");
    EXPECT_EQ(opened[0].topic, "");
    EXPECT_TRUE(ui().MessageBoxes().empty());
}

TEST_F(ToolbarInHost, HelpNeverOpensWhatIsNotAHelpDocument)
{
    BindLibrary();
    const std::string config = Quellith9Context::Instance().sConfigName;
    // A configuration (which a map document may carry) naming a program or a script.
    const std::filesystem::path script = Folder() / "help.sh";
    std::FILE* file = std::fopen(script.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("#!/bin/sh\ntouch pwned\n", file);
    std::fclose(file);
    // The script exists and may be run, so its refusal comes from its extension and not from a
    // missing file or permission.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The first three fail on the extension: "/bin/sh" and the relative path have none, and the
    // script has ".sh". "missing.html" passes the extension and folder checks and fails only
    // because no such file exists.
    for (const std::string& helpFile : {std::string("/bin/sh"), script.string(),
                                        std::string("../../bin/sh"), std::string("missing.html")}) {
        SCOPED_TRACE(helpFile);
        // OnClick asks the manager for the file name at each click, so every pass tests its own
        // value without binding the library again.
        ASSERT_TRUE(Manager()->SetProgramParam(config, "HelpFileName", helpFile));
        app().ExecuteCommand("Quellith9.clsHelp");
        EXPECT_TRUE(platform::sys::OpenedDocuments().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(Folder() / "pwned"));
}

TEST_F(ToolbarInHost, HelpRefusesThePageLayout)
{
    // OnClick fetches the document afresh and tests the view before it looks for the framework, so
    // this test needs no binding.
    app().Document()->SetActiveView(platform::host::ViewKind::PageLayout);
    app().ExecuteCommand("Quellith9.clsHelp");
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, "Quellith will not run in Layout View. Please switch "
                                           "back to Map View and try again!");
    // This message passes its own title; the "is not loaded" message leaves it out and gets
    // "Quellith Tools".
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Help");
    EXPECT_TRUE(platform::sys::OpenedDocuments().empty());
}

// Runs the host without the framework, so the look-up in OnClick yields no manager and the click
// ends in a message. Messages from the start are cleared, as the test compares the complete list.
class HelpWithoutFramework : public QuellithHostTest
{
  protected:
    bool WithFramework() const override { return false; }
    void SetUp() override
    {
        // Must come first: it starts the host whose messages are cleared next.
        QuellithHostTest::SetUp();
        // The host's start made the toolbar's commands; Assign NerinID said at its creation
        // that the framework is missing.
        ui().ClearRecord();
    }
};

TEST_F(HelpWithoutFramework, HelpSaysTheExtensionIsNotLoaded)
{
    app().ExecuteCommand("Quellith9.clsHelp");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Corelane9.QvProgWorkMgr is not loaded."});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Quellith Tools");
}

TEST_F(ToolbarInHost, AHostWithAHelpViewerShowsTheHelpThere)
{
    BindLibrary();
    std::vector<platform::host::HelpRequest> shown;
    // Setting a viewer is all it takes to turn OnClick away from the desktop opener; the empty
    // list of opened documents below confirms that only one of the two is used.
    app().Help().Viewer = [&](const platform::host::HelpRequest& request) {
        shown.push_back(request);
    };
    app().ExecuteCommand("Quellith9.clsHelp");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].file, modConst::LibraryFolder() + "QuellithHelp.html");
    EXPECT_EQ(shown[0].topic, "");
    EXPECT_TRUE(platform::sys::OpenedDocuments().empty());

    ASSERT_TRUE(Manager()->SetProgramParam(Quellith9Context::Instance().sConfigName, "HelpFileName",
                                           "/bin/sh"));
    app().ExecuteCommand("Quellith9.clsHelp");
    // The count stays at 1 because CheckedHelpFile throws on "/bin/sh" before the viewer is
    // called.
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ToolbarInHost, TheProgressWindowsCancelIsTheLibrarysCancelFlag)
{
    frmProgress progress;
    // Arranged before Show, since a modal form keeps control until it is dismissed and a later
    // press would come too late.
    ui().WhenFormShows("frmProgress").Press("cmdCancel");
    progress.Show(platform::ui::kModal);
    EXPECT_TRUE(Quellith9Context::Instance().bDialogCancelled);
    EXPECT_EQ(progress.Caption(), "Form1");
    EXPECT_TRUE(progress.cmdCancel.Cancel());

    frmHelp help;
    ui().WhenFormShows("frmHelp").Press("cmdOK");
    help.Show(platform::ui::kModal);
    // OK unloads the form and does not merely hide it; its caption can still be read from the
    // object.
    EXPECT_FALSE(help.IsLoaded());
    EXPECT_EQ(help.Caption(), "Help");
}

#ifdef QV_PLOTVANE
// The host executable, loading the plugin folder as a user starts it, lists the toolbar and
// its menus with their items by ProgID.
TEST(ToolbarInPlotvane, ListShowsTheToolbarAndItsMenus)
{
    // The quotes keep paths with spaces whole. Joining the error stream to the output means a
    // failed start explains itself in the text printed by the checks below.
    const std::string command = std::string("QV_HEADLESS=1 \"") + QV_PLOTVANE + "\" --plugins \"" +
                                modConst::LibraryFolder() + "\" list 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buffer{};
    // Reads until fread returns 0, so the host can finish writing before the pipe is closed.
    // Appending exactly n bytes keeps leftovers of an earlier block out of a short last one.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    ::pclose(pipe);
    // Looks only for the presence of each text, so the layout of the listing may change; order and
    // grouping are checked in the fixture's test.
    for (const char* expected :
         {"Quellith9.clsToolBar", "Quellith Tools 9", "Terrain Preprocessing",
          "Quellith9.clsMenuTerPreProcessing", "Dralith9.clsMenu", "Toolgrove9.QvUtilityTools",
          "Chronel9.TSMenu", "Basinkit9.WSHGetParams", "Quellith9.clsHelp"}) {
        SCOPED_TRACE(expected);
        EXPECT_NE(output.find(expected), std::string::npos) << output;
    }
}
#endif

} // namespace
} // namespace tools::shell
