/*
 * Checks how the utilities behave while a user has unsaved edits, and how the edit target is
 * chosen. The fixture keeps a workspace with two saved gages, one application without an editor
 * and one with it; tests open a session, queue the user's answer to the message box and then call
 * the helper. What was really saved is read back through a freshly opened workspace, apart from
 * the one being edited. Helpers that remove records or add fields are included because they have
 * to stop when the user cancels.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/StandaloneTable.h"
#include "platform/ui/MsgBox.h"

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;
namespace ui = platform::ui;

// Used both to queue an answer and to check the box shown, so it has to match the text in
// ChkEditState character for character.
const std::string kQuestion = "Save the Edits?\n\n"
                              "Yes - Save the edits\n"
                              "No - Cancel all the edits\n"
                              "Cancel - Exit and do nothing\n";

// The user edits the gages (two saved, one not yet) with the host's editor.
class PendingEdits : public testing_support::UtilsGenTest
{
  protected:
    void SetUp() override
    {
        UtilsGenTest::SetUp();
        path = (Folder() / "hydro.gpkg").string();
        workspace = gdb::Workspace::Create(path);
        workspace->CreateTable("Gages",
                               gdb::Fields({gdb::Field::Make("NAME", gdb::FieldType::String, 20)}));
        AddGage("upper");
        AddGage("lower");
        // This application gets its own registry, in which no editor is ever registered, and so
        // stands for a host without one.
        bare = host::Application::Create(bareRegistry, bareCategories);
        bare->Start();
        // The editor is registered before the second application is created and started, so that
        // FindEditor can find it there.
        host::RegisterEditor(registry, categories);
        app = host::Application::Create(registry, categories);
        app->Start();
        editor = host::FindEditor(*app);
        ASSERT_TRUE(editor);
    }
    void TearDown() override
    {
        // Both applications are shut down before the base fixture cleans up.
        app->Shutdown();
        bare->Shutdown();
        UtilsGenTest::TearDown();
    }
    // The row is written through the shared workspace. Before a session starts it is saved at
    // once, as with the two gages in SetUp; during a session it stays pending until the editor
    // stops.
    void AddGage(const char* name)
    {
        auto row = workspace->OpenTable("Gages")->CreateRow();
        row->SetValue("NAME", platform::com::Variant(name));
        row->Store();
    }
    void EditUnsavedGage()
    {
        editor->StartEditing(workspace);
        AddGage("unsaved");
    }
    // Counted through a workspace of its own: only what was saved.
    std::int64_t SavedGages() const
    {
        return gdb::Workspace::Open(path)->OpenTable("Gages")->RowCount();
    }

    std::string path;
    std::shared_ptr<gdb::Workspace> workspace;
    // Declared ahead of the applications created from them, and therefore destroyed after them.
    platform::com::ComponentRegistry bareRegistry, registry;
    host::ComponentCategories bareCategories, categories;
    std::shared_ptr<host::Application> bare, app;
    std::shared_ptr<host::Editor> editor;
};

TEST_F(PendingEdits, NothingIsAskedWithoutAnEditSession)
{
    // Three ways to have no session: no application, an application without an editor, and an
    // editor that is not editing. Each lets the caller go on.
    EXPECT_TRUE(utils.ChkEditState(nullptr));
    EXPECT_TRUE(utils.ChkEditState(bare.get()));
    EXPECT_TRUE(utils.ChkEditState(app.get()));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PendingEdits, TheAnswerSavesDiscardsOrKeepsTheSession)
{
    struct Case {
        int answer;
        bool goOn;
        bool stillEditing;
        bool saved;
    };
    for (const Case& c : {Case{ui::kYes, true, false, true}, Case{ui::kNo, true, false, false},
                          Case{ui::kCancel, false, true, false}}) {
        SCOPED_TRACE(ui::AnswerName(c.answer));
        // Taken anew for each case because the Yes case leaves a row behind: the count goes from 2
        // to 3 there, then stays at 3 for No and Cancel.
        const std::int64_t before = SavedGages();
        EditUnsavedGage();
        // The answer has to be queued before the call that shows the box.
        ui().AnswerMessageBox(c.answer, kQuestion);
        EXPECT_EQ(utils.ChkEditState(app.get()), c.goOn);
        ASSERT_FALSE(ui().MessageBoxes().empty());
        const auto box = ui().MessageBoxes().back();
        EXPECT_EQ(box.text, kQuestion);
        EXPECT_EQ(box.title, "");
        EXPECT_EQ(box.buttons, ui::kYesNoCancel);
        EXPECT_EQ(editor->GetEditState() == host::EditState::Editing, c.stillEditing);
        EXPECT_EQ(SavedGages(), before + (c.saved ? 1 : 0));
        if (c.stillEditing) {
            // After Cancel the session still holds the unsaved gage. It is discarded here so that
            // no session is left open.
            EXPECT_TRUE(editor->HasEdits());
            editor->StopEditing(false);
        }
    }
}

TEST_F(PendingEdits, NoRecordIsRemovedAndNoneReportedRemovedWhenTheUserCancels)
{
    EditUnsavedGage();
    auto table = workspace->OpenTable("Gages");
    ui().AnswerMessageBox(ui::kCancel, kQuestion);
    // The refusal must come before the first deletion. The count of 3 below is the two saved gages
    // plus the pending one, as seen through the workspace being edited.
    EXPECT_FALSE(utils.RemoveAllRecords(app.get(), table, workspace));
    EXPECT_TRUE(editor->HasEdits());
    EXPECT_EQ(table->RowCount(), 3);

    ui().AnswerMessageBox(ui::kYes, kQuestion);
    // Yes first saves the third gage, and then all three rows are deleted, so the saved count
    // drops to 0. The single operation name shows that the cancelled call recorded none.
    EXPECT_TRUE(utils.RemoveAllRecords(app.get(), table, workspace));
    EXPECT_EQ(SavedGages(), 0);
    EXPECT_EQ(workspace->OperationNames(), std::vector<std::string>{"Records deleted"});
}

TEST_F(PendingEdits, FieldsAreNotAddedWhenTheUserCancelsAndAllAreListed)
{
    EditUnsavedGage();
    QvLayer definition;
    definition.SetpTable(std::make_shared<host::StandaloneTable>(
        "Gages", host::DataSource{path, "Gages", "GeoPackage"}));
    QvFields fields;
    // Each entry gives name, must-exist rule and field type. NAME is already in the table, so it
    // is not reported; the entry named "Null" is not in the table and is left out of the report
    // too.
    for (const auto& [name, rule, type] :
         {std::tuple{"NAME", 1, 4}, {"GAGEID", 0, 1}, {"LABEL", 3, 4}, {"Null", 0, 4}}) {
        auto field = std::make_shared<QvField>();
        field->SetName(name);
        field->SetTagName(name);
        field->SetMustExist(rule);
        field->SetFieldType(type);
        field->SetRequired(true);
        fields.Add(field, name);
    }
    ui().AnswerMessageBox(ui::kCancel, kQuestion);
    // The message is extended, not replaced: the text put in here must still head the result, with
    // one line added for the layer and one for each field that could not be added.
    std::string message = "Input Gages:";
    EXPECT_EQ(utils.AllFieldsOk(app.get(), definition, fields, nullptr, message), 3);
    EXPECT_EQ(message, "Input Gages:\r\n"
                       "Cannot add the following fields: (Layer=Gages)\r\n"
                       "Name=GAGEID, Type=1, MustExist=0\r\n"
                       "Name=LABEL, Type=4, MustExist=3");
    EXPECT_TRUE(editor->HasEdits());
    editor->StopEditing(false);
    // Opened afresh after the edits are discarded, so the check sees what is stored and not what
    // the edited workspace remembers. A negative index means the field does not exist.
    auto table = gdb::Workspace::Open(path)->OpenTable("Gages");
    EXPECT_LT(table->FindField("GAGEID"), 0);
    EXPECT_LT(table->FindField("LABEL"), 0);
}

TEST_F(PendingEdits, TheEditTargetIsTheTopLevelLayerOfThatExactName)
{
    namespace geo = platform::geometry;
    const gdb::Fields fields({gdb::Field::MakeOid(), gdb::Field::MakeShape(geo::GeometryType::Point,
                                                                           false, false, nullptr)});
    workspace->CreateFeatureClass("Outlets", fields);
    const std::string otherPath = (Folder() / "other.gpkg").string();
    // A second workspace holds a feature class of the same name, so the layer "Elsewhere" differs
    // from "Outlets" in its source path and not in its dataset.
    gdb::Workspace::Create(otherPath)->CreateFeatureClass("Outlets", fields);
    // Every layer made here points at a dataset called "Outlets"; kind, layer name and workspace
    // path are what vary, which shows that matching goes by layer name.
    const auto layer = [](host::LayerKind kind, const char* name, const std::string& source) {
        return std::make_shared<host::Layer>(kind, name,
                                             host::DataSource{source, "Outlets", "GeoPackage"});
    };
    auto map = app->Document()->FocusMap();
    // "Inner" is an editable kind of layer but sits inside a group, out of reach of the search by
    // name.
    auto group = std::make_shared<host::Layer>(host::LayerKind::Group, "Group");
    group->Add(layer(host::LayerKind::Feature, "Inner", path));
    map->AddLayer(group);
    map->AddLayer(layer(host::LayerKind::Raster, "Grid", path));
    map->AddLayer(layer(host::LayerKind::Feature, "Elsewhere", otherPath));
    const auto outlets = layer(host::LayerKind::Feature, "Outlets", path);
    map->AddLayer(outlets);

    // Not editing yet: the layer is there but cannot be edited.
    utils.SetEditLayerByName(*editor, "Outlets", 2);
    EXPECT_EQ(Messages(), std::vector<std::string>{"This layer is not editable"});
    EXPECT_EQ(ui().MessageBoxes().back().title, "");
    EXPECT_EQ(ui().MessageBoxes().back().buttons, ui::kOkOnly);

    // With a session open on the same workspace the identical call succeeds, and the message count
    // stays at 1.
    editor->StartEditing(workspace);
    utils.SetEditLayerByName(*editor, "Outlets", 2);
    EXPECT_EQ(editor->CurrentLayer(), outlets);
    EXPECT_EQ(editor->CurrentSubtype(), 2);
    EXPECT_EQ(Messages().size(), 1u);

    struct Case {
        const char* name;
        bool told; // "This layer is not editable"
    };
    // Names are matched exactly and only among the top-level layers; the target stays.
    for (const Case& c : {Case{"outlets", false}, Case{"Inner", false}, Case{"Lakes", false},
                          Case{"Elsewhere", true}}) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Messages().size();
        // Subtype 5 differs from the current 2, so a name accepted by mistake would show in the
        // subtype as well as in the layer.
        utils.SetEditLayerByName(*editor, c.name, 5);
        EXPECT_EQ(Messages().size(), before + (c.told ? 1 : 0));
        EXPECT_EQ(editor->CurrentLayer(), outlets);
        EXPECT_EQ(editor->CurrentSubtype(), 2);
    }
    // A layer of that name that is no feature layer is the editor's error, not a message.
    EXPECT_THROW(utils.SetEditLayerByName(*editor, "Grid", 5), platform::Error);
    EXPECT_EQ(editor->CurrentLayer(), outlets);
    // One message came from the call before editing started and one from "Elsewhere"; the raster
    // layer added none.
    EXPECT_EQ(Messages().size(), 2u);
    editor->StopEditing(false);
}

} // namespace
} // namespace framework
