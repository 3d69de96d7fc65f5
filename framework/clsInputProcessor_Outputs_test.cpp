/*
 * Runs the output managers against real workspaces and checks what each leaves behind: the status
 * returned, the questions shown, the rows and datasets stored, and the layers or tables in the
 * map. The fixture creates a target workspace of the kind given as test parameter, points a
 * processor at a loaded configuration, and has helpers that build requests, tables and classes. A
 * test puts its data in place, queues answers for the message boxes it expects, calls a manager,
 * then inspects the result, often through a newly opened workspace. Answers must be queued before
 * the call, because the box is raised inside it.
 */
#include "framework/LayerDialogTestHost.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/clsInputProcessor.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Row.h"
#include "platform/host/Editor.h"
#include "platform/host/StandaloneTable.h"
#include "platform/host/StatusBar.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TestSchema.h"
#include "platform/ui/MsgBox.h"

#include <atomic>
#include <list>
#include <random>
#include <unistd.h>

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace host = platform::host;
namespace ui = platform::ui;
using platform::geometry::GeometryType;

// The output managers on real workspaces of every kind; a multi-user database needs the test
// server that scripts/with-test-database.sh starts.
class OutputManagers : public testing_support::ManagerHostTest,
                       public ::testing::WithParamInterface<gdb::WorkspaceKind>
{
  protected:
    // Leaves before a workspace exists when the kind cannot be tried here. FAIL and GTEST_SKIP
    // both return from SetUp, and GoogleTest then does not run the test body, so no test meets the
    // null workspace.
    void SetUp() override
    {
        ManagerHostTest::SetUp();
        config = manager->LoadXml(WriteConfiguration("lib", testing_support::ToolConfiguration()));
        manager->SetstrConfigNodeName(config);
        path = PathOf(GetParam(), "target");
        if (path.empty()) {
            // A developer without the database sees the multi-user tests skipped; under CI the
            // same gap is a failure, so that it cannot pass unnoticed.
            if (std::getenv("CI"))
                FAIL() << "QV_TEST_PG is not set; run the tests through "
                          "scripts/with-test-database.sh";
            GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
        }
        workspace = gdb::Workspace::Create(path);
        processor.SetContext(manager.get(), config, "Layers");
        map = app->Document()->FocusMap();
    }

    // Gives each kind the form its workspace takes: a plain folder, a .gpkg file, or a connection
    // file. The name is appended directly, so WorkFolder() has to end in a separator. For a
    // database every call adds a schema of its own, which keeps two workspaces of one test (such
    // as "target" and "schema") apart on the same server. An unset or empty QV_TEST_PG gives an
    // empty path, which SetUp tests for.
    std::string PathOf(gdb::WorkspaceKind kind, const std::string& name)
    {
        switch (kind) {
        case gdb::WorkspaceKind::ShapefileFolder:
            return WorkFolder() + name;
        case gdb::WorkspaceKind::PersonalGeodatabase:
            return WorkFolder() + name + ".gpkg";
        default: {
            const char* conninfo = std::getenv("QV_TEST_PG");
            if (!conninfo || !*conninfo)
                return {};
            // A std::list does not move its elements when it grows, so a schema made by an earlier
            // call stays where it is.
            const std::string& schema = m_schemas.emplace_back().Name();
            const std::string file = WorkFolder() + name + ".dembrel";
            gdb::ConnectionFile::FromConnInfo(conninfo, schema).Write(file);
            return file;
        }
        }
    }

    // Builds the request the tests start from: tag "Out", the name used as alias too, and feature
    // dataset "Layers" in the target workspace. The messages quote tag and name, as in "Layer Out
    // (results)". Tests that need another shape, alias or feature dataset override it afterwards.
    QvLayer Output(const std::string& name, std::int16_t rule, std::int16_t type)
    {
        QvLayer layer;
        layer.SetTagName("Out");
        layer.SetName(name);
        layer.SetAlias(name);
        layer.SetCanCreate(rule);
        layer.SetLayerType(type);
        layer.SetShapeType(4);
        layer.SetFeatureType(1);
        layer.SetTargetLocation(path);
        layer.SetTargetDatasets("Layers");
        return layer;
    }

    /// The spatial reference of the feature dataset "fds<number>" that a new output class
    /// "class<number>" is made in; none when the class is not made.
    auto ReferenceOfANewDataset(int number)
    {
        // The number must be new on each call within a test: the workspace lives on, and a dataset
        // that is already there would keep the reference of the earlier case.
        const std::string dataset = "fds" + std::to_string(number);
        QvLayer output =
            Output("class" + std::to_string(number), E_CanCreateOrAppend, FeatureLayer);
        output.SetTargetDatasets(dataset);
        std::string sMsg;
        // A copy of the pointer is handed over, so the fixture's own workspace still refers to the
        // target whatever the manager does with its argument. The other tests do the same.
        auto target = workspace;
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // this function has one to return.
        EXPECT_EQ(processor.OutputFeatureLayerMgr(target, output, nullptr, sMsg), 0) << sMsg;
        // Read through a newly opened workspace, so that the reference is the stored one and not
        // one remembered by the object that created it.
        return gdb::Workspace::Open(path)->FeatureDatasetSpatialReference(dataset);
    }

    // Serves tables and feature classes alike; the target needs a NAME field. Features added this
    // way get no shape, and a count of 0 adds nothing.
    static void AddRows(gdb::Table& table, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto row = table.CreateRow();
            row->SetValue("NAME", platform::com::Variant(std::string("row")));
            row->Store();
        }
    }

    std::shared_ptr<gdb::Table> MakeTable(const std::string& name, int rows)
    {
        auto table = workspace->CreateTable(
            name, gdb::Fields({gdb::Field::MakeOid(),
                               gdb::Field::Make("NAME", gdb::FieldType::String, 20)}));
        AddRows(*table, rows);
        return table;
    }

    // An empty featureDataset puts the class outside any feature dataset. A named one is created
    // on first use and shared afterwards, so several classes can go into it. The reference is
    // always EPSG 26915, which the shapefile test later looks for in its output.
    std::shared_ptr<gdb::FeatureClass> MakeClass(gdb::Workspace& ws, const std::string& name,
                                                 const std::string& featureDataset, int rows)
    {
        const auto sr = std::make_shared<platform::geometry::SpatialReference>(
            platform::geometry::SpatialReference::FromEpsg(26915));
        if (!featureDataset.empty() && !ws.Exists(featureDataset, gdb::DatasetType::FeatureDataset))
            ws.CreateFeatureDataset(featureDataset, *sr);
        auto featureClass = ws.CreateFeatureClass(
            name,
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(GeometryType::Polygon, false, false, sr),
                         gdb::Field::Make("NAME", gdb::FieldType::String, 20)}),
            gdb::FeatureType::Simple, featureDataset);
        AddRows(*featureClass, rows);
        return featureClass;
    }

    // Before everything that may hold a connection to them: dropped last.
    std::list<platform::testkit::TestSchema> m_schemas;
    std::string config;
    // Where the target lies. Output() writes it into each request, and tests reopen the workspace
    // from it. It stays empty when the database is not configured.
    std::string path;
    std::shared_ptr<gdb::Workspace> workspace;
    clsInputProcessor processor;
    std::shared_ptr<host::Map> map;
};

