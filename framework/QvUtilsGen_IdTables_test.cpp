#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Layer.h"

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
                         gdb::Field::Make("HYDROID", gdb::FieldType::Integer)}));
        definition.SetpLayer(
            std::make_shared<host::Layer>(host::LayerKind::Feature, "Catchment",
                                          host::DataSource{path, "Catchment", "GeoPackage"}));
    }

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
    std::string ids, keys;
    ASSERT_TRUE(
        utils.CreateUniqueIdTables(workspace, ids, keys, "LAYERKEY", "NERINID", "LAYERNAME"));
    EXPECT_EQ(ids, "NERINIDTABLE");
    EXPECT_EQ(keys, "LayerKeyTABLE");
    auto table = workspace->OpenTable("NERINIDTABLE");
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
    EXPECT_EQ(other->OpenTable("NERINIDTABLE")->RowCount(), 0);
    EXPECT_FALSE(utils.CreateUniqueIdTables(nullptr, otherIds, otherKeys, "A", "B", "C"));
}

TEST_F(IdTablesAndFieldCheck, MissingFieldsAreCreatedOrReportedByTheirRule)
{
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<QvField>> fields;
        std::int16_t status;
        std::string message;
        std::vector<std::string> created;
        std::vector<std::string> notCreated;
    };
    const Case cases[] = {
        {"present and created",
         {Field("HYDROID", 1), Field("NEWID", 0), Field("CHECKED", 3), Field("Null", 0),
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvFields fields;
        for (const auto& field : c.fields)
            fields.Add(field, field->TagName());
        std::string message;
        EXPECT_EQ(utils.AllFieldsOk(nullptr, definition, fields, nullptr, message), c.status);
        EXPECT_EQ(message, c.message);
        for (const auto& name : c.created)
            EXPECT_GE(FieldIndex(name), 0) << name;
        for (const auto& name : c.notCreated)
            EXPECT_LT(FieldIndex(name), 0) << name;
    }
}

TEST_F(IdTablesAndFieldCheck, WhatTheDefinitionsCarryAfterTheCheck)
{
    QvFields fields;
    auto checked = Field("CHECKED", 3);
    auto created = Field("CREATED", 0);
    auto text = Field("LABEL", 0, 4);
    auto present = Field("HYDROID", 1);
    for (const auto& field : {checked, created, text, present})
        fields.Add(field, field->TagName());
    auto own = std::make_shared<QvFields>();
    own->Add(Field("OWN", 2), "OWN");
    definition.SetFields(own);
    std::string message;
    ASSERT_EQ(utils.AllFieldsOk(nullptr, definition, fields, nullptr, message), 0);
    EXPECT_FALSE(checked->FieldExist());
    EXPECT_TRUE(created->FieldExist());
    EXPECT_TRUE(present->FieldExist());
    EXPECT_EQ(present->index(), FieldIndex("HYDROID"));
    EXPECT_EQ(text->FieldWidth(), 20);
    auto table = gdb::Workspace::Open(path)->OpenTable("Catchment");
    ASSERT_GE(table->FindField("LABEL"), 0);
    EXPECT_EQ(table->GetFields()[table->FindField("LABEL")].length, 20);
    ASSERT_TRUE(fields.Item("OWN")); // the definition's own fields joined the check
    EXPECT_FALSE(fields.Item("OWN")->FieldExist());
    EXPECT_LT(FieldIndex("OWN"), 0);

    QvLayer raster;
    raster.SetpLayer(std::make_shared<host::Layer>(host::LayerKind::Raster, "dem"));
    std::string rasterMessage = "earlier";
    EXPECT_EQ(utils.AllFieldsOk(nullptr, raster, fields, nullptr, rasterMessage), 1);
    EXPECT_EQ(rasterMessage, "earlier\r\nAllFieldsOK: pTable/pLayer is nothing.");
}

} // namespace
} // namespace framework
