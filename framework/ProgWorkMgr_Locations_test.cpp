/*
 * Checks how target locations are defaulted, verified and stored, and how identifier tables are
 * made and seeded in a workspace. Each test starts from a loaded tool configuration and a dialog
 * double that records what it was shown, so a test can tell a silent default from a question to
 * the user. Results are read back through the manager, from the configuration elements or straight
 * from the geodatabase tables. The last test runs only when a database is named in the
 * environment.
 */
#include "framework/ISetWorkspaceDialog.h"
#include "framework/ProgWorkMgrTestHost.h"
#include "framework/QvLayer.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/testkit/TestSchema.h"
#include "platform/ui/MsgBox.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace fs = std::filesystem;

// The rows of a table as key -> value texts of two fields.
std::map<std::string, std::string> Rows(gdb::Workspace& workspace, const std::string& table,
                                        const std::string& keyField, const std::string& valueField)
{
    // The table and both fields must exist. Rows with the same key collapse into one entry holding
    // the last value read, so size() counts distinct keys; tests that must notice duplicate rows
    // use RowCount instead.
    std::map<std::string, std::string> rows;
    auto opened = workspace.OpenTable(table);
    const int key = opened->FindField(keyField);
    const int value = opened->FindField(valueField);
    auto cursor = opened->Search();
    while (auto row = cursor->NextRow())
        rows[row->ValueText(key)] = row->ValueText(value);
    return rows;
}

// A "Set Workspace" dialog that records what it was shown and answers as told.
class RecordingWorkspaceDialog final : public ISetWorkspaceDialog
{
  public:
    // Copies the parameters as text, because the collection belongs to the caller. A later call
    // overwrites entries of the same key, so params shows the latest values while shown counts all
    // calls.
    bool Show(QvProgWorkMgr&, common::dCollection& dParams) override
    {
        ++shown;
        for (const std::string& key : dParams.ReturnKeys())
            params[key] = dParams.GetValueString(key);
        return answer;
    }
    int shown = 0;
    bool answer = false;
    std::map<std::string, std::string> params;
};

// Fixture with a loaded configuration and the recording dialog installed. By default the dialog
// answers false, so a verification that unexpectedly asks the user also fails its result check.
class TargetLocations : public testing_support::ManagerHostTest
{
  protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the manager used in the next lines comes from
        // it.
        ManagerHostTest::SetUp();
        // The name returned by LoadXml, "QuellithTools" for this configuration, is what the tests
        // pass as the configuration name.
        config = manager->LoadXml(WriteConfiguration("lib", testing_support::ToolConfiguration()));
        manager->SetWorkspaceDialog(dialog);
    }
    // WorkFolder() ends with its separator, so the file name is simply appended.
    std::string DefaultDatabase() const { return WorkFolder() + "basin.gpkg"; }

    std::string config;
    // Shared with the manager, so a test can still read the recorded values after taking the
    // dialog away from it.
    std::shared_ptr<RecordingWorkspaceDialog> dialog = std::make_shared<RecordingWorkspaceDialog>();
};