// The derived fixtures add nothing; GoogleTest instantiates by suite name, so separate classes let
// each group of tests have its own workspace kinds.
class OutputTables : public OutputManagers
{
};
class OutputFeatureClasses : public OutputManagers
{
};
class OutputShapefiles : public OutputManagers
{
};

TEST_P(OutputTables, EachRuleIsCarriedOutOnTheTableOfTheWorkspace)
{
    // One row per rule and situation. In the row counts -1 stands for a missing table and 0 for an
    // empty one, and the two must not be mixed up: rule 1 answered Yes ends at -1, rule 3 at 0.
    struct Case {
        const char* what;
        std::int16_t rule;
        int rows;   // -1: no table yet
        int answer; // 0: no question expected
        std::string question;
        std::int16_t status;
        int rowsAfter; // -1: no table afterwards
    };
    const std::string exists = "results already exists for Layer Out (results).";
    // Example, rule 8: a table with two rows is made and the question comes up. Cancel gives
    // status -1 and both rows stay; OK gives 0 and no rows. Rules 0 and 1 can also succeed with no
    // table at the end, since making the new one is left to the tool, while 6 and 7 create the
    // missing table themselves.
    const Case cases[] = {
        {"0 refuses an existing table", 0, 1, ui::kOk,
         exists + " Please remove the dataset before continuing.", -1, 1},
        {"0 lets the tool make a new one", 0, -1, 0, "", 0, -1},
        {"1 deletes it on Yes", 1, 1, ui::kYes,
         exists + "\r\nWould you like to overwrite the dataset ?", 0, -1},
        {"1 keeps it on No", 1, 1, ui::kNo,
         exists + "\r\nWould you like to overwrite the dataset ?", -1, 1},
        {"4 refuses an existing table", 4, 0, ui::kOk,
         exists + "\r\nPlease select a different name before continuing.", -1, 0},
        {"3 empties it without asking", 3, 2, 0, "", 0, 0},
        {"8 keeps the rows on Cancel", 8, 2, ui::kCancel, "Clear all records in results?", -1, 2},
        {"8 empties it on OK", 8, 2, ui::kOk, "Clear all records in results?", 0, 0},
        {"10 empties it without asking", 10, 2, 0, "", 0, 0},
        {"7 asks even for a new table", 7, -1, ui::kOk, "Append records to results?", 0, 0},
        {"6 creates a missing table", 6, -1, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The box count below is checked per case, so the boxes of the previous case must be
        // forgotten first.
        ui().ClearRecord();
        if (workspace->Exists("results"))
            workspace->DeleteDataset("results");
        map->ClearLayers();
        // Removes the first table until none is left; an index counting upwards would skip tables
        // as the list shrinks. A leftover would spoil the expected count of one table.
        while (map->TableCount() > 0)
            map->RemoveTable(map->GetTable(0));
        if (c.rows >= 0)
            MakeTable("results", c.rows);
        // Queued only where a question is expected, together with the text the box must show.
        if (c.answer)
            ui().AnswerMessageBox(c.answer, c.question);
        QvLayer output = Output("results", c.rule, TableLayer);
        std::string sMsg;
        auto target = workspace;
        // No list of deferred actions is passed, so the deletion or emptying is already done when
        // the call returns and the row count can be checked at once.
        EXPECT_EQ(processor.OutputTableLayerMgr(target, output, nullptr, sMsg), c.status);
        // The two checks complement each other: no pending answer means the expected question was
        // asked, and the box count means that no other one was.
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        EXPECT_EQ(ui().MessageBoxes().size(), c.answer ? 1u : 0u);
        auto table = workspace->Exists("results") ? workspace->OpenTable("results") : nullptr;
        EXPECT_EQ(table ? table->RowCount() : -1, c.rowsAfter);
        // After status 0 without a table (rule 0 with nothing there, rule 1 after Yes) there is
        // nothing to hand over, so pTable and the map are checked only where a table remains.
        if (c.status == 0 && c.rowsAfter >= 0) {
            EXPECT_TRUE(output.pTable());
            EXPECT_EQ(map->TableCount(), 1);
        }
    }
}

// Rule 3 asks nothing of its own, so the one queued answer goes to the prompt about unsaved edits.
// Cancelling there has to give -1 with both rows kept; a status of 0 would tell the caller that
// the table is empty when it is not.
TEST_P(OutputTables, RowsTheUserKeepsAreNotHandedOverAsCleared)
{
    MakeTable("results", 2);
    auto editor = host::FindEditor(*app);
    ASSERT_TRUE(editor);
    editor->StartEditing(workspace);
    // Asked to save the edits before the rows go, the user cancels: the output is refused.
    ui().AnswerMessageBox(ui::kCancel);
    QvLayer output = Output("results", 3, TableLayer);
    std::string sMsg;
    auto target = workspace;
    EXPECT_EQ(processor.OutputTableLayerMgr(target, output, nullptr, sMsg), -1);
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    editor->StopEditing(false);
    EXPECT_EQ(workspace->OpenTable("results")->RowCount(), 2);
}

TEST_P(OutputTables, ANamesakeFromAnotherWorkspaceIsLeftAloneAndNothingHappensBeforeAcceptance)
{
    MakeTable("results", 2);
    auto other = gdb::Workspace::Create(WorkFolder() + "other.gpkg");
    other->CreateTable("results", gdb::Fields({gdb::Field::MakeOid()}));
    // It has the same table name as the target's, so only the workspace in its data source tells
    // the two apart.
    auto namesake = std::make_shared<host::StandaloneTable>(
        "results", host::DataSource{WorkFolder() + "other.gpkg", "results", "GeoPackage"});
    map->AddTable(namesake);

    ui().AnswerMessageBox(ui::kYes);
    QvLayer output = Output("results", E_CreatedByBIF, TableLayer);
    std::string sMsg;
    // With this list the manager asks its question during the call but leaves the deletion as an
    // action for the caller to run. The table must still exist after status 0 and go only when the
    // single action is called.
    clsInputProcessor::DeferredActions later;
    auto target = workspace;
    EXPECT_EQ(processor.OutputTableLayerMgr(target, output, nullptr, sMsg, &later), 0);
    EXPECT_TRUE(workspace->Exists("results")); // asked, but nothing done yet
    ASSERT_EQ(later.size(), 1u);
    later.front()();
    EXPECT_FALSE(workspace->Exists("results"));
    EXPECT_TRUE(other->Exists("results"));
    EXPECT_EQ(map->TableCount(), 1); // the other workspace's table stays in the map
}

TEST_P(OutputFeatureClasses, AMissingClassIsCreatedInANewFeatureDatasetOverTheMapExtent)
{
    auto params = Element({config, "ProgParams"});
    params.AppendChild(manager->MasterDocument()->CreateElement("ExpFactor"));
    ASSERT_TRUE(manager->SetProgramParam(std::string_view(config), "ExpFactor", "0.2"));
    auto extentLayer = std::make_shared<host::Layer>(host::LayerKind::Raster, "extent");
    // Worked out with ExpFactor 0.2: the width of 100 grows by 20, 10 on each side, giving -10 to
    // 110; the height of 50 grows by 10, 5 on each side, giving -5 to 55.
    extentLayer->SetAreaOfInterest(host::Extent{0, 0, 100, 50});
    map->AddLayer(extentLayer);
    // Taken before the call, to show that the domain is set on the new dataset's reference and not
    // on the one the map uses.
    const std::string mapReference = map->SpatialReferenceWkt();

    QvLayer output = Output("Basins", E_CanCreateAndClearSilent, FeatureLayer);
    // Differs from the name on purpose: the class must be stored as "Basins", while its layer
    // appears in the map as "Drainage basins".
    output.SetAlias("Drainage basins");
    auto fields = std::make_shared<QvFields>();
    auto field = std::make_shared<QvField>();
    field->SetTagName("AREA");
    field->SetName("AREA");
    field->SetFieldType(3);
    // The field is marked E_NOT and must still be present in the class that is created.
    field->SetMustExist(E_NOT);
    fields->Add(field, "AREA");
    output.SetFields(fields);
    std::string sMsg;
    auto target = workspace;
    ASSERT_EQ(processor.OutputFeatureLayerMgr(target, output, nullptr, sMsg), 0) << sMsg;
    EXPECT_TRUE(ui().MessageBoxes().empty());
    EXPECT_TRUE(processor.bOK);
    EXPECT_EQ(app->GetStatusBar().Message(0), "Layers is created.");
    auto reference = workspace->FeatureDatasetSpatialReference("Layers");
    ASSERT_TRUE(reference);
    const auto domain = reference->Domain();
    EXPECT_DOUBLE_EQ(domain.xMin, -10);
    EXPECT_DOUBLE_EQ(domain.xMax, 110);
    EXPECT_DOUBLE_EQ(domain.yMin, -5);
    EXPECT_GE(domain.yMax, 55);                          // the platform keeps XY domains square
    EXPECT_EQ(map->SpatialReferenceWkt(), mapReference); // the map's own reference is untouched

    auto created = gdb::Workspace::Open(path)->OpenFeatureClass("Basins");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->FeatureDatasetName(), "Layers");
    EXPECT_GE(created->FindField("AREA"), 0);
    ASSERT_TRUE(output.pLayer());
    EXPECT_EQ(output.pLayer()->Name(), "Drainage basins");
    EXPECT_TRUE(map->FindLayer("Drainage basins"));
}

