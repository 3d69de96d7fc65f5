/*
 * Tests the command shell in a started host: toolbar and menu, the faces of the commands, the
 * reading of settings, the closing of an edit session, the terrain dialog and the behaviour
 * without the framework. The tests share the settings and forms of Dralith9Context, which the
 * fixtures reset. Answers to dialogs are queued on ui() before a command runs, because the dialog
 * opens and closes inside that call. Many cases are tables walked in a loop, and in the settings
 * test the rows build on the values left by the rows before them.
 */
#include "morphology/Dralith9Context.h"
#include "morphology/MiscUtil.h"
#include "morphology/MorphologyCommand.h"
#include "morphology/MorphologyTestFixture.h"
#include "morphology/frmLayerSetup.h"
#include "platform/host/CommandBar.h"
#include "platform/host/Editor.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

namespace morphology
{
namespace
{

// Adds nothing to MorphologyTest; it gives these tests a suite name of their own beside the suite
// without the framework.
class MorphologyShell : public testing_support::MorphologyTest
{
};

TEST_F(MorphologyShell, ToolbarShowsTheMenuWithTheCommandsInTwoGroups)
{
    const auto bar = app().FindCommandBar("Terrain Morphology");
    // An ASSERT ends the test here; with an EXPECT the next line would go through a null pointer.
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->Items().size(), 1u);
    const auto& menu = bar->Items()[0];
    EXPECT_EQ(menu.progId, "Dralith9.clsMenu");
    ASSERT_NE(menu.subMenu, nullptr);
    EXPECT_EQ(menu.subMenu->Caption(), "Terrain Morphology");
    struct Item {
        std::string progId;
        bool group;
    };
    // The second flag marks an item that begins a group. Only the drainage area has it, which
    // makes a group of one followed by a group of three.
    const std::vector<Item> items = {{"Dralith9.clsLayerSetup", false},
                                     {"Dralith9.clsDrainageArea", true},
                                     {"Dralith9.clsDrainageBoundary", false},
                                     {"Dralith9.clsDrainageConnectivity", false}};
    // Asserted before the loop, which indexes the menu by the length of the expected list.
    ASSERT_EQ(menu.subMenu->Items().size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].progId);
        EXPECT_EQ(menu.subMenu->Items()[i].progId, items[i].progId);
        EXPECT_EQ(menu.subMenu->Items()[i].beginGroup, items[i].group);
    }
}

TEST_F(MorphologyShell, CommandsShowTheirFacesAndTakeTheirCaptionAsHelpTopic)
{
    struct Face {
        std::string progId, name, caption, message, tooltip;
        int helpContext;
    };
    // In menu order, with help contexts running from 121 to 124. Layer set-up is the one command
    // whose message is shorter than its caption; the other three use one text for both.
    const std::vector<Face> faces = {
        {"Dralith9.clsLayerSetup", "LayerSetup", "Data Management Terrain Morphology",
         "Data Management", "Data management for terrain morphology tools", 121},
        {"Dralith9.clsDrainageArea", "DrainageAreaCharacterization",
         "Drainage Area Characterization", "Drainage Area Characterization",
         "Calculate elevation, area, and volume for selected drainage areas", 122},
        {"Dralith9.clsDrainageBoundary", "DrainageBoundaryCharacterization",
         "Drainage Boundary Characterization", "Drainage Boundary Characterization",
         "Calculate elevation, width, and area for drainage boundary", 123},
        {"Dralith9.clsDrainageConnectivity", "DrainageConnectivityCharacterization",
         "Drainage Connectivity Characterization", "Drainage Connectivity Characterization",
         "Determine connectivity between drainage areas", 124},
    };
    for (const Face& face : faces) {
        SCOPED_TRACE(face.progId);
        const auto command = app().GetCommand(face.progId);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->Name(), face.name);
        EXPECT_EQ(command->Caption(), face.caption);
        EXPECT_EQ(command->Category(), "Terrain Morphology");
        EXPECT_EQ(command->Message(), face.message);
        EXPECT_EQ(command->Tooltip(), face.tooltip);
        EXPECT_EQ(command->HelpContextID(), face.helpContext);
        EXPECT_EQ(command->HelpFile(), Dralith9Context::Instance().sHelpFile);
        EXPECT_TRUE(command->Enabled());
        EXPECT_FALSE(command->Checked());
        // HelpTopic is reached through MorphologyCommand, so the cast also checks that the command
        // derives from it.
        const auto shell = std::dynamic_pointer_cast<MorphologyCommand>(command);
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->HelpTopic(), face.caption);
    }
    // Only the end is compared, which leaves the folder of the help file open.
    EXPECT_TRUE(Dralith9Context::Instance().sHelpFile.ends_with("/QuellithHelp.html"));
}

