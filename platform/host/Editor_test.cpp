/*
 * Checks the host's editor against real GeoPackages by driving it through a started application.
 * The fixture registers the editor, starts the host and connects a listener that logs events as
 * short strings. Tests write rows through a chosen workspace object, then read them back through a
 * freshly opened one, so what they compare is stored data and not the session's own view. This is
 * how a saved, discarded or aborted edit shows up as a set of tags. Other tests cover workspace
 * identity, the choice of target layer and shutdown with a session pending.
 */
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/testkit/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace platform::host
{
namespace
{

using gdb::Workspace;

// What a listener was told, in order.
class EventLog final : public IEditEvents
{
  public:
    void OnStartEditing() override { events.push_back("start"); }
    // The two strings differ so that a test can tell a saved session from a discarded one by the
    // log alone.
    void OnStopEditing(bool save) override { events.push_back(save ? "stop saved" : "stop"); }
    void OnChange() override { events.push_back("change"); }
    void OnCurrentLayerChanged() override { events.push_back("layer"); }
    std::vector<std::string> events;
};

// A host extension of the test's own, to be found among the editor's extensions.
class Helper final : public IExtension
{
  public:
    std::string Name() override { return "Helper"; }
    void Startup(const com::ObjectPtr&) override {}
    void Shutdown() override {}
};

// A started host with the editor, and two GeoPackages holding a point class "Outlets" with a
// "Tag" field; the rows are read back through workspaces opened afresh.
class EditorTest : public testing::Test
{
  protected:
    // Both files get the same class and field, so a test can switch workspaces without changing
    // its helpers. The editor and the helper must be registered and filed under the extensions
    // category before the application starts, because starting is what runs them.
    void SetUp() override
    {
        for (const auto& path : {outlets, other}) {
            auto workspace = Workspace::Create(path);
            gdb::Fields fields(
                {gdb::Field::MakeOid(),
                 gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, nullptr)});
            fields.Add(gdb::Field::Make("Tag", gdb::FieldType::Integer));
            workspace->CreateFeatureClass("Outlets", fields);
        }
        RegisterEditor(registry, categories);
        registry.Register("EditorTest.Helper",
                          [] { return com::ObjectPtr(std::make_shared<Helper>()); });
        categories.Add(ComponentCategories::kExtensions, "EditorTest.Helper");
        app = Application::Create(registry, categories);
        app->Start();
        editor = FindEditor(*app);
        // A fatal failure here makes GoogleTest skip the test body, which is why the tests use the
        // editor without checking it for null.
        ASSERT_NE(editor, nullptr);
        editor->Connect(log);
    }
    void TearDown() override { app->Shutdown(); }

    // The row belongs to an edit session only when the workspace passed in is the object the
    // editor holds; through another object it is stored at once. Tag 2 gives the point (2, 2).
    static void Insert(Workspace& workspace, int tag)
    {
        auto row = workspace.OpenFeatureClass("Outlets")->CreateRow();
        row->SetShape(geometry::Geometry::MakePoint({1.0 * tag, 2.0}));
        row->SetValue("Tag", com::Variant(tag));
        row->Store();
    }
    // Opens the file anew, so edits pending in a session on another object are not seen. The set
    // ignores row order and would also hide a tag stored twice.
    std::set<int> StoredTags(const std::string& path) const
    {
        std::set<int> tags;
        auto cursor = Workspace::Open(path)->OpenFeatureClass("Outlets")->Search();
        while (auto row = cursor->NextRow()) {
            tags.insert(row->Value("Tag").ToLong());
        }
        return tags;
    }
    // Nothing here checks that the dataset exists, which lets a test add a layer on a missing
    // class. Layers must be added before StartEditing if they are to be candidates for the first
    // target.
    std::shared_ptr<Layer> AddLayer(const std::string& name, const std::string& path,
                                    LayerKind kind = LayerKind::Feature,
                                    const std::string& dataset = "Outlets")
    {
        auto layer = std::make_shared<Layer>(kind, name, DataSource{path, dataset, "GeoPackage"});
        app->Document()->FocusMap()->AddLayer(layer);
        return layer;
    }

    // Members are built in this order and destroyed in reverse: the paths below need the folder,
    // and the application goes before the registry and categories it was created from.
    testkit::TempFolder folder{"qv_editor"};
    const std::string outlets = (folder / "outlets.gpkg").string();
    const std::string other = (folder / "other.gpkg").string();
    com::ComponentRegistry registry;
    ComponentCategories categories;
    std::shared_ptr<Application> app;
    std::shared_ptr<Editor> editor;
    // The editor keeps only weak pointers to its listeners, so this member is what keeps the log
    // alive during a test.
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
};

TEST_F(EditorTest, TheHostStartsOneEditorThatBothProgIdsFind)
{
    EXPECT_TRUE(app->StartupErrors().empty());
    const auto byNew = app->FindExtensionByCLSID(com::ClassId::FromProgId("korvaneEditor.Editor"));
    const auto byOld = app->FindExtensionByCLSID(com::ClassId::FromProgId("korvaneCore.editor"));
    EXPECT_EQ(byNew, editor);
    EXPECT_EQ(byOld, editor);
    EXPECT_EQ(app->FindExtensionByName("korvaneEditor.Editor"), editor);
    EXPECT_EQ(app->FindExtensionByName("korvaneCore.editor"), editor);
    // A ProgID is matched whatever its case. Create makes a further object here, so only its type
    // is checked, not that it is the running editor.
    EXPECT_NE(std::dynamic_pointer_cast<Editor>(registry.Create("KORVANECORE.EDITOR")), nullptr);
    EXPECT_EQ(editor->GetEditState(), EditState::NotEditing);
    EXPECT_EQ(static_cast<int>(EditState::Editing), 1);

    // The editor's extensions reach the host's, and its own come first.
    const auto helperId = com::ClassId::FromProgId("EditorTest.Helper");
    EXPECT_EQ(editor->FindExtension(helperId), app->FindExtensionByName("EditorTest.Helper"));
    auto own = std::make_shared<Helper>();
    // Added under the class id the host's helper already has, so the next lookup shows which of
    // the two wins.
    editor->AddExtension(helperId, own);
    EXPECT_EQ(editor->FindExtension(helperId), own);
    EXPECT_EQ(editor->FindExtension(com::ClassId::FromProgId("EditorTest.Missing")), nullptr);
}

TEST_F(EditorTest, StoppedOperationsAreSavedAndAbortedOnesAreNot)
{
    Insert(*Workspace::Open(outlets), 1); // outside any session, stored at once
    auto workspace = Workspace::Open(outlets);
    editor->StartEditing(workspace);
    EXPECT_EQ(editor->GetEditState(), EditState::Editing);
    EXPECT_EQ(editor->EditWorkspace(), workspace);
    // Row 1 was stored before the session through another object, so it does not count as an edit
    // of this one.
    EXPECT_FALSE(editor->HasEdits());

    editor->StartOperation();
    Insert(*editor->EditWorkspace(), 2);
    editor->StopOperation("Copy Features");
    editor->StartOperation();
    Insert(*editor->EditWorkspace(), 3);
    EXPECT_TRUE(editor->IsInOperation());
    editor->AbortOperation();
    EXPECT_FALSE(editor->IsInOperation());
    // Row 2 from the stopped operation is still pending; aborting the second operation took back
    // row 3 alone.
    EXPECT_TRUE(editor->HasEdits());
    EXPECT_EQ(editor->OperationNames(), std::vector<std::string>{"Copy Features"});
    EXPECT_EQ(StoredTags(outlets), (std::set<int>{1})) << "nothing is stored before the save";

    editor->StopEditing(true);
    EXPECT_EQ(editor->GetEditState(), EditState::NotEditing);
    EXPECT_EQ(editor->EditWorkspace(), nullptr);
    EXPECT_EQ(StoredTags(outlets), (std::set<int>{1, 2}));
    // One change comes from the stopped operation and one from the aborted one. No layer event
    // appears because the map has no layer to target.
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "change", "change", "stop saved"}));
}