// A workspace the user brought has no identifier tables: an output made or found there gets
// them, so that the first feature stored can be numbered.
TEST_P(OutputFeatureClasses, AnOutputsWorkspaceGetsTheIdentifierTables)
{
    MakeClass(*workspace, "Found", "Layers", 1);
    ASSERT_FALSE(workspace->Exists("NERINIDTABLE") || workspace->Exists("LAYERKEYTABLE"));
    // -1 until the first pass has counted the rows. "Found" already exists and "Made" does not;
    // the second output must find the same number of counters, so the seeding must not be repeated
    // for each output.
    std::int64_t seeds = -1;
    for (const char* name : {"Found", "Made"}) {
        SCOPED_TRACE(name);
        QvLayer output = Output(name, E_CanCreateOrAppend, FeatureLayer);
        std::string sMsg;
        auto target = workspace;
        ASSERT_EQ(processor.OutputFeatureLayerMgr(target, output, nullptr, sMsg), 0) << sMsg;
        const auto stored = gdb::Workspace::Open(path);
        ASSERT_TRUE(stored->Exists("NERINIDTABLE"));
        EXPECT_TRUE(stored->Exists("LAYERKEYTABLE"));
        // OTHERS and the configuration's seeds, made once.
        const auto counters = stored->OpenTable("NERINIDTABLE");
        const gdb::QueryFilter others = gdb::QueryFilter::Where("LAYERKEY = 'OTHERS'");
        EXPECT_EQ(counters->RowCount(&others), 1);
        if (seeds < 0)
            seeds = counters->RowCount();
        EXPECT_EQ(counters->RowCount(), seeds);
    }
}

