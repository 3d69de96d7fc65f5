// Fields are found as they were given in every kind of store, also where the store cannot keep
// that itself: a name longer than a shapefile's dBASE table holds, a default, a needed value.
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"
#include "platform/sys/OutputRun.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <map>
#include <ogrsf_frmts.h>
#include <set>

namespace platform::gdb
{
namespace
{

namespace fs = std::filesystem;
using geometry::Geometry;
using geometry::GeometryType;
using platform::com::Variant;
using testing_support::TestWorkspaces;

Fields PointFields(const std::vector<Field>& attributes)
{
    Fields fields(
        {Field::MakeOid(), Field::MakeShape(GeometryType::Point, false, false,
                                            std::make_shared<const geometry::SpatialReference>(
                                                geometry::SpatialReference::FromEpsg(32613)))});
    for (const Field& f : attributes)
        fields.Add(f);
    return fields;
}

void AddPoints(Table& table, int count, const std::string& field = {}, int first = 1)
{
    auto cursor = table.Insert();
    for (int i = 0; i < count; ++i) {
        auto row = cursor->CreateRowBuffer();
        if (!field.empty())
            row->SetValue(field, Variant(std::int32_t(first + i)));
        row->SetShape(Geometry::FromWkt("POINT (" + std::to_string(500000 + i) + " 4400000)"));
        cursor->InsertRow(*row);
    }
    cursor->Flush();
}

class FieldsAsGiven : public testing::TestWithParam<WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        m_path = m_stores.Path(GetParam(), "store");
        if (m_path.empty()) {
            if (std::getenv("CI"))
                FAIL() << "QV_TEST_PG is not set; run the tests through "
                          "scripts/with-test-database.sh";
            GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
        }
        Workspace::Create(m_path);
    }

    bool Shapefile() const { return GetParam() == WorkspaceKind::ShapefileFolder; }

    // The names of a class's columns as GDAL reads the store, as another program does.
    std::vector<std::string> ColumnsSeenByOthers(const std::string& layer) const
    {
        const auto other = TestWorkspaces::OpenAsAnotherProgram(
            GetParam(),
            GetParam() == WorkspaceKind::PersonalGeodatabase ? PersonalGeodatabaseFile(m_path)
                                                             : m_path,
            GetParam() == WorkspaceKind::MultiUserDatabase ? ConnectionFile::Read(m_path).schema
                                                           : std::string());
        std::vector<std::string> names;
        if (!other || !other->GetLayerByName(layer.c_str()))
            return names;
        const OGRFeatureDefn* defn = other->GetLayerByName(layer.c_str())->GetLayerDefn();
        for (int i = 0; i < defn->GetFieldCount(); ++i)
            names.emplace_back(defn->GetFieldDefn(i)->GetNameRef());
        return names;
    }

    TestWorkspaces m_stores;
    std::string m_path;
};

// Names longer than a dBASE name, some alike in their first ten characters, as a class is made
// with them and as they are added to it later: each found by its own name in later openings, in
// where clauses and orders, and kept in a shapefile under a name of at most ten characters,
// unique in the class; the other stores keep them as they are.
TEST_P(FieldsAsGiven, LongNamesAreFoundAsGivenAndStoredAsTheStoreCan)
{
    struct Name {
        std::string given;
        std::string inShapefile; // by hand: cut to ten, numbered where taken
    };
    const std::vector<Name> made = {{"DrainageAr", "DrainageAr"},
                                    {"DrainageArea1", "Drainage_1"},
                                    {"DrainageArea2", "Drainage_2"},
                                    {"SlcPerimeter", "SlcPerimet"}};
    const std::vector<Name> added = {{"SlcPerimeterTop", "SlcPerim_1"}, {"CumArea", "CumArea"}};
    std::vector<Field> attributes;
    for (const Name& n : made)
        attributes.push_back(Field::Make(n.given, FieldType::Integer));
    {
        auto ws = Workspace::Open(m_path);
        auto boundaries = ws->CreateFeatureClass("BndEWA", PointFields(attributes));
        AddPoints(*boundaries, 3, "SlcPerimeter");
    }
    {
        // Added in a run, whose copies of the shapefile's files replace its own at the end.
        sys::OutputRun run;
        auto boundaries = Workspace::Open(m_path)->OpenFeatureClass("BndEWA");
        for (const Name& n : added)
            boundaries->AddField(Field::Make(n.given, FieldType::Integer));
        auto cursor = boundaries->Update();
        while (auto row = cursor->NextRow()) {
            const auto perimeter = row->Value("SlcPerimeter").ToLong();
            row->SetValue("SlcPerimeterTop", Variant(std::int32_t(10 * perimeter)));
            row->SetValue("DrainageArea2", Variant(std::int32_t(-perimeter)));
            cursor->UpdateRow(*row);
        }
        run.End();
    }

    auto boundaries = Workspace::Open(m_path)->OpenFeatureClass("BndEWA");
    std::vector<std::string> given, stored;
    for (const auto& list : {made, added})
        for (const Name& n : list) {
            given.push_back(n.given);
            stored.push_back(Shapefile() ? n.inShapefile : n.given);
        }
    std::vector<std::string> found;
    for (const Field& f : boundaries->GetFields())
        if (f.type != FieldType::OID && f.type != FieldType::Geometry)
            found.push_back(f.name);
    EXPECT_EQ(found, given);
    EXPECT_EQ(ColumnsSeenByOthers("BndEWA"), stored);

    QueryFilter filter = QueryFilter::Where("SlcPerimeterTop >= 20 AND DrainageArea2 < 0");
    filter.orderByField = "SlcPerimeter";
    filter.descending = true;
    filter.subFields = "SlcPerimeter, SlcPerimeterTop";
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    auto cursor = boundaries->Search(&filter);
    while (auto row = cursor->NextRow())
        rows.emplace_back(row->Value("SlcPerimeter").ToLong(),
                          row->Value("SlcPerimeterTop").ToLong());
    EXPECT_EQ(rows, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 30}, {2, 20}}));

    // Renamed to a long name and deleted, by the names given.
    boundaries->RenameField("CumArea", "CumulativeArea");
    boundaries->DeleteField("DrainageArea1");
    boundaries = Workspace::Open(m_path)->OpenFeatureClass("BndEWA");
    EXPECT_GE(boundaries->FindField("CumulativeArea"), 0);
    EXPECT_LT(boundaries->FindField("DrainageArea1"), 0);
    const QueryFilter first = QueryFilter::Where("SlcPerimeter = 1");
    EXPECT_EQ(boundaries->Search(&first)->NextRow()->Value("DrainageArea2").ToLong(), -1);
    const auto columns = ColumnsSeenByOthers("BndEWA");
    EXPECT_EQ(
        std::count(columns.begin(), columns.end(), Shapefile() ? "Cumulative" : "CumulativeArea"),
        1)
        << testing::PrintToString(columns);
    EXPECT_EQ(
        std::count(columns.begin(), columns.end(), Shapefile() ? "Drainage_1" : "DrainageArea1"), 0)
        << testing::PrintToString(columns);
}