TEST_F(EditorTest, DiscardingOrAnOpenOperationLeavesTheRowsAsTheyWere)
{
    struct Case {
        const char* what;
        bool save;
        bool leaveOperationOpen;
        std::set<int> stored;
    };
    // Row 1 is there beforehand, row 2 is written in a stopped operation and row 3 in one left
    // open. Saving therefore gives {1, 2}, as the open operation is aborted first, and discarding
    // gives {1}.
    const Case cases[] = {
        {"discarded after a stopped operation", false, false, {1}},
        {"saved with its last operation still open", true, true, {1, 2}},
        {"discarded with an operation open", false, true, {1}},
    };
    Insert(*Workspace::Open(outlets), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test keeps no pointer to this workspace, so the inserts below have to ask the editor
        // for it.
        editor->StartEditing(Workspace::Open(outlets));
        editor->StartOperation();
        Insert(*editor->EditWorkspace(), 2);
        editor->StopOperation("NerinIDGridID");
        if (c.leaveOperationOpen) {
            editor->StartOperation();
            Insert(*editor->EditWorkspace(), 3);
        }
        editor->StopEditing(c.save);
        EXPECT_FALSE(editor->IsInOperation());
        EXPECT_EQ(StoredTags(outlets), c.stored);
        // A discarded case leaves row 1 by itself, but the saved one also leaves row 2, which
        // would spoil the {1} expected by the case after it.
        if (c.save) {
            Workspace::Open(outlets)->OpenFeatureClass("Outlets")->DeleteRows(); // start over
            Insert(*Workspace::Open(outlets), 1);
        }
    }
}