// A class whose shape neither the command nor the configuration names would take whatever shape
// a guess gave it, and refuse the command's features at its end: it is not made, and the
// refusal names it.
TEST_P(OutputFeatureClasses, AnOutputOfNoShapeIsRefusedByName)
{
    QvLayer output = Output("GlobalWatershed", E_CanCreateOrAppend, FeatureLayer);
    output.SetShapeType(7);
    std::string sMsg;
    auto target = workspace;
    const std::string refusal =
        "The output \"GlobalWatershed\" (Out) cannot be created: neither "
        "the command nor the configuration names the shape of its features.";
    ui().AnswerMessageBox(ui::kOk, refusal);
    EXPECT_NE(processor.OutputFeatureLayerMgr(target, output, nullptr, sMsg), 0);
    // ASSERT, since front() on an empty list would be undefined behaviour. The refusal must reach
    // the user in a box and the caller through sMsg, with the same text.
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes().front().text, refusal);
    EXPECT_NE(sMsg.find(refusal), std::string::npos);
    EXPECT_FALSE(gdb::Workspace::Open(path)->Exists("GlobalWatershed"));
}

TEST_P(OutputFeatureClasses, TheExpansionFactorWidensOrNarrowsTheNewFeatureDataset)
{
    auto params = Element({config, "ProgParams"});
    params.AppendChild(manager->MasterDocument()->CreateElement("ExpFactor"));
    auto extentLayer = std::make_shared<host::Layer>(host::LayerKind::Raster, "extent");
    extentLayer->SetAreaOfInterest(host::Extent{0, 0, 100, 50});
    map->AddLayer(extentLayer);
    // The factor is text, as in the configuration. Half of factor times width is added on each
    // side: -0.9 of 100 takes 45 off each side and leaves 45 to 55. An empty or non-numeric factor
    // changes nothing, nor does -1, which would shrink the extent to no width at all.
    struct Case {
        std::string factor;
        double xMin, xMax;
    };
    int number = 0;
    for (const Case& c : {Case{"0.2", -10, 110}, Case{"", 0, 100}, Case{"wide", 0, 100},
                          Case{"-1", 0, 100}, Case{"-0.9", 45, 55}}) {
        SCOPED_TRACE("ExpFactor " + c.factor);
        manager->SetProgramParam(std::string_view(config), "ExpFactor", c.factor);
        // Each factor needs a feature dataset of its own, fds1 to fds5, because the domain is set
        // when the dataset is made.
        const auto reference = ReferenceOfANewDataset(++number);
        ASSERT_TRUE(reference);
        EXPECT_NEAR(reference->Domain().xMin, c.xMin, 1e-9);
        EXPECT_NEAR(reference->Domain().xMax, c.xMax, 1e-9);
    }
}

