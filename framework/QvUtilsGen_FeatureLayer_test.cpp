/*
 * Runs CreateFeatureLayerFromQvLayer on stores made for each test and checks both its return code
 * and what is left in the store. The fixture builds a small definition that each test bends to its
 * case: creation from nothing, an existing class under different creation rules, failures, and
 * column widths. The width tests read the result with psql or ogrinfo in a separate process, so
 * that what counts is what another program sees. Where no test database is named, the multi-user
 * database is left out.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Layer.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/ui/MsgBox.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace geometry = platform::geometry;

class FromDefinition : public testing_support::UtilsGenTest
{
  protected:
    // Gives a feature layer definition with one long integer column, NerinID. The creation rule of
    // the column is left as QvField sets it, and the tests expect the column to be made, so that
    // default has to be one that AddMissingFields creates for.
    std::shared_ptr<QvLayer> Definition(const std::string& name, int shapeType,
                                        const std::string& dataset = "")
    {
        auto definition = std::make_shared<QvLayer>();
        definition->SetName(name);
        // Alias and name differ on purpose: the class must be found under the name, while the
        // layer must show the alias.
        definition->SetAlias(name + " layer");
        definition->SetTagName(name);
        definition->SetLayerType(framework::FeatureLayer);
        definition->SetShapeType(shapeType);
        definition->SetFeatureType(1);
        definition->SetTargetDatasets(dataset);
        // Matters only to tests that pass an empty workspace pointer; a workspace passed in is
        // used instead of this location.
        definition->SetTargetLocation((Folder() / "out" / "target.mdb").string());
        auto fields = std::make_shared<QvFields>();
        auto id = std::make_shared<QvField>();
        id->SetName("NerinID");
        id->SetTagName("NerinID");
        id->SetFieldType(1);
        fields->Add(id, "NerinID");
        definition->SetFields(fields);
        return definition;
    }
};

TEST_F(FromDefinition, AMissingGeodatabaseDatasetAndClassAreCreatedAndBound)
{
    auto definition = Definition("Watershed", 4, "Hydro");
    QvUtilsGen::WorkspacePtr workspace;
    // Starts as true, so that the check for false below proves that the call writes the flag.
    bool existed = true;
    // No spatial reference and a grid size of 0 are passed, so this also runs the fallback
    // reference in CreateDataset and the computed grid in CreateGeometryField.
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(definition.get(), workspace, "OBJECTID", "SHAPE",
                                                  nullptr, nullptr, 0, &existed),
              0);
    EXPECT_FALSE(existed);
    ASSERT_TRUE(workspace);
    // The definition asks for target.mdb, yet the file expected on disk is a GeoPackage of the
    // same base name.
    EXPECT_TRUE(fs::exists(Folder() / "out" / "target.gpkg"));
    ASSERT_TRUE(definition->pLayer());
    EXPECT_EQ(definition->pLayer()->Name(), "Watershed layer");
    auto created = workspace->OpenFeatureClass("Watershed");
    EXPECT_EQ(created->FeatureDatasetName(), "Hydro");
    EXPECT_EQ(created->ShapeType(), geometry::GeometryType::Polygon);
    EXPECT_GE(created->FindField("NerinID"), 0);
}

TEST_F(FromDefinition, AnExistingClassIsCheckedAndClearedByTheCreationRule)
{
    auto workspace = gdb::Workspace::Create((Folder() / "out" / "target.mdb").string());
    // The class is made outside any dataset and with only a shape column, so that both the dataset
    // check and the adding of NerinID have something to find.
    auto points = workspace->CreateFeatureClass(
        "Outlets",
        gdb::Fields({gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, nullptr)}));
    // Three rows, so that a kept class and a cleared one can be told apart by the row count.
    for (int i = 0; i < 3; ++i) {
        auto feature = points->CreateFeature();
        feature->SetShape(geometry::Geometry::MakePoint({double(i), 0}));
        feature->Store();
    }
    bool existed = false;
    // Shape type 3 against a class of points: the call must stop at -1 and bind nothing, but still
    // report that the class exists.
    auto lines = Definition("Outlets", 3);
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(lines.get(), workspace, "OBJECTID", "SHAPE",
                                                  nullptr, nullptr, 0, &existed),
              -1);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(lines->pLayer());

    // Shape type 7 gets past the shape check, and the dataset Hydro does not match a class that
    // lies in none. The result is therefore -2, with the layer bound nevertheless.
    auto any = Definition("Outlets", 7, "Hydro");
    any->SetCanCreate(E_CanCreateAndClearVerbose);
    // The answer has to be set up before the call, which asks in the middle of its work. Cancel
    // must leave all three rows in place.
    ui().AnswerMessageBox(platform::ui::kCancel, "Clear all records in Outlets");
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(any.get(), workspace), -2);
    EXPECT_TRUE(any->pLayer());
    EXPECT_EQ(points->RowCount(), 3);

    // Shape and dataset both match here, so the result is 0, and the silent rule empties the class
    // without a question.
    auto silent = Definition("Outlets", 1);
    silent->SetCanCreate(E_CanCreateAndClearSilent);
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(silent.get(), workspace), 0);
    EXPECT_EQ(points->RowCount(), 0);
    EXPECT_GE(points->FindField("NerinID"), 0);
}

TEST_F(FromDefinition, FailuresAreNeverReportedAsDone)
{
    // Stays empty through both calls, because each returns before it has a workspace to hand back.
    QvUtilsGen::WorkspacePtr none;
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(nullptr, none), -10);
    auto nowhere = Definition("Watershed", 4);
    nowhere->SetTargetLocation("");
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(nowhere.get(), none), -20);

    // A name the store cannot hold: the class is not made and the call says so.
    auto shapes = gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::ShapefileFolder, "shp"));
    // The name has none of the characters that CleanFeatureClassName looks for, so it reaches the
    // store as it is and the refusal comes from there. CreateWorkspaceFeatureClass turns that into
    // a null class and the call into -40.
    auto bad = Definition("1_starts_with_digit_and_is_far_too_long_for_any_store", 4);
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(bad.get(), shapes), -40);
    EXPECT_FALSE(bad->pLayer());

    // A raster definition is not an error: the call returns 0 and makes no class for it.
    auto raster = Definition("fdr", 4);
    raster->SetLayerType(RasterLayer);
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(raster.get(), shapes), 0);

    // The shape type of the definition plays no part for a table. The column check below shows
    // that a table created without fields gets them from AddMissingFields.
    auto table = Definition("Gages", 4);
    table->SetLayerType(TableLayer);
    bool existed = true;
    EXPECT_EQ(utils.CreateFeatureLayerFromQvLayer(table.get(), shapes, "OBJECTID", "SHAPE", nullptr,
                                                  nullptr, 0, &existed),
              0);
    EXPECT_FALSE(existed);
    auto created = std::dynamic_pointer_cast<gdb::Table>(table->pTable());
    ASSERT_TRUE(created);
    EXPECT_GE(created->FindField("NerinID"), 0);
}

// The watershed fields of the server's configuration on a multi-user database: a long integer
// and texts declared without a width hold any 32-bit value and any length, as the database reads
// them from another connection; a text's or a decimal number's width given stays as given, and a
// long integer with a width is an integer column all the same.
TEST_F(FromDefinition, FieldsWithoutAWidthHoldAnyValueOnAMultiUserDatabase)
{
    const std::string path = WorkspacePath(gdb::WorkspaceKind::MultiUserDatabase, "server");
    // Skipped rather than failed, since the test needs a server that not every machine has.
    if (path.empty())
        GTEST_SKIP() << "QV_TEST_PG names no test database (scripts/with-test-database.sh)";
    auto definition = Definition("GlobalWatershed", 4);
    definition->SetTargetLocation(path);
    auto fields = std::make_shared<QvFields>();
    // The last two numbers are the width and the decimals; where they are left out or 0, the
    // column has no width. Mean has decimals but no width, Code a width on a long integer, and Q2
    // both.
    for (auto field : {QvFields::Create("RELATEDOIDS", E_CheckOrCreate, 4),
                       QvFields::Create("NERINID", E_CheckOrCreate, 1),
                       QvFields::Create("Name", E_CheckOrCreate, 4),
                       QvFields::Create("Mean", E_CheckOrCreate, 3, {}, {}, 0, 2),
                       QvFields::Create("Code", E_CheckOrCreate, 1, {}, {}, 6),
                       QvFields::Create("Label", E_CheckOrCreate, 4, {}, {}, 25),
                       QvFields::Create("Q2", E_CheckOrCreate, 3, {}, {}, 14, 2)})
        fields->Add(field, field->TagName());
    definition->SetFields(fields);
    QvUtilsGen::WorkspacePtr workspace = gdb::Workspace::Create(path);
    ASSERT_EQ(utils.CreateFeatureLayerFromQvLayer(definition.get(), workspace), 0);

    // The column types as psql reads them.
    const std::string schema = gdb::ConnectionFile::Read(path).schema;
    const auto columnType = [&](const std::string& column) {
        // The options make psql ignore its start-up file and print bare values without header or
        // alignment, so that the first line of the output is the type and nothing else.
        const auto read = platform::testkit::ChildProcess::Run(
            {"/usr/bin/psql", std::getenv("QV_TEST_PG"), "-X", "-A", "-t", "-c",
             "SELECT format_type(a.atttypid, a.atttypmod) FROM pg_attribute a JOIN pg_class c ON "
             "c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
             "'" +
                 schema + "' AND c.relname = 'GlobalWatershed' AND a.attname = '" + column + "'"});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        // Cuts off the line end. For a column that does not exist the output is empty, and the
        // comparison with the expected type fails.
        return read.out.substr(0, read.out.find('\n'));
    };
    // Q2 shows the extra digit that AddMissingFields adds: width 14 gives 15. Mean loses its 2
    // decimals because it has no width, and the 6 of Code does not turn the integer into a
    // numeric.
    const std::pair<const char*, const char*> expected[] = {{"RELATEDOIDS", "character varying"},
                                                            {"NERINID", "integer"},
                                                            {"Name", "character varying"},
                                                            {"Mean", "double precision"},
                                                            {"Code", "integer"},
                                                            {"Label", "character varying(25)"},
                                                            {"Q2", "numeric(15,2)"}};
    for (const auto& [column, type] : expected)
        EXPECT_EQ(columnType(column), type) << column;

    const std::string name = "Watershed above the gauge at the north bridge";
    auto watersheds = gdb::Workspace::Open(path)->OpenFeatureClass("GlobalWatershed");
    std::vector<std::int64_t> oids;
    // 10000 is the first number too long for the 4 digits that CreateIField would give a long
    // integer without a width, and 2147483647 is the largest 32-bit value.
    for (const std::int32_t id : {10000, 2147483647}) {
        auto feature = watersheds->CreateFeature();
        feature->SetShape(
            geometry::Geometry::MakePolygon({{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}}));
        feature->SetValue("NERINID", platform::com::Variant(id));
        feature->SetValue("Name", platform::com::Variant(name));
        feature->Store();
        // The ids are kept because the rows are fetched by them below, through a workspace opened
        // anew.
        oids.push_back(feature->OID());
    }
    auto stored = gdb::Workspace::Open(path)->OpenFeatureClass("GlobalWatershed");
    EXPECT_EQ(stored->GetFeature(oids[0])->Value("NERINID").ToLong(), 10000);
    EXPECT_EQ(stored->GetFeature(oids[1])->Value("NERINID").ToLong(), 2147483647);
    EXPECT_EQ(stored->GetFeature(oids[1])->Value("Name").ToString(), name);
}

// A long integer and a text declared without a width, made in each kind of store, are declared
// wide enough for any 32-bit value and any text the store allows (GDAL's shapefile driver would
// widen a narrow number as it writes, but another program keeps the width it finds), and hold
// the watershed ids past 9,999 up to both ends of 32 bits and a name past 20 characters, as
// ogrinfo reads them in a process of its own; the widths given stay as given.
TEST_F(FromDefinition, FieldsWithoutAWidthHoldAnyValueInEveryStore)
{
    struct Store {
        gdb::WorkspaceKind kind;
        const char* declarations; // the fields as ogrinfo declares them
        const char* longType;     // the type ogrinfo shows with each long value
    };
    // In the shapefile folder 11 places are just enough for -2147483648, ten digits and a sign,
    // and GDAL reads a number that wide as Integer64. 254 is the most a dBASE text column holds.
    // The two databases keep no width for numbers, so Code shows 0 there and 6 in the shapefile.
    const Store stores[] = {
        {gdb::WorkspaceKind::ShapefileFolder,
         "NERINID: Integer64 (11.0)\nName: String (254.0)\nCode: Integer (6.0)\n"
         "Label: String (25.0)\nMean: Real (24.15)\n",
         "Integer64"},
        {gdb::WorkspaceKind::PersonalGeodatabase,
         "NERINID: Integer (0.0)\nName: String (0.0)\nCode: Integer (0.0)\n"
         "Label: String (25.0)\nMean: Real (0.0)\n",
         "Integer"},
        {gdb::WorkspaceKind::MultiUserDatabase,
         "NERINID: Integer (0.0)\nName: String (0.0)\nCode: Integer (0.0)\n"
         "Label: String (25.0)\nMean: Real (0.0)\n",
         "Integer"},
    };
    const std::string name = "Watershed above the gauges at the north bridge";
    // The smallest value is written as a subtraction because 2147483648 does not fit an int, so a
    // minus sign before it would give a wider type, which the braces refuse to narrow.
    const std::int32_t ids[] = {10000, 2147483647, -2147483647 - 1};
    for (const Store& store : stores) {
        const std::string path = WorkspacePath(store.kind, "widths");
        // Only this kind of store is passed over; the others are still tested.
        if (path.empty())
            continue; // no test database (scripts/with-test-database.sh)
        SCOPED_TRACE(path);
        std::string source = gdb::PersonalGeodatabaseFile(path);
        if (store.kind == gdb::WorkspaceKind::MultiUserDatabase) {
            const auto connection = gdb::ConnectionFile::Read(path);
            // Both options hold ogrinfo to the schema of this test, so that a GlobalWatershed
            // elsewhere in the database is not read instead.
            source = "PG:" + connection.ConnInfo() + " active_schema=" + connection.schema +
                     " schemas=" + connection.schema;
        }
        // Opens the store read-only. With -so it returns the summary with the column declarations,
        // with -al the rows and their values as well.
        const auto asOgrinfoReadsIt = [&](const char* what) {
            const auto read = platform::testkit::ChildProcess::Run(
                {"/usr/bin/ogrinfo", "-ro", what, source, "GlobalWatershed"});
            EXPECT_EQ(read.exitCode, 0) << read.err;
            return read.out;
        };

        {
            auto definition = Definition("GlobalWatershed", 4);
            definition->SetTargetLocation(path);
            auto fields = std::make_shared<QvFields>();
            for (auto field : {QvFields::Create("NERINID", E_CheckOrCreate, 1),
                               QvFields::Create("Name", E_CheckOrCreate, 4),
                               QvFields::Create("Code", E_CheckOrCreate, 1, {}, {}, 6),
                               QvFields::Create("Label", E_CheckOrCreate, 4, {}, {}, 25),
                               QvFields::Create("Mean", E_CheckOrCreate, 3, {}, {}, 0, 2)})
                fields->Add(field, field->TagName());
            definition->SetFields(fields);
            QvUtilsGen::WorkspacePtr workspace = gdb::Workspace::Create(path);
            ASSERT_EQ(utils.CreateFeatureLayerFromQvLayer(definition.get(), workspace), 0);
        } // the store closed, as another program finds it
        const std::string made = asOgrinfoReadsIt("-so");
        std::string declarations;
        for (const char* field : {"NERINID: ", "Name: ", "Code: ", "Label: ", "Mean: "}) {
            // The line break before the name makes sure that it is found only at the start of a
            // line. Since the search result points at that break, the piece taken starts one
            // further on and ends with its own line break: with breaks at 10 and 30 it covers 11
            // to 30. A missing column adds nothing, and the comparison fails.
            const auto at = made.find(std::string("\n") + field);
            if (at != std::string::npos)
                declarations += made.substr(at + 1, made.find('\n', at + 1) - at);
        }
        EXPECT_EQ(declarations, store.declarations);

        {
            // The workspace lives only in this block, so that the writes are done and the store is
            // closed before ogrinfo reads it.
            auto watersheds = gdb::Workspace::Open(path)->OpenFeatureClass("GlobalWatershed");
            for (const std::int32_t id : ids) {
                auto feature = watersheds->CreateFeature();
                feature->SetShape(
                    geometry::Geometry::MakePolygon({{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}}));
                // A refusal by the store is recorded and the loop goes on, so one run shows every
                // value that does not fit.
                EXPECT_NO_THROW(feature->SetValue("NERINID", platform::com::Variant(id)));
                EXPECT_NO_THROW(feature->SetValue("Name", platform::com::Variant(name)));
                EXPECT_NO_THROW(feature->Store());
            }
        }
        const std::string stored = asOgrinfoReadsIt("-al");
        // The line break after the number keeps 10000 from matching the beginning of a longer
        // number.
        for (const std::int32_t id : ids)
            EXPECT_NE(stored.find("  NERINID (" + std::string(store.longType) +
                                  ") = " + std::to_string(id) + "\n"),
                      std::string::npos)
                << id << "\n"
                << stored;
        EXPECT_NE(stored.find("  Name (String) = " + name + "\n"), std::string::npos) << stored;
    }
}

} // namespace
} // namespace framework
