/*
 * Checks the identifier, edit session, registration and selection helpers of QvUtilsGen against
 * real workspaces in the fixture's temporary folder. The identifier test builds its own component
 * registry and applications, because the answer of SetNerinID depends on whether a manager is
 * registered. The remote test needs a configured server and is skipped without one. Several tests
 * carry state from one step to the next, so their order matters.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Layer.h"
#include "platform/outside/UniqueIdMgr.h"
#include "uniqueid/Register.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace host = platform::host;

class Versioning : public testing_support::UtilsGenTest
{
  protected:
    // Builds three rows, with the identifier unset, 125 and 17, and the names c, c125 and c17. The
    // first test reads them back in this order.
    std::shared_ptr<gdb::Table> Catchments(gdb::Workspace& ws)
    {
        auto table = ws.CreateTable(
            "Catch", gdb::Fields({gdb::Field::Make("NERINID", gdb::FieldType::Integer),
                                  gdb::Field::Make("Name", gdb::FieldType::String, 20)}));
        for (const char* value : {"", "125", "17"}) {
            auto row = table->CreateRow();
            // The empty entry sets no identifier at all, which provides the row without a value.
            if (*value)
                row->SetValue("NERINID", platform::com::Variant(std::string(value)));
            row->SetValue("Name", platform::com::Variant(std::string("c") + value));
            row->Store();
        }
        return table;
    }
};

TEST_F(Versioning, IdentifiersAreReadAndWrittenThroughTheRunningManager)
{
    auto ws = gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "ids"));
    auto table = Catchments(*ws);
    auto rows = table->Search();
    auto empty = rows->NextRow();
    auto first = rows->NextRow();
    auto second = rows->NextRow();
    // The row and the field exist but hold no number, hence -9 and not -9999.
    EXPECT_EQ(utils.GetNerinID(empty.get()), -9);
    // An empty field name falls back to NERINID, so this reads the 125.
    EXPECT_EQ(utils.GetNerinID(first.get(), ""), 125);
    EXPECT_EQ(utils.GetNerinID(first.get(), "GridID"), -9);
    // The lower-case name finds the field Name, so the lookup ignores case.
    EXPECT_EQ(utils.GetValue(first.get(), "name"), "c125");
    EXPECT_TRUE(utils.SetValue(first.get(), "Name", platform::com::Variant("renamed")));
    EXPECT_FALSE(utils.SetValue(first.get(), "Missing", platform::com::Variant("x")));

    platform::com::ComponentRegistry registry;
    host::ComponentCategories categories;
    // This application is started before any component is registered, so no manager is found and
    // SetNerinID answers 0 without touching the row.
    auto bare = host::Application::Create(registry, categories);
    bare->Start();
    EXPECT_EQ(utils.SetNerinID(empty.get(), table, bare.get()), 0);

    platform::outside::RegisterComponents(registry, categories);
    uniqueid::RegisterComponents(registry); // the generator the manager creates
    auto app = host::Application::Create(registry, categories);
    app->Start();
    std::string idTable, keyTable;
    ASSERT_TRUE(
        utils.CreateUniqueIdTables(ws, idTable, keyTable, "LAYERKEY", "NERINID", "LAYERNAME"));
    // Overwriting is off, so the stored 17 is kept and no number is used up. The next call
    // therefore gets 1, and overwriting the 17 afterwards gives 2.
    EXPECT_EQ(utils.SetNerinID(second.get(), table, app.get(), "NERINID", false), 17);
    EXPECT_EQ(utils.SetNerinID(empty.get(), table, app.get()), 1);
    EXPECT_EQ(utils.SetNerinID(second.get(), table, app.get()), 2);
    // Fetching the row again from the table shows that the new identifier was stored and not
    // merely set on the row in hand.
    EXPECT_EQ(table->GetRow(second->OID())->Value("NERINID").ToLong(), 2);
    EXPECT_EQ(utils.SetNerinID(empty.get(), table, app.get(), "Missing"), 0);
}

TEST_F(Versioning, EditSessionsStartOnlyWhereNoneRuns)
{
    auto ws = gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "e"));
    auto table = Catchments(*ws);
    // A file-based database answers true without getting a session, which the next line confirms.
    EXPECT_TRUE(utils.GetWorkspaceEditStatus(ws));
    EXPECT_FALSE(ws->IsBeingEdited());
    // Stopping where no session runs counts as success.
    EXPECT_TRUE(utils.stopEditor(ws, true, "nothing"));

    ASSERT_TRUE(utils.startEditor(ws, table.get()));
    EXPECT_TRUE(ws->IsBeingEdited());
    EXPECT_TRUE(ws->IsInEditOperation());
    // The rows are deleted inside the session, so stopping without saving must bring all three
    // back.
    table->DeleteRows();
    EXPECT_TRUE(utils.stopEditor(ws, false, "Discarded"));
    EXPECT_FALSE(ws->IsBeingEdited());
    EXPECT_EQ(table->RowCount(), 3);

    // A session the user has open is left alone: no second operation inside it.
    ws->StartEditing();
    EXPECT_TRUE(utils.startEditor(ws));
    EXPECT_FALSE(ws->IsInEditOperation());
    ws->StopEditing(false);

    auto shapes = gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::ShapefileFolder, "shp"));
    // A shapefile folder reports success although no session is opened for it.
    EXPECT_TRUE(utils.startEditor(shapes));
    EXPECT_FALSE(shapes->IsBeingEdited());
}

TEST_F(Versioning, ARemoteDatabaseIsEditedAndRegisteredByFeatureDataset)
{
    const std::string path = WorkspacePath(gdb::WorkspaceKind::MultiUserDatabase, "remote");
    if (path.empty())
        GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
    auto ws = gdb::Workspace::Create(path);
    ws->CreateFeatureDataset("Hydro", geometry::SpatialReference::FromEpsg(26915));
    gdb::Fields fields(
        {gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, nullptr)});
    auto top = ws->CreateFeatureClass("Top", fields);
    auto inner = ws->CreateFeatureClass("Inner", fields, gdb::FeatureType::Simple, "Hydro");
    // Top lies outside a feature dataset: the answer is true, yet nothing gets registered.
    EXPECT_TRUE(utils.Try2RegisterAsVersioned(top.get()));
    EXPECT_FALSE(ws->IsRegisteredAsVersioned("Top"));
    // Passing the class Inner registers its feature dataset Hydro, so the check asks for that
    // name.
    EXPECT_TRUE(utils.Try2RegisterAsVersioned(inner.get()));
    EXPECT_TRUE(ws->IsRegisteredAsVersioned("Hydro"));

    // The first call finds the workspace idle, answers false and opens the session; the second
    // finds that session and answers true.
    EXPECT_FALSE(utils.GetWorkspaceEditStatus(ws));
    EXPECT_TRUE(ws->IsBeingEdited());
    EXPECT_TRUE(utils.GetWorkspaceEditStatus(ws));
    // The session was opened by the status call, so the test has to close it itself.
    ws->StopEditing(false);
}

TEST_F(Versioning, SelectionCursorsAddToTheLayersSelection)
{
    const std::string path = WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "sel");
    auto ws = gdb::Workspace::Create(path);
    auto points = ws->CreateFeatureClass(
        "Pts",
        gdb::Fields({gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, nullptr),
                     gdb::Field::Make("V", gdb::FieldType::Integer)}));
    for (int i = 1; i <= 4; ++i) {
        auto feature = points->CreateFeature();
        feature->SetShape(geometry::Geometry::MakePoint({double(i), 0}));
        feature->SetValue("V", platform::com::Variant(i));
        feature->Store();
    }
    host::Layer layer(host::LayerKind::Feature, "Pts", host::DataSource{path, "Pts", "GeoPackage"});
    std::unique_ptr<gdb::Cursor> cursor;
    // Starting at -1 proves that the 0 expected below was written by the call.
    std::int32_t count = -1;
    utils.GetSelectionFCursor(&layer, "", cursor, count);
    EXPECT_EQ(count, 0);
    layer.SetSelection({1});
    utils.GetSelectionFCursor(&layer, "V >= 3", cursor, count);
    // Feature 1 was selected beforehand and the clause adds 3 and 4, which makes three.
    EXPECT_EQ(count, 3);
    // The selection still holds three features at this point, so a count of 0 can only come from
    // the failure path, which also drops the cursor.
    utils.GetSelectionFCursor(&layer, "V = 'x'", cursor, count);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(cursor);

    // Replaces the earlier selection of 1, 3 and 4; without a map nothing is refreshed.
    utils.ReApplySelection(&layer, {2});
    EXPECT_EQ(layer.Selection(), std::vector<std::int64_t>{2});
    std::unique_ptr<gdb::Cursor> rows;
    utils.GetCursor(points, "V < 3", rows);
    ASSERT_TRUE(rows);
    int n = 0;
    while (rows->NextRow())
        ++n;
    // Of the values 1 to 4, only 1 and 2 are below 3.
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(utils.bGeometryOK(&points->GetFeature(1)->Shape()));
    EXPECT_FALSE(utils.bGeometryOK(nullptr));
}

} // namespace
} // namespace framework