// Covers the silent path: all three locations are unset, the geodatabase is made beside the
// document and nothing is asked.
TEST_F(TargetLocations, DefaultsAreTheDocumentsGeodatabaseAndFolder)
{
    ASSERT_TRUE(manager->VerifyTargetLocation(0, config, "Layers"));
    EXPECT_EQ(dialog->shown, 0);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(manager->GetVectorLocation(config, "Layers"), DefaultDatabase());
    EXPECT_EQ(manager->GetTimeSeriesLocation(config, "Layers"), DefaultDatabase());
    EXPECT_EQ(manager->GetRasterLocation(config, "Layers"), WorkFolder());
    // Reads the element itself, to show that the value was stored under the map and not only
    // returned by the getter.
    EXPECT_EQ(Element({config, "MapViews", "Layers", "ProgParams", "VectorLocation"}).Text(),
              DefaultDatabase());
    // The configuration's own unset values take the first map's defaults.
    EXPECT_EQ(manager->GetVectorLocation(config), DefaultDatabase());
    EXPECT_EQ(manager->GetRasterLocation(config), WorkFolder());

    // The new geodatabase got its identifier tables, seeded from LayerKeys.
    auto workspace = gdb::Workspace::Open(DefaultDatabase());
    // The offset is 0 here, so the seeds equal the configured values 1000 and 2000.
    EXPECT_EQ(Rows(*workspace, "NERINIDTABLE", "LAYERKEY", "NERINID"),
              (std::map<std::string, std::string>{
                  {"CATCH", "1000"}, {"DRAIN", "2000"}, {"OTHERS", "0"}}));
    EXPECT_TRUE(workspace->Exists("LAYERKEYTABLE"));
    EXPECT_TRUE(Rows(*workspace, "LAYERKEYTABLE", "LAYERKEY", "LAYERNAME").empty());

    // A second verification finds everything in place and seeds nothing again.
    auto keys = Element({config, "LayerKeys"});
    auto extra = keys.AppendChild(manager->MasterDocument()->CreateElement("LayerKey"));
    extra.SetAttribute("Name", "NEW");
    extra.SetAttribute("Value", "9");
    // The vector location is now set and its file exists, so this run only opens it. The key NEW
    // therefore gets no row and the table still has three, although LayerKeys has grown.
    ASSERT_TRUE(manager->VerifyTargetLocation(0, config, "Layers"));
    EXPECT_EQ(Rows(*workspace, "NERINIDTABLE", "LAYERKEY", "NERINID").size(), 3u);
}

TEST_F(TargetLocations, ALocationThatDoesNotOpenAsksTheUser)
{
    // This path is neither unset nor the document's own geodatabase, so it is not replaced by a
    // default. It fails to open, which leads to the dialog, and the dialog's false is the result.
    manager->SetVectorLocation(config, (Folder() / "nowhere").string(), "Layers");
    EXPECT_FALSE(manager->VerifyTargetLocation(0, config, "Layers"));
    ASSERT_EQ(dialog->shown, 1);
    EXPECT_EQ(dialog->params["VectorLocation"], (Folder() / "nowhere").string());
    EXPECT_EQ(dialog->params["Title"], "Set target locations for QuellithTools");
    EXPECT_EQ(dialog->params["HelpTopic"], "Set target locations -HELP");
    EXPECT_EQ(dialog->params["LocationPath"], "QuellithTools");
    EXPECT_EQ(dialog->params["MapName"], "Layers");
    // Without a dialog nobody can be asked: the location is not usable.
    manager->SetWorkspaceDialog(nullptr);
    EXPECT_FALSE(manager->VerifyTargetLocation(0, config, "Layers"));
}

TEST_F(TargetLocations, VerifyOneAlwaysShowsTheDialogAndOtherValuesDoNot)
{
    // Only the value 1 forces the dialog; -1 behaves like 0.
    ASSERT_TRUE(manager->VerifyTargetLocation(-1, config, "Layers"));
    EXPECT_EQ(dialog->shown, 0);
    // With the answer set to true, the result below shows that the dialog's answer is passed on.
    dialog->answer = true;
    EXPECT_TRUE(manager->VerifyTargetLocation(1, config, "Layers"));
    EXPECT_EQ(dialog->shown, 1);
}

// Covers the refusal for an unsaved document: one message, no geodatabase and no change to the
// configuration.
TEST_F(TargetLocations, ADocumentWithoutAFolderOfItsOwnIsNotVerified)
{
    app->NewDocument();
    // The answer is set before the call because the message box is raised inside
    // VerifyTargetLocation.
    ui().AnswerMessageBox(platform::ui::kOk);
    EXPECT_FALSE(manager->VerifyTargetLocation(0, config, "Layers"));
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Please save the Plotvane session before continuing.\r\n"
                                        "Use File->Save to save."}));
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Corelane");
    EXPECT_FALSE(fs::exists(Folder() / "basin.gpkg"));
    // The placeholder is still stored, so a verification after saving can fill in the defaults.
    EXPECT_EQ(manager->GetVectorLocation(config, "Layers"), "DefaultLocation");
}