TEST_F(EditorTest, OneWorkspaceAtATimeKnownByItsPathNotItsObject)
{
    auto workspace = Workspace::Open(outlets);
    editor->StartEditing(workspace);
    // Written without an operation, yet still part of the session: it counts in HasEdits and is
    // stored by the save at the end.
    Insert(*workspace, 5);

    // The folder has to exist, since on Linux a path through "sub/.." resolves only when "sub" is
    // there.
    std::filesystem::create_directory(folder / "sub");
    // Differs from the edited path in both spelling and extension, yet leads to the same
    // GeoPackage.
    const auto sameFile = Workspace::Open((folder / "sub" / ".." / "outlets.mdb").string());
    EXPECT_TRUE(editor->IsEditing(*sameFile));
    EXPECT_TRUE(IsSameWorkspace(*workspace, *sameFile));
    EXPECT_FALSE(editor->IsEditing(*Workspace::Open(other)));
    EXPECT_EQ(WorkspaceIdentity(outlets), WorkspaceIdentity(*workspace));
    EXPECT_NE(WorkspaceIdentity(other), WorkspaceIdentity(*workspace));

    // Another workspace, or the same one opened again, cannot start a second session, and the
    // running one goes on untouched.
    EXPECT_THROW(editor->StartEditing(Workspace::Open(other)), platform::Error);
    EXPECT_THROW(editor->StartEditing(sameFile), platform::Error);
    EXPECT_THROW(editor->StartEditing(nullptr), platform::Error);
    EXPECT_EQ(editor->EditWorkspace(), workspace);
    EXPECT_TRUE(editor->HasEdits());
    // Writes to the edited data go through the editor's object; other data keep their own.
    EXPECT_EQ(WorkspaceToWrite(app.get(), sameFile), workspace);
    const auto elsewhere = Workspace::Open(other);
    EXPECT_EQ(WorkspaceToWrite(app.get(), elsewhere), elsewhere);
    EXPECT_EQ(WorkspaceToWrite(nullptr, sameFile), sameFile);
    editor->StopEditing(true);
    // With the session over there is no editor object to prefer, so the caller's own object comes
    // back.
    EXPECT_EQ(WorkspaceToWrite(app.get(), sameFile), sameFile);
    EXPECT_EQ(StoredTags(outlets), (std::set<int>{5}));
}