// A new feature dataset's XY domain holds the map's data even where that data has no area: a
// horizontal line is squared about its centre, a grid beside it counts with its extent, a lone
// point and a map without layers take the area UTM zone 13 N is meant for (from 166 021 m east
// on the equator).
TEST_P(OutputFeatureClasses, TheNewFeatureDatasetsDomainHoldsTheMapsData)
{
    const auto utm = std::make_shared<platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(32613));
    // The map, the classes and the grid all share this reference, so the expected numbers are the
    // input coordinates without any projection.
    map->SetSpatialReference(utm->Wkt());
    const std::string inputs = WorkFolder() + "inputs.gpkg";
    auto store = gdb::Workspace::Create(inputs);
    // Stores one feature of the given shape in a new class of the inputs workspace and returns a
    // layer that reads it through its data source. Each call needs a name not used before.
    const auto layerOf = [&](const std::string& name, const platform::geometry::Geometry& shape) {
        auto featureClass = store->CreateFeatureClass(
            name,
            gdb::Fields(
                {gdb::Field::MakeOid(), gdb::Field::MakeShape(shape.Type(), false, false, utm)}),
            gdb::FeatureType::Simple, "");
        auto feature = featureClass->CreateFeature();
        feature->SetShape(shape);
        feature->Store();
        return std::make_shared<host::Layer>(host::LayerKind::Feature, name,
                                             host::DataSource{inputs, name, "GeoPackage"});
    };
    const auto line = layerOf("line", platform::geometry::Geometry::MakePolyline(
                                          {{{500075, 4399535}, {500915, 4399535}}}));
    const auto point = layerOf("point", platform::geometry::Geometry::MakePoint({500075, 4399535}));
    fs::create_directories(WorkFolder() + "grids");
    // The grid starts at its upper left corner, with 40 columns and 30 rows of 30 m: 500000 to
    // 501200 in x and 4400000 down to 4399100 in y. The line lies within it, so the two together
    // have the grid's extent.
    platform::testkit::WriteGeoTiff(
        WorkFolder() + "grids/dem.tif",
        platform::raster::Grid<float>(platform::raster::GridGeometry(500000, 4400000, 30, 40, 30),
                                      1.0f),
        utm->Wkt());
    const auto grid = std::make_shared<host::Layer>(
        host::LayerKind::Raster, "dem", host::DataSource{WorkFolder() + "grids", "dem", "GeoTIFF"});
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<host::Layer>> layers;
        // A lone point does give the map an extent, though one without area, so bOK is true there
        // and false only without layers. Both cases still end with the domain of the zone.
        bool extent; // the map has an extent (bOK)
        double xMin, yMin, xMax, yMax;
    };
    // The line runs 840 m from 500075 to 500915 and has no height, so the domain reaches 420 m
    // above and below its y of 4399535.
    const Case cases[] = {
        {"a horizontal line", {line}, true, 500075, 4399535 - 420, 500915, 4399535 + 420},
        {"a grid beside it", {grid, line}, true, 500000, 4399100, 501200, 4400000},
        {"a point", {point}, true, 166021.44, 0, 833978.56, 9329005.18},
        {"no layer", {}, false, 166021.44, 0, 833978.56, 9329005.18},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map->ClearLayers();
        for (const auto& layer : c.layers)
            map->AddLayer(layer);
        const auto reference = ReferenceOfANewDataset(++number);
        EXPECT_EQ(processor.bOK, c.extent);
        ASSERT_TRUE(reference);
        const auto domain = reference->Domain();
        EXPECT_NEAR(domain.xMin, c.xMin, 1.0);
        EXPECT_NEAR(domain.yMin, c.yMin, 1.0);
        // the platform keeps XY domains square
        EXPECT_GE(domain.xMax, c.xMax - 1.0);
        EXPECT_GE(domain.yMax, c.yMax - 1.0);
        // Squaring lengthens the shorter side, so the upper bounds are only minimums and the
        // longer side is what must match. For the grid that is 1200 against 900: the domain may
        // reach above 4400000, but it must not be wider than 1200.
        EXPECT_NEAR(std::max(domain.Width(), domain.Height()),
                    std::max(c.xMax - c.xMin, c.yMax - c.yMin), 1.0);
    }
}