// Covers both ways of addressing the schema element and the order in which a schema location is
// looked for: as written, then, if relative, beside the configuration.
TEST_F(TargetLocations, TheSchemaDatabaseIsFoundBesideTheConfiguration)
{
    fs::create_directories(Folder() / "lib" / "Schema");
    gdb::Workspace::Create((Folder() / "lib" / "Schema" / "schema.gpkg").string());
    // A bare configuration name addresses the configuration's own element.
    EXPECT_TRUE(manager->SetSchemaDatabaseLocation(config, "Schema/schema.gpkg"));
    EXPECT_EQ(Element({config, "ProgParams", "SchemaDatabaseLocation"}).Text(),
              "Schema/schema.gpkg");
    // The default configuration's element stays empty, which shows that the write went to the
    // configuration's own one.
    EXPECT_EQ(Element({"DefaultConfig", "ProgParams", "SchemaDatabaseLocation"}).Text(), "");
    EXPECT_EQ(manager->GetSchemaDatabaseLocation("FrameworkConfig/QuellithTools/ProgParams"),
              "Schema/schema.gpkg");
    std::string name;
    // GetSchemaWorkspace receives an empty name below and takes this one, which it also hands back
    // through its argument.
    manager->SetstrConfigNodeName(config);
    auto schema = manager->GetSchemaWorkspace(name);
    EXPECT_EQ(name, "QuellithTools");
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->PathName(), (Folder() / "lib" / "Schema" / "schema.gpkg").string());
    // A configuration that is not there gives null; the default configuration is not consulted
    // instead.
    std::string other = "Unknown";
    EXPECT_FALSE(manager->GetSchemaWorkspace(other));

    // An absolute location is where it says: one that does not open is not looked for under the
    // configuration's folder, even where that folder holds a geodatabase of that path.
    const fs::path absolute = Folder() / "elsewhere" / "schema.gpkg";
    // relative_path() drops the root of the absolute path, so a geodatabase can be placed under
    // "lib" exactly where a careless join of folder and location would find it.
    fs::create_directories(Folder() / "lib" / absolute.relative_path().parent_path());
    gdb::Workspace::Create((Folder() / "lib" / absolute.relative_path()).string());
    ASSERT_TRUE(manager->SetSchemaDatabaseLocation("FrameworkConfig/QuellithTools/ProgParams",
                                                   absolute.string()));
    // The lookalike under "lib" exists at this point, so null proves that it was not tried. Once
    // the file is made at the absolute path, the same call opens it.
    EXPECT_FALSE(manager->GetSchemaWorkspace(name));
    fs::create_directories(absolute.parent_path());
    gdb::Workspace::Create(absolute.string());
    ASSERT_TRUE(manager->GetSchemaWorkspace(name));
    EXPECT_EQ(manager->GetSchemaWorkspace(name)->PathName(), absolute.string());
}

// Follows one geodatabase through seeding, a region's offset, the two failure results and the
// recording of layer keys.
TEST_F(TargetLocations, SeedsAndLayerKeysOfAGeodatabase)
{
    auto workspace = gdb::Workspace::Create((Folder() / "seeds.gpkg").string());
    // The empty table names do no harm, as the method uses its own fixed names.
    manager->CreateUniqueIdTables(workspace, "", "", "LAYERKEY", "NERINID", "LAYERNAME", config);
    // Region 3 lifts new seeds and the OTHERS row into its range.
    auto keys = Element({config, "LayerKeys"});
    auto region = keys.AppendChild(manager->MasterDocument()->CreateElement("LayerKey"));
    region.SetAttribute("Name", "R3");
    region.SetAttribute("Value", "1");
    // CATCH and DRAIN already have rows, so only R3 is added and the result is 1. Its seed is 3 *
    // 10000000 + 1, and OTHERS goes from 0 to 30000000.
    EXPECT_EQ(
        manager->UpdateUniqueIDTableSeed(workspace, "NERINIDTABLE", "LayerKey", "NerinID", keys, 3),
        1);
    auto rows = Rows(*workspace, "NERINIDTABLE", "LAYERKEY", "NERINID");
    EXPECT_EQ(rows["R3"], "30000001");
    EXPECT_EQ(rows["OTHERS"], "30000000");
    EXPECT_EQ(rows["CATCH"], "1000"); // a key that has a row keeps its seed

    // This table has the key field but no identifier field, which gives -1. A table that does not
    // exist gives 0 instead.
    workspace->CreateTable("BROKEN",
                           gdb::Fields({gdb::Field::Make("LAYERKEY", gdb::FieldType::String, 35)}));
    EXPECT_EQ(manager->UpdateUniqueIDTableSeed(workspace, "BROKEN", "LayerKey", "NerinID", keys),
              -1);
    EXPECT_EQ(manager->UpdateUniqueIDTableSeed(workspace, "MISSING", "LayerKey", "NerinID", keys),
              0);

    QvLayer layer;
    layer.SetLayerKey("CATCH");
    layer.SetName("Catchment");
    manager->UpdateLayerKey(workspace, &layer, config);
    // The second identical call must add nothing, while the changed name below adds a row for the
    // same key; together that makes two rows.
    manager->UpdateLayerKey(workspace, &layer, config);
    layer.SetName("Catchment2");
    manager->UpdateLayerKey(workspace, &layer, config);
    auto table = workspace->OpenTable("LAYERKEYTABLE");
    EXPECT_EQ(table->RowCount(), 2);
    // An empty key ends UpdateLayerKey before it touches a table, so the count stays at two.
    layer.SetLayerKey("");
    manager->UpdateLayerKey(workspace, &layer, config);
    EXPECT_EQ(table->RowCount(), 2);
}

