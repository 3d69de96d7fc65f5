/*
 * Drives the identifier tables window through its own controls and checks the outcome twice: in
 * the window's lists and in the store itself. The fixture makes a store with one feature class,
 * puts two layers of it on the map, runs the command that creates the tables and keeps the window
 * that opens. Stored seeds are read back through GDAL rather than the gdb classes, so a value held
 * only in memory would not pass. Message boxes and popup menus are answered by script, so a test
 * gives the answer before the click that asks. The PostGIS fixture changes only where the store is
 * and inherits the rest.
 */
#include "platform/com/Variant.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/outside/IUniqueIdGen.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/MsgBox.h"
#include "utilities/ToolgroveTestFixture.h"
#include "utilities/frmNerinID.h"

#include <gdal.h>
#include <gtest/gtest.h>
#include <map>
#include <ogr_api.h>

namespace utilities
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace ui = platform::ui;

// The program knows the store by path and GDAL by gdalName; the two differ only for a multi-user
// database. StorePath is called from SetUp and not from a constructor, so a derived fixture's
// override and its members are ready by then.
class TablesManager : public testing_support::ToolgroveTest
{
  protected:
    void SetUp() override
    {
        ToolgroveTest::SetUp();
        const std::string store = StorePath();
        // GTEST_SKIP returns from SetUp, and googletest then leaves out the test body, so no test
        // runs with a null window.
        if (store.empty())
            GTEST_SKIP() << "no test database (scripts/with-test-database.sh)";
        auto workspace = gdb::Workspace::Create(store);
        path = workspace->PathName();
        gdalName = path;
        // Here the path leads to a connection file, which GDAL cannot read as a dataset. Its
        // contents become a PG: connection string, and active_schema lets the tables be found by
        // their bare names.
        if (workspace->Kind() == gdb::WorkspaceKind::MultiUserDatabase) {
            const auto connection = gdb::ConnectionFile::Read(path);
            gdalName = "PG:" + connection.ConnInfo() + " active_schema=" + connection.schema;
        }
        gdb::Fields definition(
            {gdb::Field::MakeOid(),
             gdb::Field::MakeShape(geo::GeometryType::Point, false, false,
                                   std::make_shared<const geo::SpatialReference>(
                                       geo::SpatialReference::FromEpsg(32613)))});
        workspace->CreateFeatureClass("Gages", definition);
        // Two layers on one workspace: it is offered once.
        for (const char* name : {"Gages", "Gages again"})
            app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
                platform::host::LayerKind::Feature, name,
                platform::host::DataSource{path, "Gages", "GeoPackage"}));
        workspace.reset(); // the checks read the tables through connections of their own
        // The layers have to be on the map before this click, since the window offers the
        // workspaces behind them.
        Click("CreateIDTables");
        window = Toolgrove9Context::Instance().Forms().Default<frmNerinID>();
        ASSERT_TRUE(window->Visible());
    }
    /// Where the layer and the tables live: a GeoPackage here.
    virtual std::string StorePath() { return (Folder() / "hydro.gpkg").string(); }
    // The seeds of NERINIDTABLE by layer key, as OGR reads the store.
    std::map<std::string, double> Seeds()
    {
        std::map<std::string, double> seeds;
        GDALAllRegister();
        GDALDatasetH dataset = GDALOpenEx(gdalName.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                          nullptr, nullptr, nullptr);
        EXPECT_NE(dataset, nullptr) << path;
        // EXPECT is used with a plain return because googletest's ASSERT macros need a function
        // that returns void. A caller then compares against an empty map and fails there as well.
        if (dataset == nullptr)
            return seeds;
        OGRLayerH table = GDALDatasetGetLayerByName(dataset, "NERINIDTABLE");
        // The second lookup serves a store that keeps the table's name in lower case, as
        // PostgreSQL does with unquoted names.
        if (table == nullptr)
            table = GDALDatasetGetLayerByName(dataset, "nerinidtable");
        EXPECT_NE(table, nullptr);
        if (table != nullptr) {
            OGR_L_ResetReading(table);
            while (OGRFeatureH row = OGR_L_GetNextFeature(table)) {
                // A key that occurs in two rows keeps the value of the row read last, so comparing
                // whole maps does not reveal duplicate keys.
                seeds[OGR_F_GetFieldAsString(row, OGR_F_GetFieldIndex(row, "LAYERKEY"))] =
                    OGR_F_GetFieldAsDouble(row, OGR_F_GetFieldIndex(row, "NERINID"));
                // OGR_L_GetNextFeature hands the feature over to the caller, so each one is
                // destroyed here, before the dataset that owns the layer is closed.
                OGR_F_Destroy(row);
            }
        }
        GDALClose(dataset);
        return seeds;
    }
    // Adds a new row and does not look for one with the same key, so it is meant for keys the
    // table lacks. It writes behind the window's back; the list is compared only after an Apply.
    void SetSeed(const std::string& key, double seed)
    {
        auto table = gdb::Workspace::Open(path)->OpenTable("NERINIDTABLE");
        auto row = table->CreateRow();
        row->SetValue("LAYERKEY", key);
        row->SetValue("NERINID", seed);
        row->Store();
    }
    // An answer to a question that the window will ask must be set before this call, because the
    // click runs the whole update before it returns.
    void Apply(const std::string& rid)
    {
        window->Text1.SetText(rid);
        window->cmdApply.RaiseClick();
    }

    std::string path;
    std::string gdalName; ///< the store as GDAL opens it
    std::shared_ptr<frmNerinID> window;
};

