/*
 * Runs the identifier tables and the field check against real stores in the test's folder and, if
 * one is configured, on a multi-user database. Each test starts from a GeoPackage with a Catchment
 * class whose one attribute field is NERINID, and from a definition whose layer points to that
 * class by path. The tests build field definitions, call the utilities, and compare the status,
 * the message and what the definitions carry afterwards. Where it matters that something was
 * stored, the workspace is opened anew for reading.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "framework/common/QvError.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Layer.h"
#include "platform/sys/OutputRun.h"

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;
using platform::geometry::GeometryType;

class IdTablesAndFieldCheck : public testing_support::UtilsGenTest
{
  protected:
    void SetUp() override
    {
        UtilsGenTest::SetUp();
        path = (Folder() / "hydro.gpkg").string();
        workspace = gdb::Workspace::Create(path);
        const auto sr = std::make_shared<platform::geometry::SpatialReference>(
            platform::geometry::SpatialReference::FromEpsg(26915));
        workspace->CreateFeatureClass(
            "Catchment",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(GeometryType::Polygon, false, false, sr),
                         gdb::Field::Make("NERINID", gdb::FieldType::Integer)}));
        // The layer holds only the path and class name, so the check opens the store itself and
        // does not use the workspace member.
        definition.SetpLayer(
            std::make_shared<host::Layer>(host::LayerKind::Feature, "Catchment",
                                          host::DataSource{path, "Catchment", "GeoPackage"}));
    }

    // The name serves as tag too. A missing field is created with mustExist 0 or 3, reported as an
    // error with 1 and only noted with 2; 3 differs from 0 in that FieldExist stays false after
    // the field is made. Type 4 is text and 7 a shape.
    static std::shared_ptr<QvField> Field(std::string name, std::int16_t mustExist,
                                          std::int32_t type = 1, bool required = true)
    {
        auto field = std::make_shared<QvField>();
        field->SetName(name);
        field->SetTagName(name);
        field->SetMustExist(mustExist);
        field->SetFieldType(type);
        field->SetRequired(required);
        return field;
    }
    // Read through a workspace of its own, as the next tool opens it.
    int FieldIndex(const std::string& name) const
    {
        return gdb::Workspace::Open(path)->OpenTable("Catchment")->FindField(name);
    }

    std::string path;
    std::shared_ptr<gdb::Workspace> workspace;
    QvLayer definition;
};

TEST_F(IdTablesAndFieldCheck, NewIdentifierTablesHoldTheOthersRow)
{
    // Empty names ask for the defaults, which the call writes back.
    std::string ids, keys;
    ASSERT_TRUE(
        utils.CreateUniqueIdTables(workspace, ids, keys, "LAYERKEY", "NERINID", "LAYERNAME"));
    EXPECT_EQ(ids, "NERINIDTABLE");
    EXPECT_EQ(keys, "LayerKeyTABLE");
    auto table = workspace->OpenTable("NERINIDTABLE");
    // The length and type follow from the field texts: ",4,35,0" gives a text of 35 and ",3,12,0"
    // a double.
    EXPECT_EQ(table->GetFields()[table->FindField("LAYERKEY")].length, 35);
    EXPECT_EQ(table->GetFields()[table->FindField("NERINID")].type, gdb::FieldType::Double);
    auto cursor = table->Search();
    auto row = cursor->NextRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ValueText(table->FindField("LAYERKEY")), "OTHERS");
    EXPECT_EQ(row->ValueText(table->FindField("NERINID")), "0");
    EXPECT_FALSE(cursor->NextRow());
    EXPECT_FALSE(workspace->IsBeingEdited());

    // A workspace that has the identifier table gets only the missing layer-key table.
    auto other = gdb::Workspace::Create((Folder() / "other.gpkg").string());
    other->CreateTable("NERINIDTABLE",
                       gdb::Fields({gdb::Field::Make("LAYERKEY", gdb::FieldType::String, 35)}));
    std::string otherIds = "NERINIDTABLE", otherKeys = "LAYERKEYTABLE";
    EXPECT_TRUE(
        utils.CreateUniqueIdTables(other, otherIds, otherKeys, "LAYERKEY", "NERINID", "LAYERNAME"));
    EXPECT_TRUE(other->Exists("LAYERKEYTABLE"));
    // The table was there before the call, so it stays without a seed row.
    EXPECT_EQ(other->OpenTable("NERINIDTABLE")->RowCount(), 0);
    EXPECT_FALSE(utils.CreateUniqueIdTables(nullptr, otherIds, otherKeys, "A", "B", "C"));
}

TEST_F(IdTablesAndFieldCheck, NoIdentifierTableIsMadeWithoutItsLayerKeyTable)
{
    // A comma breaks the field text apart; the key field cannot be there twice.
    int n = 0;
    for (const std::string layerNameField : {"LAYER,NAME", "LAYERKEY", "OBJECTID"}) {
        SCOPED_TRACE(layerNameField);
        // Each name gets a workspace of its own, so nothing left by one attempt can affect the
        // next.
        auto target =
            gdb::Workspace::Create((Folder() / ("keys" + std::to_string(n++) + ".gpkg")).string());
        std::string ids, keys;
        EXPECT_FALSE(
            utils.CreateUniqueIdTables(target, ids, keys, "LAYERKEY", "NERINID", layerNameField));
        EXPECT_FALSE(target->Exists("LayerKeyTABLE"));
        // The identifier table is tried only once the layer-key table is found, so a failure there
        // leaves neither.
        EXPECT_FALSE(target->Exists("NERINIDTABLE"));
    }
}

TEST_F(IdTablesAndFieldCheck, OnARemoteDatabaseTheSeedRowIsSavedOrJoinsTheRunningSession)
{
    const std::string remote = WorkspacePath(gdb::WorkspaceKind::MultiUserDatabase, "ids");
    // An empty path means that no database server is set up; the test is then skipped and does not
    // fail.
    if (remote.empty())
        GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
    // Counts through a second workspace, which sees the row only once it has been saved.
    const auto seedRows = [&remote] {
        return gdb::Workspace::Open(remote)->OpenTable("NERINIDTABLE")->RowCount();
    };
    auto db = gdb::Workspace::Create(remote);

    // A host error while seeding reaches the caller, and leaves no unseeded table behind that
    // the next call would take as seeded.
    {
        auto keys = db->CreateTable(
            "Blocker", gdb::Fields({gdb::Field::Make("K", gdb::FieldType::String, 5)}));
        // The insert cursor stays open during the call, and the seeding is expected to fail
        // because of it. The block ends its life before the calls below.
        auto pending = keys->Insert(true);
        std::string ids, keyTable;
        EXPECT_THROW(
            utils.CreateUniqueIdTables(db, ids, keyTable, "LAYERKEY", "NERINID", "LAYERNAME"),
            common::QvError);
    }
    EXPECT_FALSE(gdb::Workspace::Open(remote)->Exists("NERINIDTABLE"));

    std::string ids, keys;
    ASSERT_TRUE(utils.CreateUniqueIdTables(db, ids, keys, "LAYERKEY", "NERINID", "LAYERNAME"));
    EXPECT_FALSE(db->IsBeingEdited());
    EXPECT_EQ(seedRows(), 1);

    // Without the identifier table the next call makes and seeds it again; the layer-key table is
    // still there and is left alone.
    db->DeleteDataset("NERINIDTABLE");
    db->StartEditing(false);
    ASSERT_TRUE(utils.CreateUniqueIdTables(db, ids, keys, "LAYERKEY", "NERINID", "LAYERNAME"));
    EXPECT_TRUE(db->IsBeingEdited()); // the caller's session stays the caller's
    EXPECT_EQ(db->OpenTable("NERINIDTABLE")->RowCount(), 1);
    // True saves the session, and with it the seed row, which the second workspace can then count.
    db->StopEditing(true);
    EXPECT_EQ(seedRows(), 1);
}

TEST_F(IdTablesAndFieldCheck, MissingFieldsAreCreatedOrReportedByTheirRule)
{
    // The message is compared whole; created and notCreated name fields that must or must not be
    // in the stored class.
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<QvField>> fields;
        std::int16_t status;
        std::string message;
        std::vector<std::string> created;
        std::vector<std::string> notCreated;
    };
    // In the first case "Null" is the placeholder name and OPTIONAL is not required, so neither is
    // made. In the second, WOULDADD could be created, but status 2 ends the check before anything
    // is added.
    const Case cases[] = {
        {"present and created",
         {Field("NERINID", 1), Field("NEWID", 0), Field("CHECKED", 3), Field("Null", 0),
          Field("OPTIONAL", 0, 1, false)},
         0,
         "",
         {"NEWID", "CHECKED"},
         {"Null", "OPTIONAL"}},
        {"two fields that must exist",
         {Field("MUST1", 1), Field("MUST2", 1), Field("WOULDADD", 0)},
         2,
         "Required/MustExist Field: MUST1 is not found - Catchment.\r\n"
         "Required/MustExist Field: MUST2 is not found - Catchment.",
         {},
         {"WOULDADD"}},
        // Only the configuration's exact placeholder text is passed over.
        {"a field that is really named NULL", {Field("NULL", 0)}, 0, "", {"NULL"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvFields fields;
        for (const auto& field : c.fields)
            fields.Add(field, field->TagName());
        std::string message;
        // The null application skips the edit-state test, and the null schema workspace skips
        // domains and the subtype field.
        EXPECT_EQ(utils.AllFieldsOk(nullptr, definition, fields, nullptr, message), c.status);
        EXPECT_EQ(message, c.message);
        for (const auto& name : c.created)
            EXPECT_GE(FieldIndex(name), 0) << name;
        for (const auto& name : c.notCreated)
            EXPECT_LT(FieldIndex(name), 0) << name;
    }
}

// A field that must hold a value, added to a class that already has a row: the check passes in
// every store and the run can store the row again, which holds zero and an empty text in every
// store (a shapefile too, whose dBASE table keeps no such rule itself).
TEST_F(IdTablesAndFieldCheck, AFieldThatMustHoldAValueJoinsAClassWithRowsInEveryStore)
{
    const auto sr = std::make_shared<platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(26915));
    for (const auto kind :
         {gdb::WorkspaceKind::ShapefileFolder, gdb::WorkspaceKind::PersonalGeodatabase,
          gdb::WorkspaceKind::MultiUserDatabase}) {
        const std::string where = WorkspacePath(kind, "rows");
        if (where.empty())
            continue; // no database server for the tests
        SCOPED_TRACE(where);
        // The object id is kept outside the block, since the creating workspace is let go before
        // the check opens its own.
        std::int64_t oid = 0;
        {
            const auto store = gdb::Workspace::Create(where);
            const auto areas = store->CreateFeatureClass(
                "Areas",
                gdb::Fields({gdb::Field::MakeOid(),
                             gdb::Field::MakeShape(GeometryType::Polygon, false, false, sr),
                             gdb::Field::Make("NERINID", gdb::FieldType::Integer)}));
            auto area = areas->CreateFeature();
            area->SetValue("NERINID", platform::com::Variant(std::int32_t(21)));
            area->Store();
            oid = area->OID();
        }
        {
            // The run covers both the adding of the fields and the storing of the row, and is
            // ended before the result is read back.
            platform::sys::OutputRun run;
            QvLayer layer;
            layer.SetpLayer(std::make_shared<host::Layer>(host::LayerKind::Feature, "Areas",
                                                          host::DataSource{where, "Areas", ""}));
            QvFields fields;
            for (const auto& field : {Field("ISPITTED", 0, 0), Field("LABEL", 0, 4)}) {
                // With 0 the field may not hold null, so the row that is already there needs a
                // value at once.
                field->SetAllowNull(0);
                fields.Add(field, field->TagName());
            }
            std::string message;
            ASSERT_EQ(utils.AllFieldsOk(nullptr, layer, fields, nullptr, message), 0) << message;
            EXPECT_EQ(message, "");
            // The tool that asked for the field stores the row again, in the same run.
            auto row = gdb::Workspace::Open(where)->OpenFeatureClass("Areas")->GetRow(oid);
            // Only NERINID is set; the two new fields, which this row never had before, must not
            // make Store fail.
            row->SetValue("NERINID", platform::com::Variant(std::int32_t(22)));
            EXPECT_NO_THROW(row->Store());
            run.End();
        }
        // Read again once the session is let go, as the next tool opens the store.
        const auto stored = gdb::Workspace::Open(where)->OpenFeatureClass("Areas")->GetRow(oid);
        EXPECT_EQ(stored->Value("NERINID").ToLong(), 22);
        EXPECT_EQ(stored->Value("ISPITTED").ToLong(), 0);
        // Null and empty text are told apart here: the value must be there and be empty.
        EXPECT_FALSE(stored->Value("LABEL").IsNull());
        EXPECT_EQ(stored->Value("LABEL").ToString(), "");
    }
}

TEST_F(IdTablesAndFieldCheck, WhatTheDefinitionsCarryAfterTheCheck)
{
    QvFields fields;
    auto checked = Field("CHECKED", 3);
    auto created = Field("CREATED", 0);
    auto text = Field("LABEL", 0, 4);
    auto present = Field("NERINID", 1);
    for (const auto& field : {checked, created, text, present})
        fields.Add(field, field->TagName());
    // The definition's own field has the rule 2: it joins the caller's collection under its tag,
    // is looked for, and is not created.
    auto own = std::make_shared<QvFields>();
    own->Add(Field("OWN", 2), "OWN");
    definition.SetFields(own);
    std::string message;
    ASSERT_EQ(utils.AllFieldsOk(nullptr, definition, fields, nullptr, message), 0);
    // This field was created, yet its flag stays false to show that it was missing before the
    // check.
    EXPECT_FALSE(checked->FieldExist());
    EXPECT_TRUE(created->FieldExist());
    EXPECT_TRUE(present->FieldExist());
    EXPECT_EQ(present->index(), FieldIndex("NERINID"));
    // A text declared without a width keeps none, and holds any length.
    EXPECT_EQ(text->FieldWidth(), 0);
    auto table = gdb::Workspace::Open(path)->OpenTable("Catchment");
    ASSERT_GE(table->FindField("LABEL"), 0);
    EXPECT_EQ(table->GetFields()[table->FindField("LABEL")].length, 0);
    ASSERT_TRUE(fields.Item("OWN")); // the definition's own fields joined the check
    EXPECT_FALSE(fields.Item("OWN")->FieldExist());
    EXPECT_LT(FieldIndex("OWN"), 0);
}

TEST_F(IdTablesAndFieldCheck, ALayerWithoutATableToCheckNeverPasses)
{
    workspace->CreateTable("Gages",
                           gdb::Fields({gdb::Field::Make("NAME", gdb::FieldType::String, 20)}));
    // A raster layer is no feature layer and brings no table, so the check ends before it tries to
    // open one.
    QvLayer raster;
    raster.SetpLayer(std::make_shared<host::Layer>(host::LayerKind::Raster, "dem"));
    // The class was never created. The error from opening it is turned into a null table, hence
    // status 1 and not 4.
    QvLayer classGone;
    classGone.SetpLayer(std::make_shared<host::Layer>(
        host::LayerKind::Feature, "Streams", host::DataSource{path, "Streams", "GeoPackage"}));
    // The table was found when the layer was resolved and deleted before the check.
    QvLayer tableGone;
    // This table object is passed on without being opened again, so its loss shows only when the
    // check uses it: the error is trapped and gives status 4.
    tableGone.SetpTable(workspace->OpenTable("Gages"));
    workspace->DeleteDataset("Gages");
    struct Case {
        const char* what;
        QvLayer& layer;
        // Text already in the message before the call; it has to be kept.
        std::string before;
        std::int16_t status;
        std::string message;
    };
    const Case cases[] = {
        {"a raster layer", raster, "", 1, "pTable/pLayer is nothing."},
        {"a raster layer after other findings", raster, "earlier", 1,
         "earlier\r\nAllFieldsOK: pTable/pLayer is nothing."},
        {"a feature layer whose class is gone", classGone, "", 1, "pTable/pLayer is nothing."},
        {"a table deleted since it was resolved", tableGone, "earlier", 4,
         "earlier\r\nFrom QvUtilsGen:AllFieldsOK: 2, The dataset \"Gages\" does not exist in \"" +
             path + "\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvFields fields;
        fields.Add(Field("NEWID", 0), "NEWID");
        std::string message = c.before;
        EXPECT_EQ(utils.AllFieldsOk(nullptr, c.layer, fields, nullptr, message), c.status);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(IdTablesAndFieldCheck, AddingStopsAtTheFirstFieldTheTableRefuses)
{
    QvFields fields;
    auto first = Field("FIRST", 0);
    auto refused = Field("SHAPE2", 0, 7); // a class has its one shape field already
    auto third = Field("THIRD", 0);
    for (const auto& field : {first, refused, third})
        fields.Add(field, field->TagName());
    std::string message;
    EXPECT_EQ(utils.AllFieldsOk(nullptr, definition, fields, nullptr, message), 4);
    // FIRST went in before the refusal and is not listed. THIRD comes after it and is listed as
    // well, though it was not the field refused.
    EXPECT_EQ(message, "Cannot add the following fields: (Layer=Catchment)\r\n"
                       "Name=SHAPE2, Type=7, MustExist=0\r\n"
                       "Name=THIRD, Type=1, MustExist=0");
    EXPECT_GE(FieldIndex("FIRST"), 0);
    EXPECT_LT(FieldIndex("THIRD"), 0);
    EXPECT_EQ(first->index(), FieldIndex("FIRST"));
    // The index is looked up again after adding stops, so -1 shows that the field is not in the
    // table.
    EXPECT_EQ(third->index(), -1);
    // The flags are set only when every field went in, so FIRST keeps false though it is in the
    // table.
    EXPECT_FALSE(first->FieldExist());
}

TEST_F(IdTablesAndFieldCheck, TheSchemaClassesSubtypeFieldIsAddedWhereItIsMissing)
{
    auto schema = gdb::Workspace::Create((Folder() / "schema.gpkg").string());
    schema->CreateFeatureDataset("Network", platform::geometry::SpatialReference::FromEpsg(26915));
    auto sr = std::make_shared<platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(26915));
    auto typed = schema->CreateFeatureClass(
        "Catchment",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(GeometryType::Polygon, false, false, sr),
                     gdb::Field::Make("DRAINTYPE", gdb::FieldType::SmallInteger)}),
        gdb::FeatureType::Simple, "Network");
    // The check reads this name from the schema class; without it there would be no subtype field
    // to add.
    typed->SetSubtypeFieldName("DRAINTYPE");
    struct Case {
        std::string subtypeName;
        bool added;
    };
    // Two parts, with either slash, are taken as dataset and class. With one part or three the
    // whole name is searched for, no class is found and nothing is added.
    const Case cases[] = {{"Network/Catchment", true},
                          {"Network\\Catchment", true},
                          {"Catchment", false}, // the class lies in a feature dataset
                          {"Top/Network/Catchment", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtypeName);
        // A new class for each case, so a field added by one case is not found by the next.
        const std::string name = "Target" + std::to_string(n++);
        workspace->CreateFeatureClass(
            name, gdb::Fields({gdb::Field::MakeOid(),
                               gdb::Field::MakeShape(GeometryType::Polygon, false, false, sr)}));
        QvLayer target;
        target.SetpLayer(std::make_shared<host::Layer>(host::LayerKind::Feature, name,
                                                       host::DataSource{path, name, "GeoPackage"}));
        target.SetSubTypeName(c.subtypeName);
        // The collection is empty, so DRAINTYPE can come only from the subtype rule.
        QvFields fields;
        std::string message;
        EXPECT_EQ(utils.AllFieldsOk(nullptr, target, fields, schema, message), 0);
        EXPECT_EQ(message, "");
        auto table = gdb::Workspace::Open(path)->OpenTable(name);
        const int index = table->FindField("DRAINTYPE");
        EXPECT_EQ(index >= 0, c.added);
        if (index >= 0) {
            EXPECT_EQ(table->GetFields()[index].type, gdb::FieldType::SmallInteger);
        }
    }
}

} // namespace
} // namespace framework
