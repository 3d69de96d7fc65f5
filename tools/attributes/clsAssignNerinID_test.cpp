/*
 * Drives the command from the click to the stored identifiers. A test adds lines to a workspace,
 * queues the answers the dialog will get, runs the command by name, and then compares the messages
 * and the identifiers read back from the store. The answers must be queued before Run, because the
 * modal dialog opens and closes inside it. Several tests also check that the identifier manager is
 * no longer disabled afterwards, whichever way the run ended.
 */
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/host/Editor.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlDocument.h"
#include "tools/attributes/AttributeTestFixture.h"
#include "tools/shell/Quellith9Context.h"

#include <gtest/gtest.h>
#include <set>

namespace tools::attributes
{
namespace
{

using testing_support::AttributeCommandTest;
using testing_support::Cell;
using testing_support::LineSpec;
namespace gdb = platform::gdb;

// Lines side by side, each without a value.
std::vector<LineSpec> Lines(int count)
{
    std::vector<LineSpec> lines;
    // Line i runs from (i, 0) to (i + 1, 0), so each has a length of 1.
    for (int i = 0; i < count; ++i)
        lines.push_back({{{{i * 1.0, 0}, {i + 1.0, 0}}}});
    return lines;
}

// The identifiers of a class in object-id order, read through a workspace opened afresh.
std::vector<Cell> Identifiers(const std::string& workspace, const std::string& name,
                              const std::string& field = "NerinID")
{
    std::vector<Cell> ids;
    auto featureClass = gdb::Workspace::Open(workspace)->OpenFeatureClass(name);
    const int index = featureClass->FindField(field);
    gdb::QueryFilter byOid;
    // Without this order the position in the result would not tell which row an identifier belongs
    // to, and the tests compare by position.
    byOid.orderByField = featureClass->OIDFieldName();
    auto cursor = featureClass->Search(&byOid);
    // A Null becomes an empty Cell, which keeps its place in the list, so numbered and unnumbered
    // rows can be told apart.
    while (const auto row = cursor->NextRow())
        ids.push_back(row->Value(index).IsNull() ? Cell{} : Cell{row->Value(index).ToLong()});
    return ids;
}

// Gives each test a workspace of its own and short ways to script the dialog and to reach the
// identifier manager.
class AssignNerinId : public AttributeCommandTest
{
  protected:
    void SetUp() override
    {
        // The base class goes first, since Geopackage and the application come from it.
        AttributeCommandTest::SetUp();
        workspace = Geopackage();
    }

    /// The dialog's answer: the layers ticked, the options chosen, OK.
    platform::ui::FormScript& Answer(const std::vector<std::string>& layers,
                                     const std::vector<std::string>& options = {})
    {
        // The steps run in the order they are queued: options, then layers, then OK. With no
        // options given, the dialog's defaults hold.
        auto& script = ui().WhenFormShows("frmAssignNerinID");
        for (const auto& option : options)
            script.Select(option);
        for (const auto& layer : layers)
            script.CheckEntry("lboLayers", layer);
        return script.Press("cmdOK");
    }

    std::shared_ptr<platform::outside::UniqueIdMgr> IdManager()
    {
        return platform::outside::FindUniqueIdMgr(app());
    }