// The same manager on a PostGIS schema, where many users share the tables.
class TablesManagerOnPostgis : public TablesManager
{
  protected:
    std::string StorePath() override
    {
        return m_stores.Path(gdb::WorkspaceKind::MultiUserDatabase);
    }

  private:
    gdb::testing_support::TestWorkspaces m_stores;
};

// Applying region 3 keeps a seed's lowest seven digits and puts the region in front: 12000345
// leaves 2000345 and becomes 32000345, while 0 becomes 30000000. The doubles can be compared
// exactly, since whole numbers of this size have no rounding error.
TEST_F(TablesManagerOnPostgis, TheTablesAreMadeSeededAndTheRegionApplied)
{
    EXPECT_EQ(window->WorkspacePaths(), std::vector<std::string>{path});
    EXPECT_EQ(Seeds(), (std::map<std::string, double>{{"OTHERS", 0}}));
    SetSeed("A", 1.2e7 + 345);
    Apply("3");
    EXPECT_EQ(Seeds(), (std::map<std::string, double>{{"OTHERS", 3e7}, {"A", 3e7 + 2e6 + 345}}));
    ASSERT_EQ(window->lvNerinIDTable.ListItems().size(), 2u);
}

// Follows the seeds through two regions with a generated identifier in between, so later
// expectations depend on the earlier steps. The remainder keeps its sign: -12000345 leaves
// -2000345, and region 3 makes it 30000000 - 2000345 = 27999655.
TEST_F(TablesManager, TheTablesAreMadeAndListedAndTheRegionGoesInFrontOfEverySeed)
{
    EXPECT_EQ(window->WorkspacePaths(), std::vector<std::string>{path});
    EXPECT_EQ(window->txtTargetLocation.Text(), "Target location is not defined.");
    EXPECT_EQ(Seeds(), (std::map<std::string, double>{{"OTHERS", 0}}));
    ASSERT_EQ(window->lvNerinIDTable.ListItems().size(), 1u);
    EXPECT_EQ(window->lvNerinIDTable.ListItems()[0].text, "OTHERS");
    EXPECT_EQ(window->lvNerinIDTable.ColumnHeaders(),
              (std::vector<std::string>{"LAYER KEY", "NERIN ID"}));

    SetSeed("A", 1.2e7 + 345);
    SetSeed("B", -(1.2e7 + 345));
    Apply("3");
    EXPECT_EQ(Seeds(), (std::map<std::string, double>{
                           {"OTHERS", 3e7}, {"A", 3e7 + 2e6 + 345}, {"B", 3e7 - (2e6 + 345)}}));
    // The generator numbers on from the new seed: RID x 10^7 + counter + 1.
    const auto generator = std::dynamic_pointer_cast<platform::outside::IUniqueIdGen>(
        platform::com::ComponentRegistry::Instance().Create("Serialith9.UniqueIDGen"));
    ASSERT_TRUE(generator);
    const auto gages = gdb::Workspace::Open(path)->OpenFeatureClass("Gages");
    // No row has the key Gages, so the number comes from the OTHERS seed, which moves to 30000001.
    // That is why the last Apply leaves OTHERS at 20000001 and not at 20000000.
    EXPECT_EQ(generator->GetUniqueId("Gages", gages, 1), 3e7 + 1);
    // 2.5 is applied as 2; every seed goes down, so the user is asked first.
    ui().AnswerMessageBox(ui::kNo);
    Apply("2.5");
    EXPECT_EQ(Seeds().at("A"), 3e7 + 2e6 + 345) << "No writes nothing";
    ui().AnswerMessageBox(ui::kYes);
    Apply("2.5");
    // B's seed is positive since the first Apply: its lowest seven digits are 7999655; the
    // generator's block moved OTHERS on by one.
    EXPECT_EQ(Seeds(), (std::map<std::string, double>{
                           {"OTHERS", 2e7 + 1}, {"A", 2e7 + 2e6 + 345}, {"B", 2e7 + 7999655}}));

    // The entry is checked as soon as the text changes, without a click on Apply. Clearing the
    // record on each pass leaves just that pass's message to compare, which also shows that
    // putting the text back to 0 raises no second one.
    for (const char* bad : {"-1", "211", "abc"}) {
        SCOPED_TRACE(bad);
        ui().ClearRecord();
        ui().AnswerMessageBox(ui::kOk);
        window->Text1.SetText(bad);
        EXPECT_EQ(Messages(), std::vector<std::string>{std::string(bad) + " is not a valid RID."});
        EXPECT_EQ(window->Text1.Text(), "0");
    }
}