// A field that needs a value, added with a default to a class with rows: the rows it has hold
// the default, new rows take it, a Null is refused, and a later opening knows all of it, in
// every kind of store.
TEST_P(FieldsAsGiven, DefaultsAndNeededValuesHoldInEveryStore)
{
    {
        auto ws = Workspace::Open(m_path);
        auto areas = ws->CreateFeatureClass(
            "Catchment", PointFields({Field::Make("NerinID", FieldType::Integer)}));
        AddPoints(*areas, 4, "NerinID");
    }
    {
        sys::OutputRun run;
        auto areas = Workspace::Open(m_path)->OpenFeatureClass("Catchment");
        Field pitted = Field::Make("IsPitted", FieldType::SmallInteger, 0, 2);
        pitted.nullable = false;
        pitted.defaultValue = Variant(std::int16_t(0));
        areas->AddField(pitted);
        Field label = Field::Make("Label", FieldType::String, 20);
        label.defaultValue = Variant(std::string("it's none"));
        areas->AddField(label);
        run.End();
    }
    auto areas = Workspace::Open(m_path)->OpenFeatureClass("Catchment");
    const Field& pitted = areas->GetFields()[areas->FindField("IsPitted")];
    EXPECT_FALSE(pitted.nullable);
    EXPECT_EQ(pitted.defaultValue.ToLong(), 0);
    AddPoints(*areas, 2, "NerinID", 5);
    auto row = areas->CreateRow();
    row->SetValue("IsPitted", Variant::Null());
    row->SetShape(Geometry::FromWkt("POINT (500000 4400000)"));
    try {
        row->Store();
        ADD_FAILURE() << "a Null was stored where a value is needed";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "The field \"IsPitted\" of \"Catchment\" needs a value.");
    }

    const QueryFilter unpitted = QueryFilter::Where("IsPitted = 0");
    std::vector<std::string> labels;
    std::vector<std::int32_t> ids;
    auto cursor = areas->Search(&unpitted);
    while (auto r = cursor->NextRow()) {
        ids.push_back(r->Value("NerinID").ToLong());
        labels.push_back(r->ValueText(areas->FindField("Label")));
    }
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(labels, std::vector<std::string>(6, "it's none"));
}

// A class deleted takes what was kept of its fields with it: a class of the same name made
// later by another program has the fields it has, named as that program named them.
TEST(ShapefileFieldsAsGiven, AClassMadeAgainByAnotherProgramHasNoneOfTheOldNames)
{
    TestWorkspaces stores;
    const std::string path = stores.Path(WorkspaceKind::ShapefileFolder, "store");
    auto ws = Workspace::Create(path);
    ws->CreateFeatureClass("BndEWA",
                           PointFields({Field::Make("SlcPerimeter", FieldType::Integer)}));
    EXPECT_TRUE(fs::exists(fs::path(path) / "BndEWA.qvfields"));
    ws->DeleteDataset("BndEWA");
    EXPECT_FALSE(fs::exists(fs::path(path) / "BndEWA.qvfields"));
    {
        GDALAllRegister();
        GDALDatasetUniquePtr other(ShapefileDriver()->Create(
            (fs::path(path) / "BndEWA.shp").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        ASSERT_TRUE(other);
        OGRLayer* layer = other->CreateLayer("BndEWA", nullptr, wkbPoint, nullptr);
        OGRFieldDefn field("SlcPerimet", OFTInteger);
        ASSERT_EQ(layer->CreateField(&field), OGRERR_NONE);
    }
    auto again = Workspace::Open(path)->OpenFeatureClass("BndEWA");
    EXPECT_GE(again->FindField("SlcPerimet"), 0);
    EXPECT_LT(again->FindField("SlcPerimeter"), 0);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, FieldsAsGiven, testing::ValuesIn(testing_support::kEveryKind),
                         testing_support::NameOfKind{});

} // namespace
} // namespace platform::gdb