    // Held for the length of a test, unless the test lets go of it early to delete the data behind
    // it.
    std::shared_ptr<gdb::Workspace> workspace;
};

TEST_F(AssignNerinId, EachLayerGetsOneAscendingBlockAndTheRunsNeverShareAnIdentifier)
{
    // Streams has two identifiers already; Basins has no identifier field yet. The map lists
    // Basins first (layers are added on top), so it is numbered first.
    auto streams = Lines(4);
    streams[1].values["NerinID"] = 900;
    streams[3].values["NerinID"] = 901;
    AddLines(workspace, "Streams", {"NerinID"}, streams);
    AddLines(workspace, "Basins", {"Other"}, Lines(3));
    bool disabledMeanwhile = false;
    // The manager is read from within the dialog, because the command switches it back on before
    // Run returns and a later look could not show that it was ever off.
    ui().WhenFormShows("frmAssignNerinID")
        .Run("read the manager",
             [&](platform::ui::Form&) { disabledMeanwhile = IdManager()->Disabled(); })
        .CheckEntry("lboLayers", "Streams")
        .CheckEntry("lboLayers", "Basins")
        .Press("cmdOK");
    Run("clsAssignNerinID");
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_FALSE(IdManager()->Disabled());
    const auto basins = Identifiers(workspace->PathName(), "Basins");
    const auto first = Identifiers(workspace->PathName(), "Streams");
    ASSERT_TRUE(basins[0]);
    // The first number is the manager's choice, so it is read from the data and all other
    // expectations are counted from it.
    const std::int64_t b = *basins[0];
    EXPECT_EQ(basins, (std::vector<Cell>{b, b + 1, b + 2}));
    // Only the Null rows take numbers: Basins used b to b + 2, so rows 1 and 3 of Streams get b +
    // 3 and b + 4, while 900 and 901 stay where they were.
    EXPECT_EQ(first, (std::vector<Cell>{b + 3, 900, b + 4, 901}));
    // One message covers both layers, so its range runs from the first number of Basins to the
    // last of Streams.
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "NerinIDs were successfully assigned to the selected\r\n layers. The "
                              "NerinIDs ranged from " +
                              std::to_string(b) + " to " + std::to_string(b + 4) + "."});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Assign NerinID");
    // The field the run added: a long integer.
    const auto reopened = gdb::Workspace::Open(workspace->PathName())->OpenFeatureClass("Basins");
    const int added = reopened->FindField("NerinID");
    // A missing field gives a negative index, which must not reach the lookup below.
    ASSERT_GE(added, 0);
    EXPECT_EQ(reopened->GetFields()[added].type, gdb::FieldType::Integer);
    // The identifier tables it made in the workspace.
    const auto fresh = gdb::Workspace::Open(workspace->PathName());
    EXPECT_TRUE(fresh->Exists("NERINIDTABLE") && fresh->Exists("LAYERKEYTABLE"));

    // Overwriting, the next run renumbers every feature beyond the first run's identifiers.
    Answer({"Streams"}, {"optOverwriteYes"});
    Run("clsAssignNerinID");
    const auto again = Identifiers(workspace->PathName(), "Streams");
    // The first run ended at b + 4, so the four rows get b + 5 to b + 8. The 900 and 901 that were
    // kept before are replaced too.
    EXPECT_EQ(again, (std::vector<Cell>{b + 5, b + 6, b + 7, b + 8}));

    // Without Null identifiers nothing is numbered, and the report says so.
    Answer({"Streams", "Basins"});
    // No overwrite option is chosen this time, and both layers are full from the runs before.
    Run("clsAssignNerinID");
    EXPECT_EQ(Messages(), std::vector<std::string>{"There were no features with Null NerinID, "
                                                   "NerinIDs were not assigned to the selected "
                                                   "layers."});
    EXPECT_EQ(Identifiers(workspace->PathName(), "Streams"), again);
}

TEST_F(AssignNerinId, TheListsShowTheMapsTheWorkspacesInOrderOfUseAndTheirLayers)
{
    // Roads goes in first and so ends up at the bottom of the map, which puts its workspace second
    // in the list.
    const auto other = Geopackage("other.gpkg");
    AddLines(other, "Roads", {"NerinID"}, Lines(1));
    AddLines(workspace, "Streams", {"NerinID"}, Lines(1));
    AddLines(workspace, "Rivers", {"NerinID"}, Lines(1));
    app().Document()->AddMap("Second");
    // Filled by the steps inside the dialog and checked after Run, since the form's controls are
    // only at hand while it is shown.
    std::vector<std::string> maps, keys, firstLayers, otherLayers;
    std::string chosenMap;
    const auto entries = [](platform::ui::Control& list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.ListCount(); ++i)
            texts.push_back(list.List(i));
        return texts;
    };
    // The order of the steps matters: the first reading shows the lists as the dialog opens, the
    // second shows the layers after another workspace was chosen.
    ui().WhenFormShows("frmAssignNerinID")
        .Run("read",
             [&](platform::ui::Form& form) {
                 maps = entries(form.GetControl("cboMap"));
                 chosenMap = form.GetControl("cboMap").Text();
                 keys = entries(form.GetControl("cboWorkspace"));
                 firstLayers = entries(form.GetControl("lboLayers"));
             })
        .Choose("cboWorkspace", other->PathName())
        .Run("read",
             [&](platform::ui::Form& form) { otherLayers = entries(form.GetControl("lboLayers")); })
        .Press("cmdCancel");
    Run("clsAssignNerinID");
    EXPECT_EQ(maps, (std::vector<std::string>{"Layers", "Second"}));
    EXPECT_EQ(chosenMap, "Layers");
    // Layers are added on top: the map lists Rivers, Streams, Roads.
    EXPECT_EQ(keys, (std::vector<std::string>{workspace->PathName(), other->PathName()}));
    EXPECT_EQ(firstLayers, (std::vector<std::string>{"Rivers", "Streams"}));
    EXPECT_EQ(otherLayers, (std::vector<std::string>{"Roads"}));
    // Cancel in the dialog shows no message box, but the manager must still be switched back on.
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(IdManager()->Disabled());
}