TEST_F(TargetLocations, UpdateLayerKeyMakesTheTablesOfAWorkspaceThatHasNone)
{
    auto workspace = gdb::Workspace::Create((Folder() / "empty.gpkg").string());
    // Needed because the call below passes an empty configuration name: the seeds then come from
    // the current configuration.
    manager->SetstrConfigNodeName(config);
    QvLayer layer;
    layer.SetLayerKey("DRAIN");
    layer.SetName("Drainage");
    manager->UpdateLayerKey(workspace, &layer, "");
    EXPECT_EQ(Rows(*workspace, "LAYERKEYTABLE", "LAYERKEY", "LAYERNAME"),
              (std::map<std::string, std::string>{{"DRAIN", "Drainage"}}));
    // The three seed rows show that recording a layer key also made and seeded the identifier
    // table.
    EXPECT_EQ(Rows(*workspace, "NERINIDTABLE", "LAYERKEY", "NERINID").size(), 3u);
}

// Repeats the seeding and layer key checks on a server database and is skipped when the
// environment names none.
TEST_F(TargetLocations, IdentifierTablesOnAMultiUserDatabase)
{
    const char* conninfo = std::getenv("QV_TEST_PG");
    if (!conninfo || !*conninfo)
        GTEST_SKIP() << "QV_TEST_PG names no test database (scripts/with-test-database.sh)";
    // Declared before the workspace, so it is destroyed after it and the schema's guard outlasts
    // the connection that uses it.
    const platform::testkit::TestSchema guard;
    const std::string& schema = guard.Name();
    const std::string path = (Folder() / "hydro.dembrel").string();
    gdb::ConnectionFile::FromConnInfo(conninfo, schema).Write(path);
    auto workspace = gdb::Workspace::Create(path);
    manager->CreateUniqueIdTables(workspace, "NERINIDTABLE", "LAYERKEYTABLE", "LAYERKEY", "NERINID",
                                  "LAYERNAME", config);
    EXPECT_EQ(Rows(*workspace, "NERINIDTABLE", "LAYERKEY", "NERINID"),
              (std::map<std::string, std::string>{
                  {"CATCH", "1000"}, {"DRAIN", "2000"}, {"OTHERS", "0"}}));
    QvLayer layer;
    layer.SetLayerKey("CATCH");
    // The apostrophe checks that a name holding a quote character is stored and compared
    // unchanged; the second call must recognise the pair.
    layer.SetName("O'Neil basin");
    manager->UpdateLayerKey(workspace, &layer, config);
    manager->UpdateLayerKey(workspace, &layer, config);
    EXPECT_EQ(Rows(*workspace, "LAYERKEYTABLE", "LAYERKEY", "LAYERNAME"),
              (std::map<std::string, std::string>{{"CATCH", "O'Neil basin"}}));
    // Seeding opens its own edit session on a workspace not being edited, and that session must
    // have ended by now.
    EXPECT_FALSE(workspace->IsBeingEdited());
}

} // namespace
} // namespace framework