TEST_P(OutputFeatureClasses, SubtypesComeFromTheSchemaClass)
{
    // For the multi-user kind this second call to PathOf makes another schema, so the design class
    // and the output, both named "Basins", do not collide.
    auto schema = gdb::Workspace::Create(PathOf(GetParam(), "schema"));
    auto design = MakeClass(*schema, "Basins", "Design", 0);
    design->AddField(gdb::Field::Make("KIND", gdb::FieldType::Integer));
    design->SetSubtypeFieldName("KIND");
    design->AddSubtype(1, "Main");
    design->AddSubtype(2, "Side");

    QvLayer output = Output("Basins", E_CanCreateOrAppend, FeatureLayer);
    // Feature dataset and class within the schema workspace, as created just above.
    output.SetSubTypeName("Design/Basins");
    // The request declares KIND itself, while the subtype field's role and its codes are taken
    // from the design class.
    auto fields = std::make_shared<QvFields>();
    auto field = std::make_shared<QvField>();
    field->SetTagName("KIND");
    field->SetName("KIND");
    field->SetFieldType(1);
    field->SetMustExist(E_NOT);
    fields->Add(field, "KIND");
    output.SetFields(fields);
    std::string sMsg;
    auto target = workspace;
    ASSERT_EQ(processor.OutputFeatureLayerMgr(target, output, schema, sMsg), 0) << sMsg;
    // Reopened, so that the subtypes compared are the stored ones.
    auto created = gdb::Workspace::Open(path)->OpenFeatureClass("Basins");
    ASSERT_TRUE(created);
    EXPECT_EQ(modUtils::UCase(created->SubtypeFieldName()), "KIND"); // PostgreSQL folds case
    EXPECT_EQ(created->Subtypes(),
              (std::vector<gdb::Subtype>{gdb::Subtype{1, "Main"}, gdb::Subtype{2, "Side"}}));
}