TEST_F(AssignNerinId, ALargeLayerIsSavedEvery5000RowsSoEscKeepsTheRowsSavedBeforeIt)
{
    AddLines(workspace, "Streams", {"NerinID"}, Lines(12000));
    // Counts the numbered rows and checks on the way that they form an unbroken run from the first
    // row and that no identifier occurs twice.
    const auto numbered = [&] {
        int count = 0;
        std::set<std::int64_t> distinct;
        const auto ids = Identifiers(workspace->PathName(), "Streams");
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (!ids[i])
                continue;
            // i counts rows and count only numbered ones, so they differ at the first numbered row
            // after a gap: with row 3 Null and row 4 numbered, i is 3 and count is 2.
            EXPECT_EQ(i, std::size_t(count)) << "a gap before row " << i + 1;
            distinct.insert(*ids[i]);
            ++count;
        }
        EXPECT_EQ(distinct.size(), std::size_t(count));
        return count;
    };
    // Esc at row 7000: the rows saved after row 5000 stay; the run says it was cancelled.
    app().GetCancelTracker().ScheduleEscape(7000);
    Answer({"Streams"});
    Run("clsAssignNerinID");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Operation cancelled by the user"});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "AssignNerinID");
    // Rows 5001 to 7000 were worked on after the last save, so they are Null again.
    EXPECT_EQ(numbered(), 5000);
    EXPECT_FALSE(IdManager()->Disabled());

    // The rest, Esc at its 6000th row: the save after the layer's 5000th row keeps them.
    app().GetCancelTracker().ScheduleEscape(6000);
    Answer({"Streams"});
    Run("clsAssignNerinID");
    // The second run meets only the 7000 rows still Null. Its one save adds 5000 to the 5000
    // already there, and its row count starts from 0 rather than from the rows saved earlier.
    EXPECT_EQ(numbered(), 10000);

    Answer({"Streams"});
    Run("clsAssignNerinID");
    // The last 2000 rows never reach a save at 5000, so this shows that the end of a layer saves
    // as well.
    EXPECT_EQ(numbered(), 12000);
}