TEST_F(EditorTest, WorkspaceIdentityFollowsTheDataNotTheSpelling)
{
    std::filesystem::create_directory(folder / "shapes");
    // Writes a connection file and returns its path. Host and database stay fixed, so two files
    // differ only in user and schema.
    auto connection = [&](const std::string& file, const std::string& user,
                          const std::string& schema) {
        gdb::ConnectionFile c;
        c.host = "DbHost";
        c.database = "hydro";
        c.user = user;
        c.schema = schema;
        c.Write((folder / file).string());
        return (folder / file).string();
    };
    const std::string base = folder.Path().string();
    struct Case {
        std::string a, b;
        bool same;
    };
    // The connection files are written while this table is built, so they exist before the loop
    // reads them. The user is not part of the identity but the schema is: "ann" and "bob" on "wsh"
    // match, while "wsh" and "other" do not.
    const Case cases[] = {
        {outlets, base + "/outlets.mdb", true},
        {outlets, base + "/./shapes/../outlets.GPKG", false}, // names differ in case on Linux
        {outlets, base + "\\shapes\\..\\outlets.gpkg", true},
        {base + "/shapes", base + "/shapes/", true},
        {base + "/shapes", outlets, false},
        {connection("a.dembrel", "ann", "wsh"), connection("b.dembrel", "bob", "wsh"), true},
        {connection("c.dembrel", "ann", "wsh"), connection("d.dembrel", "ann", "other"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(WorkspaceIdentity(c.a) == WorkspaceIdentity(c.b), c.same);
    }
    // Two unreadable paths both give "" and would compare equal as strings, so a caller must treat
    // "" as unknown and not as a match.
    EXPECT_EQ(WorkspaceIdentity(base + "/missing.dembrel"), "");
    EXPECT_EQ(WorkspaceIdentity(""), "");
}

TEST_F(EditorTest, OperationsNeedTheSessionTheEditorStarted)
{
    EXPECT_THROW(editor->StartOperation(), platform::Error);
    EXPECT_THROW(editor->StopEditing(true), platform::Error);
    auto workspace = Workspace::Open(outlets);
    editor->StartEditing(workspace);
    EXPECT_THROW(editor->StopOperation("none open"), platform::Error);
    EXPECT_THROW(editor->AbortOperation(), platform::Error);

    // A caller that ends the session on the workspace itself ends the editor's too.
    editor->StartOperation();
    Insert(*workspace, 4);
    // Ends the operation behind the editor's back. The editor must notice by itself, so the next
    // query already answers false.
    workspace->StopEditOperation("direct");
    EXPECT_FALSE(editor->IsInOperation());
    workspace->StopEditing(true);
    EXPECT_EQ(editor->GetEditState(), EditState::NotEditing);
    EXPECT_EQ(StoredTags(outlets), (std::set<int>{4}));
    // Starting on other data succeeds only if the editor has let go of the session that was ended
    // on the workspace.
    editor->StartEditing(Workspace::Open(other));
    EXPECT_TRUE(editor->IsEditing(*Workspace::Open(other)));
}

TEST_F(EditorTest, TargetLayerIsAFeatureLayerOfTheEditedWorkspace)
{
    // New layers go on top: the raster layer ends first in the map, the target last.
    const auto target = AddLayer("Outlets", (folder / "outlets.mdb").string());
    const auto missing = AddLayer("Missing", outlets, LayerKind::Feature, "NoSuchClass");
    const auto elsewhere = AddLayer("Elsewhere", other);
    const auto raster = AddLayer("Outlets", outlets, LayerKind::Raster);
    EXPECT_FALSE(editor->IsEditable(*target)) << "nothing is editable while not editing";

    editor->StartEditing(Workspace::Open(outlets));
    EXPECT_EQ(editor->CurrentLayer(), target) << "the first editable layer is the target";
    for (const auto& layer : {raster, elsewhere, missing}) {
        SCOPED_TRACE(layer->Name());
        EXPECT_FALSE(editor->IsEditable(*layer));
        EXPECT_THROW(editor->SetCurrentLayer(layer), platform::Error);
    }
    EXPECT_FALSE(editor->SetCurrentLayerByName("Elsewhere"));
    EXPECT_FALSE(editor->SetCurrentLayerByName("outlets")) << "names are matched exactly";
    // The first "Outlets" of the map is the raster layer, which cannot be edited.
    EXPECT_FALSE(editor->SetCurrentLayerByName("Outlets", 2));
    editor->SetCurrentLayer(target, 2);
    EXPECT_EQ(editor->CurrentSubtype(), 2);
    EXPECT_EQ(editor->CurrentLayer(), target);

    editor->StopEditing(false);
    EXPECT_EQ(editor->CurrentLayer(), nullptr);
    // A single layer event is expected, although the target is picked at the start, set again with
    // subtype 2 and cleared at the stop.
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "layer", "stop"}));
}

TEST_F(EditorTest, SetCurrentLayerByNameTakesTheFirstTopLevelLayerOfThatName)
{
    AddLayer("Outlets", other);
    // The order matters: were this layer below the other, the first match would lie in the wrong
    // workspace and the call would return false.
    const auto target = AddLayer("Outlets", outlets); // on top of the other one
    editor->StartEditing(Workspace::Open(outlets));
    EXPECT_TRUE(editor->SetCurrentLayerByName("Outlets", 3));
    EXPECT_EQ(editor->CurrentLayer(), target);
    EXPECT_EQ(editor->CurrentSubtype(), 3);
}

TEST_F(EditorTest, TheHostShuttingDownDiscardsAPendingSession)
{
    editor->StartEditing(Workspace::Open(outlets));
    editor->StartOperation();
    Insert(*editor->EditWorkspace(), 9);
    editor->StopOperation("CleanUpStream");
    // TearDown shuts the application down once more, so this test also relies on a repeated
    // Shutdown doing no harm.
    app->Shutdown();
    EXPECT_EQ(editor->GetEditState(), EditState::NotEditing);
    // Row 9 was in a stopped operation, but that alone does not store it; only saving the session
    // would.
    EXPECT_TRUE(StoredTags(outlets).empty());
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "change", "stop"}));
}

} // namespace
} // namespace platform::host