TEST_P(OutputFeatureClasses, AClassOutsideTheTargetFeatureDatasetIsUsedOnlyWhenConfirmed)
{
    MakeClass(*workspace, "Basins", "Other", 3);
    MakeClass(*workspace, "Loose", "", 0);
    struct Case {
        std::string name;
        std::string foundIn;
        int answer;
        std::int16_t status;
    };
    // Declining gives status 1 here, not the -1 of the table rules, and the three features stay.
    // For "Loose", which is in no feature dataset, the text between "found in: " and the question
    // mark is empty.
    for (const Case& c : {Case{"Basins", "Other", ui::kCancel, 1}, Case{"Loose", "", ui::kOk, 0}}) {
        SCOPED_TRACE(c.name);
        ui().AnswerMessageBox(c.answer, "Overwrite " + c.name + " found in: " + c.foundIn +
                                            "?\r\nTargetDatasets was set to: Layers under " + path);
        QvLayer output = Output(c.name, E_CanCreateOrAppend, FeatureLayer);
        std::string sMsg;
        auto target = workspace;
        EXPECT_EQ(processor.OutputFeatureLayerMgr(target, output, nullptr, sMsg), c.status) << sMsg;
        EXPECT_EQ(ui().PendingAnswers(), 0u);
    }
    EXPECT_EQ(workspace->OpenFeatureClass("Basins")->FeatureCount(), 3);
}

// A folder's feature dataset is its subfolder: the missing shapefile is made there, as a
// geodatabase's class is made in its feature dataset, in the reference of the request's inputs,
// and its features are numbered from the identifier tables of the target folder, one set for
// the folder and its feature datasets.
TEST_P(OutputShapefiles, AMissingShapefileIsMadeInItsFeatureDatasetsFolder)
{
    auto input = gdb::Workspace::Create(WorkFolder() + "inputs");
    auto areas = std::make_shared<QvLayer>();
    areas->SetTagName("areas");
    areas->SetForInput(true);
    areas->SetpLayer(std::make_shared<host::Layer>(
        host::LayerKind::Feature, "areas",
        host::DataSource{input->PathName(), MakeClass(*input, "areas", "", 0)->Name(),
                         "Shapefile"}));
    auto inputs = std::make_shared<QvLayers>();
    inputs->Add(areas, "areas");
    // Hands the request's inputs to the processor; this has to come before the output manager
    // looks for their reference.
    processor.init(inputs, std::make_shared<common::dCollection>(), manager.get(), 0);
    QvLayer output = Output("streams", E_CanCreateAndClearSilent, FeatureLayer);
    // Replaces the type set by Output(); 3 must come out as a polyline.
    output.SetShapeType(3);
    std::string sMsg;
    auto target = workspace;
    EXPECT_EQ(processor.OutputShapeFileMgr(target, output, sMsg), 0) << sMsg;
    EXPECT_TRUE(ui().MessageBoxes().empty());
    const fs::path folder = fs::path(path) / "Layers";
    const auto made = gdb::Workspace::Open(folder.string());
    EXPECT_EQ(made->OpenFeatureClass("streams")->ShapeType(), GeometryType::Polyline);
    EXPECT_EQ(made->OpenFeatureClass("streams")->GetSpatialReference()->Epsg(), 26915);
    // The identifier tables belong in the target folder and not in its "Layers" subfolder, where a
    // second set would number features separately.
    EXPECT_FALSE(made->Exists("NERINIDTABLE") || made->Exists("LAYERKEYTABLE"));
    EXPECT_TRUE(workspace->Exists("NERINIDTABLE") && workspace->Exists("LAYERKEYTABLE"));
    ASSERT_TRUE(output.pLayer());
    // Compared as paths, so that repeated separators make no difference.
    EXPECT_EQ(fs::path(output.pLayer()->Source().workspace), folder);
    EXPECT_TRUE(map->FindLayer("streams"));
}