TEST_F(AssignNerinId, EarlyEndsSayWhyKeepWhatEarlierLayersSavedAndSwitchTheManagerBackOn)
{
    AddLines(workspace, "Streams", {"NerinID"}, Lines(2));
    AddLines(workspace, "Rivers", {"NerinID"}, Lines(2));

    // How a click's run ends, as the command line sees it: the assignment works outside the
    // run, but how it ends is the run's.
    const auto ended = [&] {
        // The run is opened before the click so that the command reports into it, and ended before
        // its state and reason are read.
        platform::sys::OutputRun run;
        Run("clsAssignNerinID");
        run.End();
        return std::pair{run.GetState(), run.Reason()};
    };
    using State = platform::sys::OutputRun::State;

    // Selected features only, and the second layer has no selection: the first layer is saved.
    app().Document()->FocusMap()->FindLayer("Rivers")->SetSelection({2});
    // Rivers was added last, so it lies on top and is numbered before Streams is found to have no
    // selection.
    Answer({"Rivers", "Streams"}, {"optUTScheme"});
    const std::string refusal = "You must select features if you want to assign \r\nNerinIDs to "
                                "selected features only.";
    EXPECT_EQ(ended(), std::pair(State::Failed, refusal));
    EXPECT_EQ(Messages(), std::vector<std::string>{refusal});
    // Early ends carry the title without a space; the report of a finished assignment is titled
    // "Assign NerinID".
    EXPECT_EQ(ui().MessageBoxes()[0].title, "AssignNerinID");
    const auto rivers = Identifiers(workspace->PathName(), "Rivers");
    // The selection held object 2 alone, which is the second entry in object-id order, so the
    // first stays Null.
    EXPECT_FALSE(rivers[0]);
    EXPECT_TRUE(rivers[1]);
    // The refused layer got nothing, although the layer before it keeps its numbers.
    EXPECT_EQ(Identifiers(workspace->PathName(), "Streams"), (std::vector<Cell>{Cell{}, Cell{}}));
    EXPECT_FALSE(IdManager()->Disabled());

    // Nothing ticked: the dialog says so and stays open; Cancel then cancels the run.
    ui().WhenFormShows("frmAssignNerinID").Press("cmdOK").Press("cmdCancel");
    // Cancel in the dialog gives a reason with an exclamation mark, unlike the text shown after
    // Esc, and it appears only in the run's end: the one message box below is the complaint about
    // the empty choice.
    EXPECT_EQ(ended(),
              std::pair(State::Cancelled, std::string("Operation cancelled by the user!")));
    EXPECT_EQ(Messages(), std::vector<std::string>{"No layer selected to assign NerinID!"});
}

TEST_F(AssignNerinId, ALastLayerWithoutWorkspaceIsNamed)
{
    AddLines(workspace, "Streams", {"NerinID"}, Lines(1));
    // The path is copied first, because the workspace that knows it is released on the next line.
    const std::string path = workspace->PathName();
    // Drops the test's own hold on the file before the file is removed.
    workspace.reset();
    // The data goes away after the layer was ticked but before OK, so the dialog still lists a
    // layer whose workspace can no longer be reached.
    ui().WhenFormShows("frmAssignNerinID")
        .CheckEntry("lboLayers", "Streams")
        .Run("remove the data", [&](platform::ui::Form&) { std::filesystem::remove(path); })
        .Press("cmdOK");
    Run("clsAssignNerinID");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Layer Streams has no workspace."});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "AssignNerinID");
    EXPECT_FALSE(IdManager()->Disabled());
}

TEST_F(AssignNerinId, FieldsThatCannotTakeIdentifiersArePassedOverAndTheConfiguredNameCounts)
{
    const auto config = shell::Quellith9Context::Instance().sConfigName;
    auto document = platform::xml::XmlDocument::Create();
    // This name takes the place of NerinID both as the field looked for and in the wording of the
    // messages, as the expected text below shows.
    ASSERT_TRUE(document->LoadXml("<QvFunction TagName=\"AssignNerinID\"><UniqueID>BasinUID"
                                  "</UniqueID></QvFunction>"));
    // Must be stored before the click, and under the configuration name that the command passes to
    // its dialog.
    ASSERT_TRUE(Manager()->SetFunctionNode(config, "AssignNerinID", document->DocumentElement()));
    gdb::Fields fields(
        {gdb::Field::MakeOid(),
         gdb::Field::MakeShape(platform::geometry::GeometryType::Polyline, false, false, Utm()),
         gdb::Field::Make("BasinUID", gdb::FieldType::Double)});
    auto doubles = workspace->CreateFeatureClass("Doubles", fields);
    auto line = doubles->CreateFeature();
    line->SetShape(platform::geometry::Geometry::MakePolyline({{{0, 0}, {1, 1}}}));
    line->Store();
    AddLayer("Doubles", workspace->PathName(), "Doubles");
    // The only row is Null and overwriting is on, so the row itself qualifies either way; what
    // keeps it from being numbered is the Double field.
    Answer({"Doubles"}, {"optOverwriteYes"});
    Run("clsAssignNerinID");
    // A layer passed over for its field type ends in the same report as one without Null rows,
    // even though its row is Null.
    EXPECT_EQ(Messages(), std::vector<std::string>{"There were no features with Null BasinUID, "
                                                   "BasinUIDs were not assigned to the selected "
                                                   "layers."});
    EXPECT_EQ(Identifiers(workspace->PathName(), "Doubles", "BasinUID"),
              (std::vector<Cell>{Cell{}}));
}