// The settings as the configuration holds them: flags by one rule, numbers kept when they are
// none, the external-boundary flag true unless it says no.
TEST_F(MorphologyShell, SettingsReadFromTheConfiguration)
{
    // A reference to the live settings, so each read below shows through it without fetching them
    // again.
    auto& s = Dralith9Context::Instance().settings;
    struct FlagCase {
        std::string text;
        bool tin;
    };
    // Blanks around the text and its letter case do not matter, and "yes" counts as false just
    // like "0".
    for (const FlagCase& c : {FlagCase{" true ", true}, FlagCase{"TRUE", true}, FlagCase{"1", true},
                              FlagCase{"yes", false}, FlagCase{"0", false}}) {
        SCOPED_TRACE(c.text);
        MiscUtil::WriteSetting("DataMgtMorphology", "IsTerrainTIN", c.text);
        MiscUtil::ReadMorphologySettings("DrainageAreaCharacterization");
        EXPECT_EQ(s.IsTerrainTIN, c.tin);
    }
    struct CountCase {
        std::string text;
        std::int16_t count;
    };
    s.SliceCount = 3;
    // The order of the rows matters. 12.5 gives 12 and 13.5 gives 14, as halves go to the even
    // number; "twelve" is no number and 40000 exceeds the 32767 a 16-bit count can hold, so both
    // leave the 14 of the row before.
    for (const CountCase& c : {CountCase{"12", 12}, CountCase{"12.5", 12}, CountCase{"13.5", 14},
                               CountCase{"twelve", 14}, CountCase{"40000", 14}}) {
        SCOPED_TRACE(c.text);
        SetSetting("DrainageAreaCharacterization", "SliceCount", c.text);
        MiscUtil::ReadMorphologySettings("DrainageAreaCharacterization");
        EXPECT_EQ(s.SliceCount, c.count);
    }
    struct ExternalCase {
        std::string text;
        bool external;
    };
    // The rule is the reverse of the terrain flag's: "no" is not recognised as false and gives
    // true, while " 0" is recognised despite its blank. The last row shows the flag coming back on
    // after two false ones.
    for (const ExternalCase& c : {ExternalCase{"no", true}, ExternalCase{"False", false},
                                  ExternalCase{" 0", false}, ExternalCase{"True", true}}) {
        SCOPED_TRACE(c.text);
        SetSetting("DrainageBoundaryCharacterization", "CharactExtBnd", c.text);
        MiscUtil::ReadMorphologySettings("DrainageBoundaryCharacterization");
        EXPECT_EQ(s.CharactExtBnd, c.external);
    }
    // Another function name, the area's in lower case among them, reads the terrain alone.
    SetSetting("DrainageAreaCharacterization", "SliceCount", "7");
    // The configuration now holds a count of 7, so a count still at 14 below proves that the
    // lower-case name did not read it, while the terrain flag did change.
    MiscUtil::WriteSetting("DataMgtMorphology", "IsTerrainTIN", "1");
    MiscUtil::ReadMorphologySettings("drainageareacharacterization");
    EXPECT_TRUE(s.IsTerrainTIN);
    EXPECT_EQ(s.SliceCount, 14);
}

// An open edit session is closed first, saving or not as the user answers; then the command
// runs (here it refuses, having no drainage areas).
TEST_F(MorphologyShell, AClickClosesAnOpenEditSessionAsTheUserAnswers)
{
    for (const int answer : {platform::ui::kYes, platform::ui::kNo}) {
        SCOPED_TRACE(answer);
        // The layer starts empty, so the row count at the end shows nothing but the edit made in
        // this round.
        auto layer = AddFeatures("Basins", platform::geometry::GeometryType::Polygon, {});
        auto workspace = platform::gdb::Workspace::Open(layer->Source().workspace);
        const auto editor = platform::host::FindEditor(app());
        ASSERT_NE(editor, nullptr);
        editor->StartEditing(workspace);
        // The new feature is stored inside an operation of the open session, which leaves an
        // unsaved edit for the question about saving.
        editor->StartOperation();
        editor->EditWorkspace()->OpenFeatureClass("Basins")->CreateFeature()->Store();
        editor->StopOperation("added");
        // Both reactions are queued before the run. The question about saving comes first, then
        // the command's own form, which is cancelled so that no request is completed.
        ui().AnswerMessageBox(answer, "Do you want to save edits?");
        ui().WhenFormShows("frmElevAreaVol").Press("cmdCancel");
        RunMorphology("clsDrainageArea");
        EXPECT_EQ(editor->GetEditState(), platform::host::EditState::NotEditing);
        // Asserted because the next check takes the first message box by index.
        ASSERT_FALSE(ui().MessageBoxes().empty());
        EXPECT_EQ(ui().MessageBoxes()[0].title, "Drainage Area Characterization");
        // Read back through OGR rather than the editor, so the count tells what reached the file:
        // one row after Yes, none after No.
        EXPECT_EQ(ReadRows(layer->Source().workspace, "Basins").size(),
                  answer == platform::ui::kYes ? 1u : 0u);
    }
}