TEST_P(OutputShapefiles, TheShapefileFoundIsEmptiedNotANamesakeInTheMap)
{
    // Created by hand, so that the shapefile is already in place when the manager looks for it.
    fs::create_directories(fs::path(path) / "Layers");
    auto folder = gdb::Workspace::Open((fs::path(path) / "Layers").string());
    MakeClass(*folder, "streams", "", 2);
    auto elsewhere = gdb::Workspace::Create(WorkFolder() + "elsewhere");
    // Four features against two in the target, so that emptying the wrong shapefile would show in
    // the counts.
    MakeClass(*elsewhere, "streams", "", 4);
    auto namesake = std::make_shared<host::Layer>(
        host::LayerKind::Feature, "streams",
        host::DataSource{WorkFolder() + "elsewhere", "streams", "Shapefile"});
    map->AddLayer(namesake);

    QvLayer output = Output("streams", E_CanCreateAndClear, FeatureLayer);
    std::string sMsg;
    auto target = workspace;
    EXPECT_EQ(processor.OutputShapeFileMgr(target, output, sMsg), 0) << sMsg;
    EXPECT_EQ(gdb::Workspace::Open((fs::path(path) / "Layers").string())
                  ->OpenFeatureClass("streams")
                  ->FeatureCount(),
              0);
    EXPECT_EQ(elsewhere->OpenFeatureClass("streams")->FeatureCount(), 4);
    ASSERT_TRUE(output.pLayer());
    EXPECT_NE(output.pLayer(), namesake);
    // The namesake's layer and the one added for the output: sharing a name must not make the
    // manager reuse the layer already there.
    EXPECT_EQ(map->LayerCount(), 2);

    // Rule 1: Yes deletes this shapefile and leaves the namesake's layer in the map.
    ui().AnswerMessageBox(ui::kYes, "streams already exists for Layer Out (streams).\r\n Would "
                                    "you like to overwrite the dataset ?");
    QvLayer replaced = Output("streams", E_CreatedByBIF, FeatureLayer);
    // Set again because the first call was given this variable and may have changed it.
    target = workspace;
    EXPECT_EQ(processor.OutputShapeFileMgr(target, replaced, sMsg), 0) << sMsg;
    EXPECT_FALSE(fs::exists(fs::path(path) / "Layers" / "streams.shp"));
    EXPECT_TRUE(elsewhere->Exists("streams"));
    EXPECT_TRUE(map->FindLayer("streams"));
}

// GoogleTest requires suffixes that are unique within an instantiation and free of spaces and
// punctuation. A further workspace kind would fall into the default and clash with the multi-user
// one if both were in the same list.
std::string KindName(const ::testing::TestParamInfo<gdb::WorkspaceKind>& info)
{
    switch (info.param) {
    case gdb::WorkspaceKind::ShapefileFolder:
        return "ShapefileFolder";
    case gdb::WorkspaceKind::PersonalGeodatabase:
        return "PersonalGeodatabase";
    default:
        return "MultiUserDatabase";
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, OutputTables,
                         ::testing::Values(gdb::WorkspaceKind::PersonalGeodatabase,
                                           gdb::WorkspaceKind::MultiUserDatabase),
                         KindName);
INSTANTIATE_TEST_SUITE_P(Databases, OutputFeatureClasses,
                         ::testing::Values(gdb::WorkspaceKind::PersonalGeodatabase,
                                           gdb::WorkspaceKind::MultiUserDatabase),
                         KindName);
// Only the folder kind fits here, since the tests work on subfolders and .shp files on disk.
INSTANTIATE_TEST_SUITE_P(Folders, OutputShapefiles,
                         ::testing::Values(gdb::WorkspaceKind::ShapefileFolder), KindName);

} // namespace
} // namespace framework