TEST_F(AssignNerinId, PendingEditsAreAskedAboutAndCancelWritesNothing)
{
    AddLines(workspace, "Streams", {"NerinID"}, Lines(2));
    const auto editor = platform::host::FindEditor(app());
    // The edit session is on a workspace object opened separately, but on the same path as the
    // layer.
    editor->StartEditing(gdb::Workspace::Open(workspace->PathName()));
    // Queued ahead of the click, like the dialog's answers, so that the question finds its reply.
    ui().AnswerMessageBox(platform::ui::kCancel, "Save the Edits?\n\nYes - Save the edits\nNo - "
                                                 "Cancel all the edits\nCancel - Exit and do "
                                                 "nothing\n");
    Answer({"Streams"});
    Run("clsAssignNerinID");
    // The single message is the question itself; nothing is reported after Cancel.
    EXPECT_EQ(Messages().size(), 1u);
    // Cancel must leave the user's session as it was, so the test has to end it itself before
    // reading the rows.
    EXPECT_EQ(editor->GetEditState(), platform::host::EditState::Editing);
    editor->StopEditing(false);
    EXPECT_EQ(Identifiers(workspace->PathName(), "Streams"), (std::vector<Cell>{Cell{}, Cell{}}));
    EXPECT_FALSE(IdManager()->Disabled());
}

// The same assignment on a shapefile folder and on a PostGIS schema.
class AssignNerinIdInEveryStore : public AssignNerinId,
                                  public testing::WithParamInterface<gdb::WorkspaceKind>
{
};

// Runs once for each kind of store listed at the end. The tests of the base fixture are not
// repeated for these kinds.
TEST_P(AssignNerinIdInEveryStore, NumbersTheLayersOfTheStore)
{
    gdb::testing_support::TestWorkspaces stores;
    const std::string path = stores.Path(GetParam());
    // An empty path means this store cannot be had here, so the case is skipped rather than
    // failed.
    if (path.empty())
        GTEST_SKIP() << "no test database (scripts/with-test-database.sh)";
    const auto store = gdb::Workspace::Create(path);
    AddLines(store, "streams", {"NerinID"}, Lines(3));
    AddLines(store, "rivers", {"NerinID"}, Lines(2));
    Answer({"streams", "rivers"});
    Run("clsAssignNerinID");
    ASSERT_EQ(Messages().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves the numbers open.
    EXPECT_EQ(Messages()[0].rfind("NerinIDs were successfully assigned", 0), 0u) << Messages()[0];
    const auto first = Identifiers(store->PathName(), "streams");
    const auto second = Identifiers(store->PathName(), "rivers");
    // Both first cells must hold a value before they are dereferenced below.
    ASSERT_TRUE(first[0] && second[0]);
    EXPECT_EQ(first, (std::vector<Cell>{*first[0], *first[0] + 1, *first[0] + 2}));
    EXPECT_EQ(second, (std::vector<Cell>{*second[0], *second[0] + 1}));
    // The map lists rivers first: its block comes first.
    EXPECT_GT(*first[0], *second[1]);
}

// The Geopackage is left out, since the tests above already work on one.
INSTANTIATE_TEST_SUITE_P(Stores, AssignNerinIdInEveryStore,
                         testing::Values(gdb::WorkspaceKind::ShapefileFolder,
                                         gdb::WorkspaceKind::MultiUserDatabase),
                         [](const auto& info) {
                             // Puts the kind's name into the test's name in place of a bare index,
                             // so a failure shows which store it concerns.
                             return gdb::testing_support::KindName(info.param);
                         });

} // namespace
} // namespace tools::attributes