// The same host and library, started without the framework.
class MorphologyWithoutFramework : public testing_support::MorphologyTest
{
  protected:
    bool WithFramework() const override { return false; }
    // Calls the host fixture's set-up directly and so passes over MorphologyTest::SetUp, which
    // would create two of the commands ahead of the test. The inherited TearDown still resets the
    // context.
    void SetUp() override
    {
        Dralith9Context::Instance().Reset();
        QuellithHostTest::SetUp();
    }
};

// The data-management dialog shows the terrain the tools will use (a missing setting: the grid)
// and stores the choice on OK; Cancel stores nothing.
TEST_F(MorphologyShell, DataManagementChoosesTheTerrainModel)
{
    struct Case {
        std::string stored, choose, press;
        bool shownTin;
        std::string after;
    };
    // An empty setting shows the grid, and choosing TIN with OK stores "True". A stored "1" shows
    // the TIN, and choosing the grid stores "False". In the third case TIN is chosen but
    // cancelled, so "False" stays.
    for (const Case& c :
         {Case{"", "optTIN", "cmdOK", false, "True"}, Case{"1", "optGRID", "cmdOK", true, "False"},
          Case{"False", "optTIN", "cmdCancel", false, "False"}}) {
        SCOPED_TRACE(c.stored + c.choose + c.press);
        // Unloads the context's default instance of the form, so that the option chosen in one
        // round does not carry over into the next.
        Dralith9Context::Instance().forms.Default<frmLayerSetup>()->Unload();
        MiscUtil::WriteSetting("DataMgtMorphology", "IsTerrainTIN", c.stored);
        bool shownTin = false;
        // The steps run in this order: the option is read before Select changes it, so shownTin
        // holds what the dialog showed on opening.
        ui().WhenFormShows("frmLayerSetup")
            .Run("read the option",
                 [&](platform::ui::Form& form) {
                     shownTin = dynamic_cast<frmLayerSetup&>(form).optTIN.Value() != 0;
                 })
            .Select(c.choose)
            .Press(c.press);
        RunMorphology("clsLayerSetup");
        EXPECT_EQ(shownTin, c.shownTin);
        EXPECT_EQ(Setting("DataMgtMorphology", "IsTerrainTIN"),
                  c.after.empty() ? c.stored : c.after);
        // Reads the stored text back the way the tools do, so the check covers the text and the
        // flag made from it.
        MiscUtil::ReadMorphologySettings("DrainageAreaCharacterization");
        EXPECT_EQ(Dralith9Context::Instance().settings.IsTerrainTIN, c.after == "True");
    }
}

// Without the framework only the area command says so; the others show nothing of their own,
// and every one of them fails its run with the text the user was shown when the libraries
// started.
TEST_F(MorphologyWithoutFramework, OnlyTheAreaCommandSaysTheFrameworkIsMissing)
{
    for (const char* command :
         {"clsLayerSetup", "clsDrainageBoundary", "clsDrainageConnectivity"}) {
        SCOPED_TRACE(command);
        // Needed here because the command is executed directly; RunMorphology, used further down,
        // clears the record itself.
        ui().ClearRecord();
        // Has to exist before the command runs, as it takes up the outcome whose state and reason
        // are checked afterwards.
        platform::sys::OutputRun run;
        app().ExecuteCommand(std::string("Dralith9.") + command);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed);
        EXPECT_EQ(run.Reason(), "Corelane is not loaded, load the framework and try again!");
    }
    RunMorphology("clsDrainageArea");
    // Comparing the whole list also proves that the message is shown once and nothing else with
    // it.
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Corelane is not loaded, load the framework and try again!"});
    EXPECT_FALSE(Dralith9Context::Instance().bFrameworkBound);
}

} // namespace
} // namespace morphology