// Goes through the row editor on both tabs. The popup choice is set before each right click,
// because the click opens the menu and acts on the choice at once.
TEST_F(TablesManager, RowsAreAddedAndEditedWithTheirEntriesChecked)
{
    window->TabStrip1.SetListIndex(1);
    // A right click on the empty part of the layer-key list offers Add only.
    ui().AnswerPopupMenu("Add");
    ui::FormScript("frmNerinID")
        .Run("right click below the rows",
             [](ui::Form& form) {
                 auto& list = static_cast<frmNerinID&>(form).lvLayerKeyTable;
                 // Row -1 stands for a pointer below the last row, which is what disables Edit and
                 // leaves Add enabled.
                 list.SetPointerRow(-1);
                 list.RaiseMouse(0, ui::kRightButton, 0, 0, 0);
             })
        .Apply(*window);
    EXPECT_FALSE(window->mnuCommands(0).Enabled());
    EXPECT_TRUE(window->mnuCommands(1).Enabled());
    auto* editor = window->RowEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->Visible());
    EXPECT_EQ(editor->Caption(), "Edit LayerKey Table");
    EXPECT_EQ(editor->Label1.Caption(), "LAYERNAME");
    EXPECT_EQ(editor->Label2.Caption(), "LAYERKEY");
    ui().AnswerMessageBox(ui::kOk);
    editor->cmdOK.RaiseClick();
    // A refused entry leaves the editor open with its row, so the same editor takes the corrected
    // texts next.
    EXPECT_EQ(Messages(), std::vector<std::string>{"Entry for LAYERNAME cannot be blank."});
    editor->Text1.SetText("Gages");
    editor->Text2.SetText("GAGE");
    editor->cmdOK.RaiseClick();
    EXPECT_FALSE(editor->IsLoaded());
    ASSERT_EQ(window->lvLayerKeyTable.ListItems().size(), 1u);
    EXPECT_EQ(window->lvLayerKeyTable.ListItems()[0].text, "Gages");

    // The seed's identifier must fit a long integer.
    window->TabStrip1.SetListIndex(0);
    ui().AnswerPopupMenu("Edit");
    ui::FormScript("frmNerinID").ClickRow("lvNerinIDTable", 0, ui::kRightButton).Apply(*window);
    // The editor is asked for again, as the earlier one was unloaded by its OK.
    editor = window->RowEditor();
    ASSERT_TRUE(editor && editor->Visible());
    EXPECT_EQ(editor->Label2.Caption(), "NERINID");
    // 2147483648 is one more than the largest signed 32-bit number, and -1 shows that negative
    // identifiers are refused too.
    for (const char* bad : {"2147483648", "-1"}) {
        ui().ClearRecord();
        ui().AnswerMessageBox(ui::kOk);
        editor->Text2.SetText(bad);
        editor->cmdOK.RaiseClick();
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{std::string(bad) + " is not a valid entry for NERINID"});
    }
    // Blanks around the number are accepted and do not reach the table.
    editor->Text2.SetText(" 12 ");
    editor->cmdOK.RaiseClick();
    EXPECT_EQ(Seeds().at("OTHERS"), 12);

    // Closing the editor after Add leaves no half-made row behind.
    ui().AnswerPopupMenu("Add");
    ui::FormScript("frmNerinID").ClickRow("lvNerinIDTable", 0, ui::kRightButton).Apply(*window);
    // Unloads the way the close box does. Add has already made a row by then, and the single seed
    // left is OTHERS, so that row was deleted again.
    window->RowEditor()->Unload(ui::kFormControlMenu);
    EXPECT_EQ(Seeds().size(), 1u);
}

} // namespace
} // namespace utilities
