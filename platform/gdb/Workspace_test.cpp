/*
 * Tests workspaces and their datasets by running the same checks on a shapefile folder, a
 * GeoPackage file and a multi-user database. A fixture gives each test a fresh folder and, for the
 * database, a schema; SetUp creates an empty workspace there, and helpers make a polygon class of
 * ten known squares on whose ids, names and areas the expected numbers rest. Parameterised suites
 * cover all kinds, the file kinds or the geodatabases, and plain tests at the end cover what is
 * peculiar to one kind. Many results are read back through a workspace opened anew, or through
 * GDAL or SQLite on a connection of its own, so that a value held only in memory does not pass.
 * Edit sessions, edit operations and output runs are nested in many ways to see which writes each
 * one takes back.
 */
#include "platform/com/DateTime.h"
#include "platform/com/Error.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/RowUpdates.h"
#include "platform/gdb/SelectionSet.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"
#include "platform/sys/OutputRun.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/Faults.h"
#include "platform/testkit/StoredReference.h"
#include "platform/testkit/TestSchema.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <ogrsf_frmts.h>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::gdb
{
namespace
{

namespace fs = std::filesystem;
using geometry::Geometry;
using geometry::GeometryType;
using platform::com::Variant;

// One workspace of a kind in a fresh temporary folder (and, for the multi-user database, a
// fresh schema that is dropped afterwards).
class WorkspaceFixture
{
  public:
    explicit WorkspaceFixture(WorkspaceKind kind) : m_kind(kind)
    {
        // mkdtemp replaces the six X in place and makes the folder, so it needs a writable buffer
        // and the final name is known only after the call.
        std::string pattern = (fs::temp_directory_path() / "qvws-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        m_folder = pattern;
    }
    ~WorkspaceFixture()
    {
        // With an error_code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    /// The path of a workspace of the fixture's kind, or "" when no server is configured.
    std::string Path(const std::string& name = "ws")
    {
        switch (m_kind) {
        case WorkspaceKind::ShapefileFolder:
            return (m_folder / name).string();
        case WorkspaceKind::PersonalGeodatabase:
            // The fixture does not make the folder "sub", so Create has to. The path ends in .mdb
            // although the store is a .gpkg file, which is why tests that need the real file ask
            // PersonalGeodatabaseFile for it.
            return (m_folder / "sub" / (name + ".mdb")).string();
        default: {
            if (!m_schema.Available())
                return {};
            const std::string path = (m_folder / (name + ".dembrel")).string();
            ConnectionFile::FromConnInfo(testkit::TestSchema::ConnInfo(), m_schema.Name())
                .Write(path);
            return path;
        }
        }
    }
    const fs::path& Folder() const { return m_folder; }

  private:
    testkit::TestSchema m_schema;
    WorkspaceKind m_kind;
    fs::path m_folder;
};

// The result becomes the end of the test's name, as in
// AllKinds/WorkspaceTest.TablesHoldRowsWithoutShapes/ShapefileFolder. GoogleTest takes only
// letters, digits and underscores there.
std::string KindName(const testing::TestParamInfo<WorkspaceKind>& info)
{
    switch (info.param) {
    case WorkspaceKind::ShapefileFolder:
        return "ShapefileFolder";
    case WorkspaceKind::PersonalGeodatabase:
        return "PersonalGeodatabase";
    default:
        return "MultiUserDatabase";
    }
}

class WorkspaceTest : public testing::TestWithParam<WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        m_fixture = std::make_unique<WorkspaceFixture>(GetParam());
        m_path = m_fixture->Path();
        if (m_path.empty()) {
            // Without a server the test is skipped, but where CI is set it fails, so that the
            // database tests cannot drop out there unnoticed.
            if (std::getenv("CI"))
                FAIL() << "QV_TEST_PG is not set; run the tests through "
                          "scripts/with-test-database.sh";
            GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
        }
        // Starts as true, so the expectation below also shows that Create really sets the flag.
        bool existed = true;
        m_ws = Workspace::Create(m_path, &existed);
        EXPECT_FALSE(existed);
    }

    bool IsShapefile() const { return GetParam() == WorkspaceKind::ShapefileFolder; }

    /// The fixture's workspace opened by GDAL itself, as another program reads it.
    GDALDatasetUniquePtr OpenedByAnotherProgram() const
    {
        // Each kind is reached in its own way: the folder by its path, the geodatabase by its real
        // file, the database by its connection file together with the schema named in it.
        return testing_support::TestWorkspaces::OpenAsAnotherProgram(
            GetParam(),
            GetParam() == WorkspaceKind::PersonalGeodatabase ? PersonalGeodatabaseFile(m_path)
                                                             : m_path,
            GetParam() == WorkspaceKind::MultiUserDatabase ? ConnectionFile::Read(m_path).schema
                                                           : std::string());
    }

    // Catchments: a polygon class with the field kinds the tools write.
    std::shared_ptr<FeatureClass> MakeCatchments(Workspace& ws,
                                                 const std::string& name = "Catchment",
                                                 const std::string& featureDataset = "")
    {
        auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromEpsg(32633));
        Fields fields(
            {Field::MakeOid(), Field::MakeShape(GeometryType::Polygon, false, false, sr)});
        fields.Add(Field::Make("DrainID", FieldType::Integer));
        // An id kept in a double field of twelve digits without decimals. Fill stores it from a
        // text.
        fields.Add(Field::Make("NERINID", FieldType::Double, 0, 12, 0));
        fields.Add(Field::Make("Name", FieldType::String, 35));
        fields.Add(Field::Make("Area", FieldType::Double));
        fields.Add(Field::Make("Surveyed", FieldType::Date));
        return ws.CreateFeatureClass(name, fields, FeatureType::Simple, featureDataset);
    }

    static Geometry Square(double x, double y, double size)
    {
        // Goes clockwise from the lower left corner and repeats the first point, which closes the
        // ring.
        return Geometry::MakePolygon(
            {{{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}, {x, y}}});
    }

    // Ten squares in a row, DrainID 1..10, names "c1".."c10", "O'Brien" for DrainID 3.
    void Fill(FeatureClass& catchments)
    {
        auto cursor = catchments.Insert();
        for (int i = 1; i <= 10; ++i) {
            auto row = cursor->CreateRowBuffer();
            row->SetValue("DrainID", Variant(std::int32_t{i}));
            // Given as a text, "1001" to "10010", so storing it also tests the conversion to the
            // double field.
            row->SetValue("NERINID", Variant("100" + std::to_string(i)));
            row->SetValue("Name",
                          Variant(i == 3 ? std::string("O'Brien") : "c" + std::to_string(i)));
            row->SetValue("Area", Variant(100.0 * i));
            row->SetValue("Surveyed", Variant(platform::com::DateSerial(2020, 1, i)));
            // Square i covers x from 10(i - 1) to 10i and y from 0 to 10, so the fourth lies
            // between 30 and 40 and neighbours share an edge. The spatial queries of several tests
            // rest on these numbers.
            row->SetShape(Square(10.0 * (i - 1), 0, 10));
            cursor->InsertRow(*row);
        }
        // The cursor may hold rows back, so they are flushed here, where a failure is still
        // reported to the test.
        cursor->Flush();
    }

    // Gives the ids in the order the cursor gives the rows. The tests compare whole lists, so
    // where a filter names no order they expect the order in which Fill inserted the rows.
    static std::vector<std::int32_t> DrainIds(FeatureClass& fc, const QueryFilter* filter = nullptr)
    {
        std::vector<std::int32_t> ids;
        auto cursor = fc.Search(filter);
        while (auto row = cursor->NextRow())
            ids.push_back(row->Value("DrainID").ToLong());
        return ids;
    }

    std::unique_ptr<WorkspaceFixture> m_fixture;
    std::string m_path;
    // Tests that look at the store from outside or open it inside a run reset this pointer first.
    // Other objects of the test may hold the workspace too: a class made from it is let go as well
    // where the store has to be closed.
    std::shared_ptr<Workspace> m_ws;
};

TEST_P(WorkspaceTest, CreatesFillsQueriesAndReopens)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);
    EXPECT_EQ(catchments->FeatureCount(), 10);
    EXPECT_EQ(catchments->ShapeType(), GeometryType::Polygon);
    EXPECT_EQ(catchments->GetSpatialReference()->Epsg(), 32633);
    // Ten squares of width 10 from x = 0 reach to x = 100 and y = 10.
    EXPECT_EQ(catchments->Extent(), geometry::Envelope::Of(0, 0, 100, 10));

    struct Case {
        std::string where;
        std::vector<std::int32_t> ids;
    };
    // The clauses touch points where the stores' own SQL may differ: a field name in another case,
    // a doubled apostrophe, a LIKE that ignores case ('C1%' finds c1 and c10), and a text compared
    // with a number field. BETWEEN 150 AND 350 takes the areas 200 and 300. The texts that try to
    // close their own quotes must be compared as plain values and find no row.
    const Case cases[] = {
        {"DrainID = 4", {4}},
        {"DRAINID >= 9 OR Name = 'c1'", {1, 9, 10}},
        {"Name = 'O''Brien'", {3}},
        {"DrainID IN (2, 5) AND NOT Name IS NULL", {2, 5}},
        {"Name LIKE 'C1%'", {1, 10}},
        {"NERINID = '1007'", {7}},
        {"Area BETWEEN 150 AND 350", {2, 3}},
        {"Name = 'x'' OR ''1''=''1'", {}},
        {Where::Equals("Name", Variant("x' OR '1'='1")), {}},
        {Where::Equals("Name", Variant("O'Brien")), {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const QueryFilter filter = QueryFilter::Where(c.where);
        EXPECT_EQ(DrainIds(*catchments, &filter), c.ids);
        // The count is asked for separately from the rows and has to agree with them.
        EXPECT_EQ(catchments->RowCount(&filter), static_cast<std::int64_t>(c.ids.size()));
    }

    // The query point lies within the fourth square; the line crosses squares 2 to 3.
    struct SpatialCase {
        const char* name;
        Geometry shape;
        SpatialRelation relation;
        std::vector<std::int32_t> ids;
    };
    // The box reaches from -1 to 21, so it holds squares 1 and 2 whole and only a strip of the
    // third. The touching line is the top edge of square 6, from x = 50 to 60, and meets squares 5
    // and 7 at a corner. The last point lies in the envelope of square 10, from 90 to 100.
    const SpatialCase spatial[] = {
        {"point within", Geometry::MakePoint({35, 5}), SpatialRelation::Within, {4}},
        {"line intersects",
         Geometry::MakePolyline({{{15, 5}, {25, 5}}}),
         SpatialRelation::Intersects,
         {2, 3}},
        {"box contains", Square(-1, -1, 22), SpatialRelation::Contains, {1, 2}},
        {"touching an edge and two corners",
         Geometry::MakePolyline({{{50, 10}, {60, 10}}}),
         SpatialRelation::Touches,
         {5, 6, 7}},
        {"envelope", Geometry::MakePoint({99, 9}), SpatialRelation::EnvelopeIntersects, {10}},
    };
    for (const SpatialCase& c : spatial) {
        SCOPED_TRACE(c.name);
        QueryFilter filter = QueryFilter::Spatial(c.shape, c.relation);
        filter.geometryField = "SHAPE";
        EXPECT_EQ(DrainIds(*catchments, &filter), c.ids);
    }
    // Areas grow with the ids, so the rows below 4 ordered by falling area come as 3, 2, 1.
    QueryFilter ordered = QueryFilter::Where("DrainID < 4");
    ordered.orderByField = "Area";
    ordered.descending = true;
    EXPECT_EQ(DrainIds(*catchments, &ordered), (std::vector<std::int32_t>{3, 2, 1}));

    // Workspace and class are both let go, so what follows is read from the store and not from an
    // object still open.
    m_ws.reset();
    catchments.reset();
    bool existed = false;
    Workspace::Create(m_path, &existed);
    EXPECT_TRUE(existed);
    auto reopened = Workspace::Open(m_path);
    // A name is found behind an owner's prefix and in another case. ADJOINTCATCHMENT checks the
    // opposite: a longer name that merely ends like an existing one is not found.
    EXPECT_TRUE(reopened->Exists("GIS.OWNER.Catchment", DatasetType::FeatureClass));
    EXPECT_FALSE(reopened->Exists("ADJOINTCATCHMENT"));
    auto again = reopened->OpenFeatureClass("catchment");
    const QueryFilter third = QueryFilter::Where("DrainID = 3");
    auto row = again->Search(&third)->NextRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Value("Name").ToString(), "O'Brien");
    EXPECT_DOUBLE_EQ(row->Value("NERINID").ToDouble(), 1003);
    EXPECT_DOUBLE_EQ(row->Shape().Area(), 100);
    // Fill gave DrainID 3 the third of January, and the short format puts the month first.
    EXPECT_EQ(platform::com::FormatShortDate(row->Value("Surveyed").ToDate()), "1/3/2020");
    EXPECT_TRUE(row->Value("Name").Type() == platform::com::VariantType::String);
}

TEST_P(WorkspaceTest, BadInputGivesClearErrorsAndWritesNothing)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);
    // This row is not stored at any point: the bad values have to be refused when they are set,
    // which the feature count at the end confirms.
    auto row = catchments->CreateFeature();
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    const Case cases[] = {
        {"text in a number", [&] { row->SetValue("DrainID", Variant("twelve")); },
         "The value \"twelve\" cannot be stored in the field \"DrainID\" of \"Catchment\": "},
        {"too long", [&] { row->SetValue("Name", Variant(std::string(36, 'x'))); },
         "The value \"" + std::string(36, 'x') +
             "\" cannot be stored in the field \"Name\" of \"Catchment\": it is longer than the "
             "field's 35 characters"},
        {"wrong shape",
         [&] {
             row->SetShape(Geometry::MakePoint({1, 1}));
         },
         "A point cannot be the shape of a feature of the polygon class \"Catchment\"."},
        {"unknown field in a query",
         [&] {
             const QueryFilter f = QueryFilter::Where("GridID = 1");
             catchments->Search(&f);
         },
         "The field \"GridID\" of the where clause \"GridID = 1\" is not a field of "
         "\"Catchment\"."},
        {"existing name", [&] { MakeCatchments(*m_ws, "CATCHMENT"); },
         "A dataset named \"Catchment\" already exists in \"" + m_ws->PathName() + "\""},
        {"bad name", [&] { MakeCatchments(*m_ws, "x; DROP TABLE y"); },
         "The name \"x; DROP TABLE y\" is not valid for a dataset of \"" + m_ws->PathName() + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.action();
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            // Only the beginning is compared. The message for a text in a number ends its fixed
            // part with a colon, and the reason after it is left open here.
            EXPECT_EQ(e.Description().substr(0, c.message.size()), c.message);
        }
    }
    EXPECT_EQ(catchments->FeatureCount(), 10);
    // One dataset, the class made at the start: neither the attempt with a taken name nor the one
    // with the bad name left anything behind.
    EXPECT_EQ(m_ws->Datasets(DatasetType::Any, "*").size(), 1u);
}

TEST_P(WorkspaceTest, UpdatesAndDeletesThroughCursorsAndFilters)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);
    {
        // An update cursor with a nested search cursor on the same class.
        const QueryFilter even = QueryFilter::Where("DrainID IN (2, 4, 6)");
        auto update = catchments->Update(&even);
        while (auto row = update->NextRow()) {
            const QueryFilter all;
            EXPECT_EQ(catchments->Search(&all) ? 10 : 0, 10);
            // Row 4 is deleted through the cursor that stands on it, and the loop then goes on to
            // row 6: a deletion must neither end the cursor nor make it skip a row.
            if (row->Value("DrainID").ToLong() == 4) {
                update->DeleteRow();
                continue;
            }
            row->SetValue("Name", Variant::Null());
            row->SetValue("Area", Variant(row->Value("Area").ToDouble() + 1));
            update->UpdateRow(*row);
        }
    }
    const QueryFilter nameless = QueryFilter::Where("Name IS NULL");
    // Rows 2 and 6 lost their names and row 4 is gone, which leaves 9 of the 10 rows.
    EXPECT_EQ(DrainIds(*catchments, &nameless), (std::vector<std::int32_t>{2, 6}));
    EXPECT_EQ(catchments->FeatureCount(), 9);

    auto row = catchments->CreateFeature();
    row->SetValue("DrainID", Variant(std::int32_t{42}));
    row->SetShape(Square(0, 50, 5));
    row->Store();
    // CreateFeature makes a row the store does not know yet. Store writes it and gives it the OID
    // by which it is fetched on the next line.
    EXPECT_TRUE(row->HasOID());
    EXPECT_EQ(catchments->GetFeature(row->OID())->Value("DrainID").ToLong(), 42);

    const QueryFilter low = QueryFilter::Where("DrainID <= 3");
    // DeleteRows answers how many rows went. The 9 rows and the new one make 10, and without
    // DrainID 1, 2 and 3 there are 7. Called without a filter it takes all of them.
    EXPECT_EQ(catchments->DeleteRows(&low), 3);
    EXPECT_EQ(catchments->FeatureCount(), 7);
    EXPECT_EQ(catchments->DeleteRows(), 7);
    EXPECT_EQ(catchments->FeatureCount(), 0);
}

TEST_P(WorkspaceTest, SelectionSetsCombineAndFeedCursors)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);
    const QueryFilter low = QueryFilter::Where("DrainID <= 5");
    const QueryFilter odd = QueryFilter::Where("DrainID IN (1, 3, 5, 7, 9)");
    const SelectionSet a = catchments->Select(&low);
    const SelectionSet b = catchments->Select(&odd);
    EXPECT_EQ(a.Count(), 5);
    // a holds the rows 1 to 5 and b the odd ones up to 9: 1, 3 and 5 are in both, seven rows are
    // in either, and 2 and 4 are in a alone.
    EXPECT_EQ(a.Combine(b, SelectionSet::Combination::Intersection).Count(), 3);
    EXPECT_EQ(a.Combine(b, SelectionSet::Combination::Union).Count(), 7);
    EXPECT_EQ(a.Combine(b, SelectionSet::Combination::Difference).Count(), 2);
    SelectionSet byId(catchments);
    byId.AddList(b.Oids());
    // The filter works within the selection: of the odd rows only 7 and 9, with areas 700 and 900,
    // lie above 600. Row 8, with area 800, is not selected and must not appear.
    const QueryFilter big = QueryFilter::Where("Area > 600");
    std::vector<std::int32_t> ids;
    auto cursor = byId.Search(&big);
    while (auto row = cursor->NextRow())
        ids.push_back(row->Value("DrainID").ToLong());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{7, 9}));
}

TEST_P(WorkspaceTest, FieldsAreAddedRenamedAndDeleted)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);
    catchments->AddField(Field::Make("GridID", FieldType::Integer));
    // The old name is given in another case than the field was made with, and the new one is then
    // looked up in lower case.
    catchments->RenameField("GRIDID", "GridCode");
    EXPECT_LT(catchments->FindField("GridID"), 0);
    const int index = catchments->FindField("gridcode");
    ASSERT_GE(index, 0);
    EXPECT_EQ(catchments->GetFields()[index].type, FieldType::Integer);
    // Made before the deletion below, so that the field is dropped from a table that has an index
    // on another of its fields.
    catchments->AddIndex("catchment_drain", "DrainID", false);
    catchments->DeleteField("Area");
    EXPECT_LT(catchments->FindField("Area"), 0);
    EXPECT_EQ(catchments->FeatureCount(), 10);
    const QueryFilter five = QueryFilter::Where("DrainID = 5");
    auto row = catchments->Search(&five)->NextRow();
    ASSERT_TRUE(row);
    // Rows stored before the field was added read as Null in it, also after the renaming.
    EXPECT_TRUE(row->Value("GridCode").IsNull());
    // Two changes that must be refused: deleting the field that holds the row ids, and adding a
    // field whose name is taken in another case.
    EXPECT_THROW(catchments->DeleteField(catchments->OIDFieldName()), platform::Error);
    EXPECT_THROW(catchments->AddField(Field::Make("DRAINID", FieldType::Integer)), platform::Error);
    // A name longer than a shapefile's dBASE table holds is found as it was given.
    catchments->AddField(Field::Make("LongerThanTen", FieldType::Integer));
    EXPECT_GE(catchments->FindField("LongerThanTen"), 0);
}

// A field added to, or renamed in, a class made earlier keeps the name it is given, as the
// fields made with the class do: the store's other readers find it by that name, and the rows
// written to it, in a run or outside one, are read back.
TEST_P(WorkspaceTest, FieldsAddedToAnExistingClassKeepTheirNames)
{
    Fill(*MakeCatchments(*m_ws));
    m_ws.reset();
    {
        sys::OutputRun run;
        auto catchments = Workspace::Open(m_path)->OpenFeatureClass("Catchment");
        // Ten characters are the most a dBASE field name can have, so this name fits a shapefile
        // just as it is.
        catchments->AddField(Field::Make("NextDownID", FieldType::Integer));
        const QueryFilter four = QueryFilter::Where("DrainID = 4");
        auto row = catchments->Search(&four)->NextRow();
        ASSERT_TRUE(row);
        // The field is written in the run that added it, before anything is committed, so the row
        // has to go through the same pending change as the new column.
        row->SetValue("NextDownID", Variant(std::int32_t{5}));
        row->Store();
        run.End();
    }
    {
        auto catchments = Workspace::Open(m_path)->OpenFeatureClass("Catchment");
        catchments->AddField(Field::Make("GridID", FieldType::Integer));
        catchments->RenameField("GridID", "GridCode");
        const QueryFilter five = QueryFilter::Where("NextDownID = 5");
        auto row = catchments->Search(&five)->NextRow();
        ASSERT_TRUE(row);
        row->SetValue("GridCode", Variant(std::int32_t{7}));
        row->Store();
    }
    auto other = OpenedByAnotherProgram();
    ASSERT_TRUE(other);
    OGRFeatureDefn* defn = other->GetLayerByName("Catchment")->GetLayerDefn();
    std::vector<std::string> names;
    for (int i = 0; i < defn->GetFieldCount(); ++i)
        names.emplace_back(defn->GetFieldDefn(i)->GetNameRef());
    // Names are compared exactly as GDAL reports them: one folded to lower case would count 0, and
    // a field made twice would count 2.
    EXPECT_EQ(std::count(names.begin(), names.end(), "NextDownID"), 1)
        << testing::PrintToString(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "GridCode"), 1)
        << testing::PrintToString(names);
    // The database's own SQL, which folds unquoted names, finds each by its quoted name.
    const std::string sql = GetParam() == WorkspaceKind::MultiUserDatabase
                                ? R"(SELECT "GridCode" FROM "Catchment" WHERE "NextDownID" = 5)"
                                : "SELECT GridCode FROM Catchment WHERE NextDownID = 5";
    OGRLayer* result = other->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    ASSERT_TRUE(result) << CPLGetLastErrorMsg();
    std::unique_ptr<OGRFeature> found(result->GetNextFeature());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetFieldAsInteger(0), 7);
    other->ReleaseResultSet(result);
}

// A double field added with a precision and no decimals (as the parameter tools add theirs)
// keeps the fractions written to it, in the session that added it and when the store is opened
// again. A shapefile's number field holds the decimals it was given.
TEST_P(WorkspaceTest, ADoubleFieldAddedWithoutDecimalsKeepsTheFractionsWrittenToIt)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);
    catchments->AddField(Field::Make("ELEV", FieldType::Double, 0, 8, 0));
    const QueryFilter three = QueryFilter::Where("DrainID = 3");
    auto row = catchments->Search(&three)->NextRow();
    ASSERT_TRUE(row);
    row->SetValue("ELEV", Variant(117.75));
    row->Store();
    // A shapefile's number field without decimals has only 118 to keep for 117.75. The other
    // stores hold a double and keep the fraction, although the field was declared with a scale of
    // 0.
    const double kept = IsShapefile() ? 118.0 : 117.75;
    EXPECT_DOUBLE_EQ(catchments->Search(&three)->NextRow()->Value("ELEV").ToDouble(), kept);
    // Asked again through a workspace opened for the purpose, so that the value comes from the
    // store and not from the class that wrote it.
    EXPECT_DOUBLE_EQ(Workspace::Open(m_path)
                         ->OpenFeatureClass("Catchment")
                         ->Search(&three)
                         ->NextRow()
                         ->Value("ELEV")
                         .ToDouble(),
                     kept);
}

// A number field declared with decimals holds the same value in every store, in the class made
// with it and in a field added later, written row by row or in a batch, and read back by us and
// by another program: a shapefile and a database round it to its decimals, and so does a
// GeoPackage, whose REAL would keep every digit.
TEST_P(WorkspaceTest, ANumberFieldWithDecimalsHoldsTheSameValueInEveryStore)
{
    auto sr = std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromEpsg(32613));
    Fields fields({Field::MakeOid(), Field::MakeShape(GeometryType::Polyline, false, false, sr)});
    fields.Add(Field::Make("LengthDown", FieldType::Double, 0, 12, 2));
    auto lines = m_ws->CreateFeatureClass("DrainageLine", fields);
    lines->AddField(Field::Make("Slope", FieldType::Double, 0, 10, 3));
    {
        auto cursor = lines->Insert();
        auto row = cursor->CreateRowBuffer();
        row->SetShape(Geometry::MakePolyline({{{0, 0}, {10, 10}}}));
        // Both values have more digits than their fields: with two decimals 1880.954544 becomes
        // 1880.95. The slope written here is replaced in the next block, so the check below sees
        // the value that came through the batch, 0.0456789 rounded to 0.046.
        row->SetValue("LengthDown", Variant(1880.954544));
        row->SetValue("Slope", Variant(0.0123456));
        cursor->InsertRow(*row);
        cursor->Flush();
    }
    {
        // Written back as the attribute tools write whole columns.
        RowUpdates updates(lines, {lines->FindField("Slope")});
        updates.Update(lines->Search()->NextRow()->OID(), {Variant(0.0456789)});
        updates.Flush();
    }
    const auto expectValues = [&](double lengthDown, double slope) {
        auto reopened = Workspace::Open(m_path)->OpenFeatureClass("DrainageLine");
        const Field& declared = reopened->GetFields()[reopened->FindField("LengthDown")];
        EXPECT_EQ(declared.precision, 12);
        EXPECT_EQ(declared.scale, 2);
        const auto row = reopened->Search()->NextRow();
        ASSERT_TRUE(row);
        // The comparison is exact, here and for GDAL's reading below: the stored number has to be
        // the very double that 1880.95 reads as.
        EXPECT_EQ(row->Value("LengthDown").ToDouble(), lengthDown);
        EXPECT_EQ(row->Value("Slope").ToDouble(), slope);
        auto other = OpenedByAnotherProgram();
        ASSERT_TRUE(other);
        std::unique_ptr<OGRFeature> feature(
            other->GetLayerByName("DrainageLine")->GetNextFeature());
        ASSERT_TRUE(feature);
        EXPECT_EQ(feature->GetFieldAsDouble("LengthDown"), lengthDown);
        EXPECT_EQ(feature->GetFieldAsDouble("Slope"), slope);
    };
    expectValues(1880.95, 0.046);
    // Stored again through a class opened anew, the decimals still hold.
    {
        auto reopened = Workspace::Open(m_path)->OpenFeatureClass("DrainageLine");
        auto row = reopened->Search()->NextRow();
        row->SetValue("LengthDown", Variant(17.006));
        row->Store();
    }
    // 17.006 rounds to 17.01, which shows that the class opened anew still knows the field's two
    // decimals. The slope was not touched and stays as it was.
    expectValues(17.01, 0.046);
}

// A long integer declared with a width (the shipped configuration's FieldWidth="8") holds ids
// beyond 100,000,000 in every store: a database's column is an integer, not numeric(8,0). A
// database's numeric(8,0) column that an earlier version made still reads as a long integer.
TEST_P(WorkspaceTest, ALongIntegerWithAWidthIsAnIntegerColumnInEveryStore)
{
    auto sr = std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromEpsg(32613));
    Fields fields({Field::MakeOid(), Field::MakeShape(GeometryType::Point, false, false, sr)});
    fields.Add(Field::Make("DRAINID", FieldType::Integer, 0, 8, 0));
    auto points = m_ws->CreateFeatureClass("GlobalWatershedPoint", fields);
    points->AddField(Field::Make("NerinID", FieldType::Integer, 0, 8, 0));
    auto feature = points->CreateFeature();
    feature->SetShape(Geometry::MakePoint({500000, 4000000}));
    // Nine digits in a field declared with a width of eight, and below it the largest 32-bit
    // integer: a column held to the declared width could take neither.
    feature->SetValue("DRAINID", Variant(std::int32_t{123456789}));
    feature->SetValue("NerinID", Variant(std::int32_t{2147483647}));
    feature->Store();
    m_ws.reset();
    points.reset();

    auto reopened = Workspace::Open(m_path)->OpenFeatureClass("GlobalWatershedPoint");
    EXPECT_EQ(reopened->GetFields()[reopened->FindField("DRAINID")].type, FieldType::Integer);
    const auto row = reopened->Search()->NextRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Value("DRAINID").ToLong(), 123456789);
    EXPECT_EQ(row->Value("NerinID").ToLong(), 2147483647);
    // The class is let go here, so the reading that follows comes from the store alone.
    reopened.reset();

    const std::string schema = GetParam() == WorkspaceKind::MultiUserDatabase
                                   ? ConnectionFile::Read(m_path).schema
                                   : std::string();
    auto other = OpenedByAnotherProgram();
    ASSERT_TRUE(other);
    OGRLayer* layer = other->GetLayerByName("GlobalWatershedPoint");
    ASSERT_TRUE(layer);
    std::unique_ptr<OGRFeature> read(layer->GetNextFeature());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetFieldAsInteger64("DRAINID"), 123456789);
    EXPECT_EQ(read->GetFieldAsInteger64("NerinID"), 2147483647);
    if (GetParam() != WorkspaceKind::MultiUserDatabase)
        return;
    // The values alone do not show what type the column has, so the database is asked for it in
    // its catalogue. The file kinds have returned before this point.
    OGRLayer* types = other->ExecuteSQL(
        ("SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = '" +
         schema +
         "' AND table_name = 'GlobalWatershedPoint' AND column_name IN ('DRAINID', "
         "'NerinID') ORDER BY column_name")
            .c_str(),
        nullptr, nullptr);
    ASSERT_TRUE(types) << CPLGetLastErrorMsg();
    std::vector<std::string> found;
    while (std::unique_ptr<OGRFeature> t{types->GetNextFeature()})
        found.push_back(std::string(t->GetFieldAsString(0)) + " " + t->GetFieldAsString(1));
    other->ReleaseResultSet(types);
    EXPECT_EQ(found, (std::vector<std::string>{"DRAINID integer", "NerinID integer"}));

    // A column an earlier version made.
    other.reset();
    GDALDatasetUniquePtr writer(GDALDataset::Open(
        ("PG:" + testing_support::TestWorkspaces::ConnInfo() + " active_schema=" + schema).c_str(),
        GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(writer);
    // The column is added by GDAL directly, past the workspace, so its type has to be recognised
    // from the column as the database describes it.
    writer->ExecuteSQL(("ALTER TABLE \"" + schema +
                        "\".\"GlobalWatershedPoint\" ADD COLUMN \"OldID\" numeric(8,0)")
                           .c_str(),
                       nullptr, nullptr);
    // The largest number of eight digits, which fills the old column and fits a long integer.
    writer->ExecuteSQL(
        ("UPDATE \"" + schema + "\".\"GlobalWatershedPoint\" SET \"OldID\" = 99999999").c_str(),
        nullptr, nullptr);
    writer.reset();
    auto withOld = Workspace::Open(m_path)->OpenFeatureClass("GlobalWatershedPoint");
    const int oldIndex = withOld->FindField("OldID");
    ASSERT_GE(oldIndex, 0);
    EXPECT_EQ(withOld->GetFields()[oldIndex].type, FieldType::Integer);
    EXPECT_EQ(withOld->Search()->NextRow()->Value("OldID").ToLong(), 99999999);
}

TEST_P(WorkspaceTest, DiscardedSessionsAndAbortedOperationsLeaveTheDataAsItWas)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);

    m_ws->StartEditing();
    EXPECT_TRUE(m_ws->IsBeingEdited());
    auto fc = m_ws->OpenFeatureClass("Catchment");
    const QueryFilter one = QueryFilter::Where("DrainID = 1");
    EXPECT_EQ(fc->DeleteRows(&one), 1);
    EXPECT_TRUE(m_ws->HasEdits());
    // Ends the session without saving. The deletion it had made, seen through HasEdits before, has
    // to be gone from the class opened next.
    m_ws->StopEditing(false);
    EXPECT_EQ(m_ws->OpenFeatureClass("Catchment")->FeatureCount(), 10);

    // A failure in the middle of a run: the session guard discards what was written.
    try {
        // Save is not reached: after five written rows a text is set in a number field and throws.
        // The session is destroyed on the way to the handler and takes the five rows back with it.
        EditSession session(m_ws);
        auto inside = m_ws->OpenFeatureClass("Catchment");
        auto update = inside->Update();
        int written = 0;
        while (auto row = update->NextRow()) {
            row->SetValue("Name", Variant("changed"));
            update->UpdateRow(*row);
            if (++written == 5)
                row->SetValue("DrainID", Variant("not a number")); // throws mid-run
        }
        session.Save();
        FAIL() << "the run should have failed";
    } catch (const platform::Error&) {
    }
    EXPECT_FALSE(m_ws->IsBeingEdited());
    const QueryFilter changed = QueryFilter::Where("Name = 'changed'");
    EXPECT_EQ(m_ws->OpenFeatureClass("Catchment")->RowCount(&changed), 0);

    // Operations: the aborted one is undone, the stopped one is saved with the session.
    m_ws->StartEditing();
    auto edited = m_ws->OpenFeatureClass("Catchment");
    m_ws->StartEditOperation();
    const QueryFilter two = QueryFilter::Where("DrainID = 2");
    edited->DeleteRows(&two);
    // An operation finished inside the aborted one goes with it, name and all.
    m_ws->StartEditOperation();
    m_ws->StopEditOperation("Inner");
    m_ws->AbortEditOperation();
    m_ws->StartEditOperation();
    edited = m_ws->OpenFeatureClass("Catchment");
    const QueryFilter three = QueryFilter::Where("DrainID = 3");
    // The operation after the aborted one deletes DrainID 3. Row 2 is back by then, so 9 rows
    // remain and not 8.
    edited->DeleteRows(&three);
    // Queries inside the session see its own pending changes.
    EXPECT_EQ(edited->FeatureCount(), 9);
    m_ws->StopEditOperation("Records deleted");
    m_ws->StopEditing(true);
    // Only the finished operation of the saved session is named. "Inner" was finished too, but
    // inside an operation that was aborted.
    EXPECT_EQ(m_ws->OperationNames(), std::vector<std::string>{"Records deleted"});

    auto reopened = Workspace::Open(m_path);
    auto after = reopened->OpenFeatureClass("Catchment");
    EXPECT_EQ(after->FeatureCount(), 9);
    EXPECT_EQ(after->RowCount(&two), 1);
    EXPECT_EQ(after->RowCount(&three), 0);
    // A folder left inside the shapefile folder would be working space that the sessions did not
    // clear away.
    if (IsShapefile()) {
        for (const auto& entry : fs::directory_iterator(m_path))
            EXPECT_FALSE(entry.is_directory()) << entry.path();
    }
}

TEST_P(WorkspaceTest, AnAbortedOperationTakesItsNewDatasetsWithIt)
{
    auto catchments = MakeCatchments(*m_ws);
    m_ws->StartEditing();
    m_ws->StartEditOperation();
    // Class and rows are both made inside the operation, so the abort has to take back the dataset
    // itself and not only what was written to it.
    auto temporary = MakeCatchments(*m_ws, "TmpPly");
    Fill(*temporary);
    m_ws->AbortEditOperation();
    EXPECT_FALSE(m_ws->Exists("TmpPly"));
    EXPECT_THROW(m_ws->OpenFeatureClass("TmpPly"), platform::Error);
    // The session goes on after the abort: a second operation fills the class that was there
    // before and is saved with the session.
    m_ws->StartEditOperation();
    Fill(*m_ws->OpenFeatureClass("Catchment"));
    m_ws->StopEditOperation("Copy Features");
    m_ws->StopEditing(true);
    auto reopened = Workspace::Open(m_path);
    EXPECT_FALSE(reopened->Exists("TmpPly"));
    // Seen from a new workspace there is one dataset, the older class with its ten rows.
    EXPECT_EQ(reopened->Datasets(DatasetType::Any, "*").size(), 1u);
    EXPECT_EQ(reopened->OpenFeatureClass("Catchment")->FeatureCount(), 10);
}

TEST_P(WorkspaceTest, CursorsOfAnEndedSessionRefuseToGoOn)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);
    m_ws->StartEditing();
    auto cursor = m_ws->OpenFeatureClass("Catchment")->Search();
    // The first row shows that the cursor worked while the session was open, so the refusal below
    // comes from the session's end.
    ASSERT_TRUE(cursor->NextRow());
    // Saved and not discarded: even when the data stays as the cursor saw it, the cursor must
    // throw and not simply report the end of the rows.
    m_ws->StopEditing(true);
    EXPECT_THROW(cursor->NextRow(), platform::Error);
}

// Starting a session changes none of the rows a cursor selected: a search opened before it reads
// on in it, and an update cursor opened before it writes into it, so that its writes go when the
// session is discarded. Inside a run too, where the session is a savepoint of the run's writes.
TEST_P(WorkspaceTest, CursorsOpenedBeforeASessionGoOnInIt)
{
    Fill(*MakeCatchments(*m_ws));
    // Reads through a workspace it opens itself. It is called after the run has ended, so it sees
    // what the store has kept.
    const auto areaOfFirst = [&] {
        const QueryFilter first = QueryFilter::Where("DrainID = 1");
        auto cursor = Workspace::Open(m_path)->OpenFeatureClass("Catchment")->Search(&first);
        return cursor->NextRow()->Value("Area").ToDouble();
    };
    for (const bool inRun : {false, true}) {
        SCOPED_TRACE(inRun ? "in a run" : "outside a run");
        // An optional, because the run exists only in the second round and has to last beyond the
        // block of the session.
        std::optional<sys::OutputRun> run;
        if (inRun)
            run.emplace();
        // In the run the workspace is opened within it, since m_ws was opened before the run began
        // and does not belong to it.
        const auto ws = inRun ? Workspace::Open(m_path) : m_ws;
        const auto catchments = ws->OpenFeatureClass("Catchment");
        const QueryFilter first = QueryFilter::Where("DrainID = 1");
        auto search = catchments->Search();
        auto update = catchments->Update(&first);
        ASSERT_TRUE(search->NextRow());
        {
            EditSession session(ws);
            int rest = 0;
            while (search->NextRow())
                ++rest;
            // One row was read before the session and the other nine are read inside it.
            EXPECT_EQ(rest, 9);
            auto row = update->NextRow();
            ASSERT_TRUE(row);
            row->SetValue("Area", Variant(1.5));
            update->UpdateRow(*row);
            // The new area can be seen while the session lasts. Save is not called, so the end of
            // the block discards it and the area of the first square is 100 again, in the run as
            // outside it.
            EXPECT_EQ(catchments->Search(&first)->NextRow()->Value("Area").ToDouble(), 1.5);
        }
        if (run)
            run->End();
        EXPECT_EQ(areaOfFirst(), 100.0);
    }
}

TEST_P(WorkspaceTest, TablesHoldRowsWithoutShapes)
{
    // Neither an OID field nor a shape field is given, and the table still has to take rows.
    Fields fields;
    fields.Add(Field::Make("LAYERKEY", FieldType::String, 35));
    fields.Add(Field::Make("NERINID", FieldType::Double, 0, 12, 0));
    auto table = m_ws->CreateTable("LayerKeyTABLE", fields);
    EXPECT_EQ(table->Type(), DatasetType::Table);
    auto row = table->CreateRow();
    // The field was declared as LAYERKEY: a value is set by name whatever the case.
    row->SetValue("LayerKey", Variant("OTHERS"));
    row->SetValue("NerinID", Variant(std::int32_t{0}));
    row->Store();
    const QueryFilter others = QueryFilter::Where(Where::Equals("LAYERKEY", Variant("OTHERS")));
    EXPECT_EQ(table->RowCount(&others), 1);
    EXPECT_EQ(m_ws->Datasets(DatasetType::Table).size(), 1u);
    // A table is not opened as a feature class. Opened as a table it may be named in another case
    // and with a .dbf ending, and it answers with the name it was made with.
    EXPECT_THROW(m_ws->OpenFeatureClass("LayerKeyTABLE"), platform::Error);
    EXPECT_EQ(m_ws->OpenTable("layerkeytable.dbf")->Name(), "LayerKeyTABLE");
    if (IsShapefile()) {
        EXPECT_EQ(m_ws->CreateTable("ai1.dbf", fields)->Name(), "ai1");
    }
    // Compares two truths at once: the database has to have a connection and the file kinds must
    // have none.
    EXPECT_EQ(m_ws->Connection() != nullptr, GetParam() == WorkspaceKind::MultiUserDatabase);
    EXPECT_TRUE(table->CanDelete());
    table->Delete();
    EXPECT_FALSE(m_ws->Exists("LayerKeyTABLE"));
}

TEST_P(WorkspaceTest, ShapesWithZAndMRoundTrip)
{
    struct Case {
        const char* name;
        Geometry shape;
    };
    // The coordinates stand as x, y, z, m, and a NaN marks one the shape does not have: the line
    // has heights but no measures, the multipoint has measures but no heights.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"ZLine", Geometry::MakePolyline({{{0, 0, 10, nan}, {5, 5, 12.5, nan}, {9, 1, 11, nan}},
                                          {{20, 20, 1, nan}, {21, 22, 2, nan}}})},
        {"MPoints", Geometry::MakeMultipoint({{1, 2, nan, 0.5}, {3, 4, nan, 7}})},
        {"ZPoint", Geometry::MakePoint({7, 8, 99.25, nan})},
        {"Holes", Geometry::MakePolygon({{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                                         {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The class is declared with just the Z and M the shape has, so a store that adds or drops
        // one of them shows in the checks that follow.
        Fields fields({Field::MakeOid(),
                       Field::MakeShape(c.shape.Type(), c.shape.HasZ(), c.shape.HasM(), nullptr)});
        fields.Add(Field::Make("Tag", FieldType::Integer));
        auto fc = m_ws->CreateFeatureClass(c.name, fields);
        EXPECT_EQ(fc->HasZ(), c.shape.HasZ());
        EXPECT_EQ(fc->HasM(), c.shape.HasM());
        auto row = fc->CreateFeature();
        row->SetShape(c.shape);
        row->Store();
        const Geometry stored =
            Workspace::Open(m_path)->OpenFeatureClass(c.name)->GetFeature(row->OID())->Shape();
        EXPECT_EQ(stored.Type(), c.shape.Type());
        EXPECT_EQ(stored.Points().size(), c.shape.Points().size());
        EXPECT_TRUE(stored.Equals(c.shape));
        // The heights and measures are compared on their own as well, so the test does not depend
        // on whether Equals looks at them.
        if (c.shape.HasZ()) {
            EXPECT_DOUBLE_EQ(stored.LastPoint().z, c.shape.LastPoint().z);
        }
        if (c.shape.HasM()) {
            EXPECT_DOUBLE_EQ(stored.LastPoint().m, c.shape.LastPoint().m);
        }
        // For the polygon with a hole this is 10 x 10 less 2 x 2, or 96. A hole lost in storage,
        // or read as a second outer ring, would change the number.
        EXPECT_DOUBLE_EQ(stored.Area(), c.shape.Area());
    }
}

TEST_P(WorkspaceTest, EditsStayInvisibleToOtherOpenersUntilSaved)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);
    // Opened before the session begins, it stands for another user of the store: it has to go on
    // counting 10 rows while the session already counts 6.
    auto other = Workspace::Open(m_path);
    m_ws->StartEditing();
    const QueryFilter low = QueryFilter::Where("DrainID <= 4");
    m_ws->OpenFeatureClass("Catchment")->DeleteRows(&low);
    EXPECT_EQ(m_ws->OpenFeatureClass("Catchment")->FeatureCount(), 6);
    EXPECT_EQ(other->OpenFeatureClass("Catchment")->FeatureCount(), 10);
    m_ws->StopEditing(true);
    EXPECT_EQ(Workspace::Open(m_path)->OpenFeatureClass("Catchment")->FeatureCount(), 6);
}

TEST_P(WorkspaceTest, ARunKeepsItsWritesUntilItEndsWell)
{
    Fill(*MakeCatchments(*m_ws));
    m_ws.reset();
    // What another process sees: the store opened by GDAL itself, outside the run.
    auto counts = [&] {
        const std::string name = GetParam() == WorkspaceKind::MultiUserDatabase
                                     ? "PG:" + ConnectionFile::Read(m_path).ConnInfo()
                                     : PersonalGeodatabaseFile(m_path);
        std::vector<std::string> options;
        // The classes lie in the fixture's schema, which GDAL has to be told, since the connection
        // alone would have it look in the default one.
        if (GetParam() == WorkspaceKind::MultiUserDatabase)
            options.push_back("ACTIVE_SCHEMA=" + ConnectionFile::Read(m_path).schema);
        std::vector<const char*> pointers;
        for (const auto& option : options)
            pointers.push_back(option.c_str());
        // GDAL takes its options as a list of C strings ended by a null. The pointers borrow from
        // the strings in options, which therefore must not change until the dataset is open.
        pointers.push_back(nullptr);
        GDALDatasetUniquePtr store(
            GDALDataset::Open(name.c_str(), GDAL_OF_VECTOR, nullptr, pointers.data(), nullptr));
        std::string text;
        for (const char* layer : {"Catchment", "Streams"}) {
            OGRLayer* found = store ? store->GetLayerByName(layer) : nullptr;
            // A store that cannot be opened and a layer that is not there both read as "none", so
            // the two cannot be told apart from this text.
            text += std::string(layer) + "=" +
                    (found ? std::to_string(found->GetFeatureCount()) : "none") + " ";
        }
        return text;
    };
    // The failing round goes first and has to leave the store untouched, so the second round
    // starts from the same ten rows.
    for (const bool endsWell : {false, true}) {
        SCOPED_TRACE(endsWell ? "ends well" : "fails");
        {
            sys::OutputRun run;
            auto ws = Workspace::Open(m_path);
            // Within a run the same path gives the same object, so parts of a program that open
            // the store separately share their pending writes.
            EXPECT_EQ(Workspace::Open(m_path), ws);
            {
                EditSession session(ws);
                const QueryFilter low = QueryFilter::Where("DrainID <= 4");
                ws->OpenFeatureClass("Catchment")->DeleteRows(&low);
                session.Save();
            }
            Fill(*MakeCatchments(*ws, "Streams"));
            {
                EditSession discarded(ws);
                // The discarded session takes back its own deletion only. The ten rows of Streams,
                // written in the run before it, are still there below.
                ws->OpenFeatureClass("Streams")->DeleteRows();
            }
            EXPECT_EQ(ws->OpenFeatureClass("Catchment")->FeatureCount(), 6);
            EXPECT_EQ(ws->OpenFeatureClass("Streams")->FeatureCount(), 10);
            // The first session has been saved, yet nothing shows outside: inside a run, saving
            // hands the edits to the run, and they reach the store at its end.
            EXPECT_EQ(counts(), "Catchment=10 Streams=none ");
            if (!endsWell)
                run.Fail("the step failed");
            run.End();
        }
        EXPECT_EQ(counts(), endsWell ? "Catchment=6 Streams=10 " : "Catchment=10 Streams=none ");
        if (IsShapefile()) {
            for (const auto& entry : fs::directory_iterator(m_path))
                EXPECT_FALSE(entry.is_directory()) << entry.path();
        }
    }
    if (GetParam() == WorkspaceKind::PersonalGeodatabase) {
        // A geodatabase the failed run made is gone with it.
        const std::string fresh = m_fixture->Path("fresh");
        {
            sys::OutputRun run;
            Workspace::Create(fresh);
            // The file is already there while the run lasts. The run then goes out of scope
            // without End, which counts as a failure, and the file has to be removed.
            EXPECT_TRUE(fs::exists(PersonalGeodatabaseFile(fresh)));
        }
        EXPECT_FALSE(fs::exists(PersonalGeodatabaseFile(fresh)));
        // One the run made and filled is synced to the disk when the run commits, as an opened
        // one is (the driver makes it unsynced): a disk that fails the sync fails the commit.
        const std::string made = m_fixture->Path("made");
        {
            sys::OutputRun run;
            Fill(*MakeCatchments(*Workspace::Create(made)));
            // The fault is set after the class has been filled and before the run ends, so it is
            // the sync at the commit that fails with EIO. End then throws, and the new file must
            // not stay behind half finished.
            const platform::testkit::InjectedFaults disk(
                "fsync@" + fs::path(PersonalGeodatabaseFile(made)).filename().string() + ":1=EIO");
            EXPECT_THROW(run.End(), Error);
        }
        EXPECT_FALSE(fs::exists(PersonalGeodatabaseFile(made)));
    }
}

// A run made of steps keeps what its steps saved at each checkpoint; an edit session that
// spans a checkpoint keeps its edits, before and after it, when it is saved.
TEST_P(WorkspaceTest, ACheckpointKeepsTheEditsOfASessionThatSpansIt)
{
    Fill(*MakeCatchments(*m_ws));
    m_ws.reset();
    const auto count = [&] {
        return Workspace::Open(m_path)->OpenFeatureClass("Catchment")->FeatureCount();
    };
    {
        sys::OutputRun run;
        auto ws = Workspace::Open(m_path);
        {
            EditSession session(ws);
            const QueryFilter first = QueryFilter::Where("DrainID <= 2");
            ws->OpenFeatureClass("Catchment")->DeleteRows(&first);
            // The session is open across the checkpoint: DrainID 1 and 2 go before it, 9 and 10
            // after it. Saving has to keep both halves, which leaves 6 of 10.
            run.Checkpoint();
            const QueryFilter second = QueryFilter::Where("DrainID >= 9");
            ws->OpenFeatureClass("Catchment")->DeleteRows(&second);
            session.Save();
        }
        EXPECT_EQ(ws->OpenFeatureClass("Catchment")->FeatureCount(), 6);
        // A session begun after the checkpoint on the workspace held from before it.
        {
            EditSession session(ws);
            const QueryFilter third = QueryFilter::Where("DrainID = 5");
            ws->OpenFeatureClass("Catchment")->DeleteRows(&third);
            session.Save();
        }
        run.End();
        EXPECT_EQ(run.GetState(), sys::OutputRun::State::Committed);
    }
    // Without 1, 2, 9 and 10 of the first session and 5 of the second, five of the ten rows
    // remain.
    EXPECT_EQ(count(), 5);
}

// After a checkpoint, a workspace held from before it writes into the run again: a later failure
// takes back only what came after the checkpoint.
TEST_P(WorkspaceTest, AFailureAfterACheckpointTakesBackTheHeldWorkspacesLaterWrites)
{
    Fill(*MakeCatchments(*m_ws));
    m_ws.reset();
    {
        sys::OutputRun run;
        auto ws = Workspace::Open(m_path);
        const QueryFilter first = QueryFilter::Where("DrainID <= 2");
        ws->OpenFeatureClass("Catchment")->DeleteRows(&first);
        // From here on the first deletion stands in the store, whatever becomes of the run.
        run.Checkpoint();
        const QueryFilter second = QueryFilter::Where("DrainID >= 9");
        ws->OpenFeatureClass("Catchment")->DeleteRows(&second);
        run.Fail("a later step failed");
        run.End();
    }
    // DrainID 1 and 2 were gone at the checkpoint, while 9 and 10 came back with the failure,
    // which makes 8. A result of 6 would mean that the held workspace had written past the run.
    EXPECT_EQ(Workspace::Open(m_path)->OpenFeatureClass("Catchment")->FeatureCount(), 8);
}

// A workspace kept across runs (a server's, one run per request) takes part in each run it is
// written in: its writes wait for that run's end, a run that fails takes them back, and between
// runs it writes straight to the store again.
TEST_P(WorkspaceTest, AWorkspaceKeptAcrossRunsTakesPartInEachRunItWritesIn)
{
    Fill(*MakeCatchments(*m_ws));
    const auto count = [&] {
        return Workspace::Open(m_path)->OpenFeatureClass("Catchment")->FeatureCount();
    };
    for (const bool endsWell : {false, true}) {
        SCOPED_TRACE(endsWell ? "ends well" : "fails");
        const std::int64_t before = count();
        {
            sys::OutputRun run;
            // m_ws was opened outside the run and has to join it explicitly. Once it has, opening
            // its path gives m_ws itself and no second workspace.
            m_ws->TakePartInRun();
            m_ws->TakePartInRun(); // once is enough
            EXPECT_EQ(Workspace::Open(m_path), m_ws);
            {
                EditSession session(m_ws);
                const QueryFilter first = QueryFilter::Where("DrainID <= 2");
                m_ws->OpenFeatureClass("Catchment")->DeleteRows(&first);
                session.Save();
            }
            EXPECT_EQ(m_ws->OpenFeatureClass("Catchment")->FeatureCount(), before - 2);
            if (!endsWell)
                run.Fail("the request failed");
            run.End();
        }
        EXPECT_EQ(count(), endsWell ? before - 2 : before);
        // Outside a run, a session saves at its end again.
        EditSession session(m_ws);
        // The failing round starts and ends its run at 10 rows, then deletes DrainID 9, which
        // leaves 9. The good round takes 1 and 2 in its run, which makes 7, and then DrainID 8,
        // which makes 6. The ids differ because a row that is gone cannot be deleted again.
        const QueryFilter next = QueryFilter::Where(endsWell ? "DrainID = 8" : "DrainID = 9");
        m_ws->OpenFeatureClass("Catchment")->DeleteRows(&next);
        session.Save();
        EXPECT_EQ(count(), (endsWell ? before - 2 : before) - 1);
    }
    // Not halfway through a session, nor beside another workspace of the store in the run.
    {
        EditSession session(m_ws);
        sys::OutputRun run;
        // Refused because the session began before the run and its edits belong to no run.
        EXPECT_THROW(m_ws->TakePartInRun(), Error);
    }
    {
        sys::OutputRun run;
        // The result is not kept, and still the refusal follows: the run remembers the workspace
        // opened for this path, and a second one beside it would write to the same store
        // separately.
        Workspace::Open(m_path);
        EXPECT_THROW(m_ws->TakePartInRun(), Error);
    }
}

// Records what an observer hears, one line an event.
class RecordingObserver : public IRowObserver
{
  public:
    std::vector<std::string> events;
    void OnStored(const std::string& table, std::int64_t oid) override
    {
        events.push_back("stored " + table + " " + std::to_string(oid));
    }
    void OnDeleted(const std::string& table, std::int64_t oid) override
    {
        events.push_back("deleted " + table + " " + std::to_string(oid));
    }
    void OnEditOperationAborted() override { events.push_back("aborted"); }
    void OnEditSessionEnded(bool saved) override
    {
        events.push_back(saved ? "saved" : "discarded");
    }
    // Hands the events over and leaves an empty list, so each check sees only what came since the
    // one before.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

TEST_P(WorkspaceTest, ObserversHearOfEveryWriteAndHowItEnded)
{
    auto catchments = MakeCatchments(*m_ws);
    RecordingObserver observer;
    m_ws->AddRowObserver(observer);
    m_ws->AddRowObserver(observer); // once is enough
    using Events = std::vector<std::string>;

    // Outside a session every write is saved at once; a buffering insert cursor saves on Flush
    // (a geodatabase gives it a transaction of its own).
    Fill(*catchments);
    Events expected;
    // A shapefile gives ten pairs of "stored" and "saved", since each row is saved by itself. A
    // geodatabase gives ten times "stored" and a single "saved" after them, when the cursor's
    // transaction ends.
    for (std::int64_t oid : catchments->SelectOids()) {
        expected.push_back("stored Catchment " + std::to_string(oid));
        if (IsShapefile())
            expected.push_back("saved");
    }
    if (!IsShapefile())
        expected.push_back("saved");
    EXPECT_EQ(observer.Take(), expected);
    catchments->GetFeature(2)->Delete();
    EXPECT_EQ(observer.Take(), (Events{"deleted Catchment 2", "saved"}));

    m_ws->StartEditing();
    {
        // The cursor walks through all the rows but writes only two of them. Reading a row must
        // not produce an event.
        auto cursor = catchments->Update();
        while (auto row = cursor->NextRow()) {
            if (row->OID() == 3)
                cursor->UpdateRow(*row);
            if (row->OID() == 4)
                cursor->DeleteRow();
        }
    }
    m_ws->StartEditOperation();
    // A row stored in an operation is reported at once, although the operation is aborted next.
    // The observer learns of that from the later "aborted" and has to take the row back itself.
    catchments->GetFeature(5)->Store();
    m_ws->AbortEditOperation();
    m_ws->StopEditing(true);
    EXPECT_EQ(observer.Take(), (Events{"stored Catchment 3", "deleted Catchment 4",
                                       "stored Catchment 5", "aborted", "saved"}));
    m_ws->StartEditing();
    catchments->DeleteRows();
    m_ws->StopEditing(false);
    // Only the last event matters here. The deletions of the remaining rows come before it.
    EXPECT_EQ(observer.Take().back(), "discarded");

    m_ws->RemoveRowObserver(observer);
    // This deletion is saved at once and would give two events to a registered observer, so an
    // empty list shows that the removal worked, even though the observer had been added twice.
    catchments->GetFeature(1)->Delete();
    EXPECT_TRUE(observer.events.empty());
}

TEST_P(WorkspaceTest, ClassesKeepTheirCoordinateSystemAsOtherProgramsReadIt)
{
    using geometry::SpatialReference;
    // A projection file's text for UTM 13 N, which names no EPSG code.
    const std::string projectionFile =
        "PROJCS[\"WGS_1984_UTM_Zone_13N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
        "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
        "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
        "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
        "PARAMETER[\"Central_Meridian\",-105.0],PARAMETER[\"Scale_Factor\",0.9996],"
        "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
    const std::string customTm = "+proj=tmerc +lat_0=0 +lon_0=-104.5 +k=0.9995 +x_0=300000 "
                                 "+y_0=0 +datum=WGS84 +units=m +no_defs";
    struct Case {
        std::string name;
        SpatialReference reference;
        std::string featureDataset; // the class lies in it (geodatabases only)
        int epsg;                   // the code another program must find; 0 for none
        std::string expectedWkt;    // the system it must read; "" for none
    };
    // The code column says what another program has to find. The projection file's text names no
    // code and still has to come out as 32613. The custom projection matches no code, but its
    // definition must survive. NoSystem must stay without a system, and Member gives none of its
    // own, so it has to take the one of its feature dataset.
    const std::vector<Case> cases = {
        {"ByCode", SpatialReference::FromEpsg(32613), "", 32613, testkit::EpsgWkt(32613)},
        {"FromPrj", SpatialReference::FromWkt(projectionFile), "", 32613, testkit::EpsgWkt(32613)},
        {"Geographic", SpatialReference::FromEpsg(4269), "", 4269, testkit::EpsgWkt(4269)},
        {"NoCode", SpatialReference::FromWkt(customTm), "", 0,
         SpatialReference::FromWkt(customTm).Wkt()},
        {"NoSystem", SpatialReference::Unknown(), "", 0, ""},
        {"Member", SpatialReference::Unknown(), "Basin", 32613, testkit::EpsgWkt(32613)},
    };
    // The shapefile folder gets no feature dataset here, and the case that needs one is skipped
    // for it below.
    if (!IsShapefile())
        m_ws->CreateFeatureDataset("Basin", SpatialReference::FromEpsg(32613));
    const std::string stored = IsShapefile() ? m_path : PersonalGeodatabaseFile(m_path);
    for (const Case& c : cases) {
        if (IsShapefile() && !c.featureDataset.empty())
            continue;
        SCOPED_TRACE(c.name);
        auto sr = std::make_shared<const SpatialReference>(c.reference);
        auto made = m_ws->CreateFeatureClass(
            c.name,
            Fields({Field::MakeOid(), Field::MakeShape(GeometryType::Polygon, false, false, sr)}),
            FeatureType::Simple, c.featureDataset);
        auto feature = made->CreateFeature();
        feature->SetShape(Square(500000, 4000000, 30));
        feature->Store();

        const testkit::StoredReference other = testkit::ReadStoredReference(stored, c.name);
        EXPECT_EQ(other.epsg, c.epsg);
        // Of the codes used only 4269 is geographic. A class wrongly read as geographic would have
        // the square at 500000, 4000000 taken for degrees.
        EXPECT_FALSE(other.geographic && c.epsg != 4269) << other.wkt;
        if (c.expectedWkt.empty()) {
            // Nothing claims a system, least of all a geographic one.
            switch (GetParam()) {
            // A GeoPackage has to give a system id in any case and keeps -1 for an undefined
            // Cartesian system. The other stores simply name none.
            case WorkspaceKind::PersonalGeodatabase:
                EXPECT_EQ(other.storeId, -1);
                EXPECT_EQ(other.storeAuthority, "NONE:-1");
                break;
            default:
                EXPECT_EQ(other.wkt, "");
                EXPECT_EQ(other.storeId, 0);
                EXPECT_EQ(other.storeAuthority, "");
            }
        } else {
            EXPECT_TRUE(testkit::IsSameSystem(other.wkt, c.expectedWkt)) << other.wkt;
            if (IsShapefile())
                EXPECT_EQ(other.storeId, 1);
            else if (c.epsg != 0) {
                EXPECT_EQ(other.storeId, c.epsg);
                EXPECT_EQ(other.storeAuthority, "EPSG:" + std::to_string(c.epsg));
            }
        }

        // Read back through a new connection, the class and its features say the same.
        auto reopened = Workspace::Open(m_path)->OpenFeatureClass(c.name);
        const auto reference = reopened->GetSpatialReference();
        EXPECT_EQ(reference->Epsg(), c.epsg);
        if (c.expectedWkt.empty())
            EXPECT_EQ(reference->Wkt(), "");
        else
            EXPECT_TRUE(testkit::IsSameSystem(reference->Wkt(), c.expectedWkt));
        auto cursor = reopened->Search();
        const auto row = cursor->NextRow();
        ASSERT_TRUE(row);
        // Each feature's shape has to carry the system too, since geometry passed on without its
        // class would otherwise lose it.
        ASSERT_TRUE(row->Shape().GetSpatialReference());
        EXPECT_TRUE(row->Shape().GetSpatialReference()->IsSameSystem(*reference));
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, WorkspaceTest,
                         testing::Values(WorkspaceKind::ShapefileFolder,
                                         WorkspaceKind::PersonalGeodatabase,
                                         WorkspaceKind::MultiUserDatabase),
                         KindName);

// Workspaces that are files other tools open.
class FileWorkspaceTest : public WorkspaceTest
{
};

// ogrinfo, a program of its own, lists the file. It has to find the class with its ten rows and
// give neither a warning nor an error.
TEST_P(FileWorkspaceTest, FilesWeWriteOpenInOtherTools)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);
    // A geodatabase also gets a feature dataset, a domain, a subtype and an alias, so the records
    // kept for these are in the file when the other tool reads it.
    if (!IsShapefile()) {
        m_ws->CreateFeatureDataset("Hydro", geometry::SpatialReference::FromEpsg(32633));
        MakeCatchments(*m_ws, "Streams", "Hydro");
        Domain names;
        names.name = "Names";
        names.fieldType = FieldType::String;
        names.codes = {{Variant("c1"), "First"}, {Variant("c2"), "Second"}};
        m_ws->AddDomain(names);
        catchments->SetFieldDomain("Name", "Names");
        catchments->SetSubtypeFieldName("DrainID");
        catchments->AddSubtype(1, "Headwater");
        catchments->SetAliasName("Catchments");
    }
    // Both are let go before the other program starts, so that it reads a file nobody is still
    // writing.
    m_ws.reset();
    catchments.reset();
    const std::string target = IsShapefile() ? m_path : PersonalGeodatabaseFile(m_path);
    // Puts the path in single quotes for the shell. An apostrophe in it ends the quotes, stands
    // there escaped and opens them again, so a'b becomes 'a'\''b'.
    std::string quoted = "'";
    for (char c : target)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    // Standard error is joined to the output, because warnings would otherwise bypass the text
    // searched below.
    FILE* pipe = popen(("ogrinfo -ro -al -so " + quoted + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // pclose waits for the program and gives its exit status, which is 0 only when it ended well.
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_NE(output.find("Layer name: Catchment"), std::string::npos) << output;
    EXPECT_NE(output.find("Feature Count: 10"), std::string::npos) << output;
    // Names with this prefix belong to the store's own bookkeeping and must not show up among the
    // layers a user sees.
    EXPECT_EQ(output.find("qvgdb"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Files, FileWorkspaceTest,
                         testing::Values(WorkspaceKind::ShapefileFolder,
                                         WorkspaceKind::PersonalGeodatabase),
                         KindName);

// What only geodatabases keep: feature datasets, aliases, domains, subtypes, relationships.
class GeodatabaseTest : public WorkspaceTest
{
};

TEST_P(GeodatabaseTest, FeatureDatasetsListTheirMembers)
{
    auto sr = geometry::SpatialReference::FromEpsg(32633);
    // Sets the range of coordinates on the reference. It is compared below with what a member
    // class reports after the store is opened again, as the EPSG code alone would not bring it
    // back.
    sr.SetDomain(0, 100000, 0, 100000);
    m_ws->CreateFeatureDataset("Hydro", sr);
    MakeCatchments(*m_ws, "Catchment", "Hydro");
    MakeCatchments(*m_ws, "AdjointCatchment");
    // A class cannot be put into a feature dataset that was not made before.
    EXPECT_THROW(MakeCatchments(*m_ws, "Other", "NoSuchDataset"), platform::Error);

    auto names = [](const std::vector<DatasetName>& list) {
        std::vector<std::string> out;
        for (const DatasetName& d : list)
            out.push_back(d.name);
        return out;
    };
    // Without a second argument the list holds what lies at the top, with members of a feature
    // dataset left out. With "*" they are included, and with the name of a feature dataset, in
    // whatever case, only its members are given.
    EXPECT_EQ(names(m_ws->Datasets(DatasetType::Any)),
              (std::vector<std::string>{"Hydro", "AdjointCatchment"}));
    EXPECT_EQ(names(m_ws->Datasets(DatasetType::FeatureClass, "*")),
              (std::vector<std::string>{"Catchment", "AdjointCatchment"}));
    EXPECT_EQ(names(m_ws->Datasets(DatasetType::FeatureClass, "hydro")),
              (std::vector<std::string>{"Catchment"}));
    const auto found = m_ws->FindDataset("GIS.OWNER.CATCHMENT", DatasetType::FeatureClass);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Catchment");
    EXPECT_EQ(found->featureDataset, "Hydro");

    auto reopened = Workspace::Open(m_path);
    auto member = reopened->OpenFeatureClass("Catchment");
    EXPECT_EQ(member->FeatureDatasetName(), "Hydro");
    EXPECT_EQ(reopened->OpenFeatureClass("AdjointCatchment")->FeatureDatasetName(), "");
    EXPECT_EQ(member->GetSpatialReference()->Domain(), sr.Domain());
    EXPECT_EQ(reopened->FeatureDatasetSpatialReference("Hydro")->Epsg(), 32633);
    // A feature dataset is deleted together with its members, so Catchment goes as well and only
    // the class outside it remains.
    reopened->DeleteDataset("Hydro");
    EXPECT_EQ(names(reopened->Datasets(DatasetType::Any, "*")),
              (std::vector<std::string>{"AdjointCatchment"}));
}

TEST_P(GeodatabaseTest, DomainsSubtypesAndAliasesPersistAndCopy)
{
    auto catchments = MakeCatchments(*m_ws);
    Domain landUse;
    landUse.name = "LandUse";
    landUse.type = DomainType::CodedValue;
    landUse.codes = {{Variant(std::int32_t{1}), "Forest"}, {Variant(std::int32_t{2}), "Urban"}};
    m_ws->AddDomain(landUse);
    Domain area;
    area.name = "AreaRange";
    area.type = DomainType::Range;
    area.fieldType = FieldType::Double;
    area.minValue = 0;
    area.maxValue = 1e9;
    m_ws->AddDomain(area);
    // A second domain of the same name is refused.
    EXPECT_THROW(m_ws->AddDomain(landUse), platform::Error);

    Field use = Field::Make("LandUse", FieldType::SmallInteger);
    use.domainName = "LandUse";
    use.aliasName = "Land use";
    catchments->AddField(use);
    catchments->SetFieldDomain("Area", "AreaRange");
    catchments->SetAliasName("Catchments of the basin");
    catchments->SetSubtypeFieldName("LandUse");
    // Added with code 2 before code 1. Read back below, the subtypes stand in the order of their
    // codes.
    catchments->AddSubtype(2, "Urban");
    catchments->AddSubtype(1, "Forest");
    catchments->SetDefaultSubtypeCode(1);
    // A subtype code can be used once, and a domain cannot be deleted while a field still refers
    // to it.
    EXPECT_THROW(catchments->AddSubtype(1, "Again"), platform::Error);
    EXPECT_THROW(m_ws->DeleteDomain("LandUse"), platform::Error);

    auto reopened = Workspace::Open(m_path);
    auto fc = reopened->OpenFeatureClass("Catchment");
    EXPECT_EQ(fc->AliasName(), "Catchments of the basin");
    EXPECT_EQ(fc->SubtypeFieldName(), "LandUse");
    EXPECT_EQ(fc->Subtypes(), (std::vector<Subtype>{{1, "Forest"}, {2, "Urban"}}));
    EXPECT_EQ(fc->DefaultSubtypeCode(), 1);
    const Field& field = fc->GetFields()[fc->FindField("LANDUSE")];
    EXPECT_EQ(field.domainName, "LandUse");
    EXPECT_EQ(field.Alias(), "Land use");
    // The lookup by alias ignores case, as the lookup by name does, and has to lead to the same
    // field.
    EXPECT_EQ(fc->GetFields().FindFieldByAliasName("land use"), fc->FindField("LandUse"));
    const auto domain = reopened->FindDomain("landuse");
    ASSERT_TRUE(domain);
    ASSERT_EQ(domain->CodeCount(), 2);
    EXPECT_EQ(domain->codes[1].name, "Urban");
    // 1 and 2 are the codes of the domain, so it takes 2 and turns 3 away.
    EXPECT_TRUE(domain->Accepts(Variant(std::int32_t{2})));
    EXPECT_FALSE(domain->Accepts(Variant(std::int32_t{3})));

    // Copy into a personal geodatabase of its own.
    WorkspaceFixture other(WorkspaceKind::PersonalGeodatabase);
    auto target = Workspace::Create(other.Path("copy"));
    // Answers how many domains were added: both the first time, and none the second time, because
    // the target has them by then.
    EXPECT_EQ(target->CopyDomainsFrom(*reopened), 2);
    EXPECT_EQ(target->CopyDomainsFrom(*reopened), 0);
    ASSERT_TRUE(target->FindDomain("AreaRange"));
    if (GetParam() == WorkspaceKind::PersonalGeodatabase) {
        // The GeoPackage's own constraint tables hold the domains too, for other tools.
        GDALDatasetUniquePtr plain(
            GDALDataset::Open(PersonalGeodatabaseFile(m_path).c_str(), GDAL_OF_VECTOR));
        ASSERT_TRUE(plain);
        // Opened by GDAL alone, so this shows that the domain is stored where the format keeps it
        // and not only in records of our own.
        const OGRFieldDomain* native = plain->GetFieldDomain("LandUse");
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->GetDomainType(), OFDT_CODED);
        OGRLayer* layer = plain->GetLayerByName("Catchment");
        const int index = layer->GetLayerDefn()->GetFieldIndex("Area");
        EXPECT_EQ(layer->GetLayerDefn()->GetFieldDefn(index)->GetDomainName(), "AreaRange");
    }
    EXPECT_DOUBLE_EQ(target->FindDomain("AreaRange")->maxValue, 1e9);
}

TEST_P(GeodatabaseTest, RelationshipClassesFindRelatedRowsAndJoin)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);
    Fields fields;
    fields.Add(Field::Make("DrainID", FieldType::Integer));
    fields.Add(Field::Make("Gauge", FieldType::String, 20));
    auto gauges = m_ws->CreateTable("Gauges", fields);
    // Catchment 2 has two gauges, catchment 5 has one and the others none. The counts further down
    // follow from this.
    for (const auto& [drain, name] :
         std::vector<std::pair<int, std::string>>{{2, "g2a"}, {2, "g2b"}, {5, "g5"}}) {
        auto row = gauges->CreateRow();
        row->SetValue("DrainID", Variant(std::int32_t{drain}));
        row->SetValue("Gauge", Variant(name));
        row->Store();
    }
    RelationshipClassDef def;
    def.name = "CatchmentGauges";
    def.originClassName = "Catchment";
    def.destinationClassName = "Gauges";
    def.originPrimaryKey = "DrainID";
    def.originForeignKey = "DrainID";
    def.cardinality = RelCardinality::OneToMany;
    m_ws->CreateRelationshipClass(def);
    // The same definition again under another name, now with a key field the catchments do not
    // have: it must be refused.
    def.originPrimaryKey = "NoSuchField";
    def.name = "Broken";
    EXPECT_THROW(m_ws->CreateRelationshipClass(def), platform::Error);

    auto reopened = Workspace::Open(m_path);
    ASSERT_EQ(reopened->Datasets(DatasetType::RelationshipClass).size(), 1u);
    auto relationship = reopened->OpenRelationshipClass("CatchmentGauges");
    EXPECT_EQ(relationship->Cardinality(), RelCardinality::OneToMany);
    auto fc = reopened->OpenFeatureClass("Catchment");
    ASSERT_EQ(fc->RelationshipClasses().size(), 1u);
    const QueryFilter two = QueryFilter::Where("DrainID = 2");
    auto origin = fc->Search(&two)->NextRow();
    // From the origin the relationship gives both gauges of catchment 2. From the gauge g5 it
    // leads back to the one catchment with DrainID 5.
    EXPECT_EQ(relationship->RelatedObjects(*origin).size(), 2u);
    const QueryFilter five = QueryFilter::Where("Gauge = 'g5'");
    auto gauge = reopened->OpenTable("Gauges")->Search(&five)->NextRow();
    const auto back = relationship->RelatedObjects(*gauge);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->Value("Name").ToString(), "c5");

    // This relationship is built for the join alone and not stored. One to one, it gives a single
    // row for each of the ten catchments, with a destination only for 2 and 5. The second gauge of
    // catchment 2 adds no row.
    auto memory = RelationshipClass::InMemory("join", fc, reopened->OpenTable("Gauges"), "DrainID",
                                              "DrainID", RelCardinality::OneToOne);
    const auto joined = memory->Join();
    ASSERT_EQ(joined.size(), 10u);
    int matched = 0;
    for (const JoinedRow& j : joined)
        matched += j.destination ? 1 : 0;
    EXPECT_EQ(matched, 2);

    // A relationship needs both of its classes, so it is deleted along with either of them.
    reopened->DeleteDataset("Gauges");
    EXPECT_TRUE(reopened->Datasets(DatasetType::RelationshipClass).empty());
}

TEST_P(GeodatabaseTest, NetworkFeatureTypesAndSpecialFieldTypesPersist)
{
    Fields fields(
        {Field::MakeOid("OID"), Field::MakeShape(GeometryType::Polyline, true, false, nullptr)});
    fields.Add(Field::Make("GlobalID", FieldType::GlobalID));
    fields.Add(Field::Make("Photo", FieldType::Blob));
    fields.Add(Field::Make("Small", FieldType::SmallInteger));
    fields.Add(Field::Make("Ratio", FieldType::Single));
    auto edges =
        m_ws->CreateFeatureClass("Streams", fields, FeatureType::ComplexEdge, "", "Streams");
    auto row = edges->CreateFeature();
    row->SetValue("GlobalID", Variant("{9A3B1C2D-0000-4000-8000-000000000001}"));
    // The bytes include 0, which would end a text, and 255, which is not valid in UTF-8, so a
    // store that handled the blob as text would not give them back.
    row->SetBlob(row->GetFields().FindField("Photo"), {0, 1, 2, 255});
    row->SetValue("Small", Variant(std::int32_t{7}));
    row->SetValue("Ratio", Variant(0.25));
    // A small integer has 16 bits and ends at 32767. The refusal comes when the value is set,
    // before the database is involved.
    EXPECT_THROW(row->SetValue("Small", Variant(std::int32_t{70000})), platform::Error);
    row->SetShape(Geometry::MakePolyline({{{0, 0, 5}, {1, 1, 6}}}));
    row->Store();

    auto fc = Workspace::Open(m_path)->OpenFeatureClass("Streams");
    EXPECT_EQ(fc->GetFeatureType(), FeatureType::ComplexEdge);
    EXPECT_EQ(fc->OIDFieldName(), "OID");
    EXPECT_EQ(fc->ShapeFieldName(), "Shape");
    EXPECT_TRUE(fc->HasZ());
    const Fields& read = fc->GetFields();
    EXPECT_EQ(read[read.FindField("GlobalID")].type, FieldType::GlobalID);
    EXPECT_EQ(read[read.FindField("Small")].type, FieldType::SmallInteger);
    EXPECT_EQ(read[read.FindField("Ratio")].type, FieldType::Single);
    auto stored = fc->GetFeature(row->OID());
    EXPECT_EQ(stored->Blob(read.FindField("Photo")), (std::vector<std::uint8_t>{0, 1, 2, 255}));
    EXPECT_EQ(stored->Value("Small").Type(), platform::com::VariantType::Integer);
    // 0.25 has an exact binary form, so the single-precision field holds it without rounding.
    EXPECT_FLOAT_EQ(stored->Value("Ratio").ToSingle(), 0.25f);
    EXPECT_EQ(stored->Value("GlobalID").ToString(), "{9A3B1C2D-0000-4000-8000-000000000001}");
}

TEST_P(GeodatabaseTest, AClassJoiningANetworkKeepsItsNewFeatureType)
{
    MakeCatchments(*m_ws, "Streams");
    m_ws->OpenFeatureClass("Streams")->SetFeatureType(FeatureType::SimpleEdge);
    // Opened anew, so that the type is the one in the store and not the one the changed class
    // remembers.
    auto reopened = Workspace::Open(m_path);
    EXPECT_EQ(reopened->OpenFeatureClass("Streams")->GetFeatureType(), FeatureType::SimpleEdge);
    // Inside an edit session the change goes with the session.
    reopened->StartEditing();
    reopened->OpenFeatureClass("Streams")->SetFeatureType(FeatureType::Simple);
    reopened->StopEditing(false);
    EXPECT_EQ(reopened->OpenFeatureClass("Streams")->GetFeatureType(), FeatureType::SimpleEdge);
}

TEST_P(GeodatabaseTest, ARunTheDatabaseRefusesHalfwayLeavesNothingBehind)
{
    auto catchments = MakeCatchments(*m_ws);
    Fill(*catchments);
    // Lets the database itself refuse a repeated DrainID, so the failure below comes from the
    // store and not from a check made before it.
    catchments->AddIndex("catchment_drain_unique", "DrainID", true);
    try {
        EditSession session(m_ws);
        auto fc = m_ws->OpenFeatureClass("Catchment");
        for (int drain : {11, 12, 5, 13}) { // 5 is taken: the database refuses the third row
            auto row = fc->CreateFeature();
            row->SetValue("DrainID", Variant(std::int32_t{drain}));
            row->SetShape(Square(0, 20, 1));
            row->Store();
        }
        session.Save();
        FAIL() << "the duplicate key should have been refused";
    } catch (const platform::Error& e) {
        // rfind from position 0 asks whether the description begins with this text. What follows
        // is the database's own message and is left open.
        EXPECT_EQ(e.Description().rfind("The row cannot be stored in \"Catchment\"", 0), 0u)
            << e.Description();
    }
    auto reopened = Workspace::Open(m_path)->OpenFeatureClass("Catchment");
    // 11 and 12 were stored before the refusal. Had they stayed, there would be 12 rows.
    EXPECT_EQ(reopened->FeatureCount(), 10);
    const QueryFilter added = QueryFilter::Where("DrainID > 10");
    EXPECT_EQ(reopened->RowCount(&added), 0);
}

TEST_P(GeodatabaseTest, AQueryWhoseLaterRowFailsFailsInsteadOfEndingThere)
{
    // The first row is given, the second fails in the store: integer overflow in SQLite,
    // division by zero on the server, where the rows come through a cursor.
    const std::string sql =
        GetParam() == WorkspaceKind::MultiUserDatabase
            ? "SELECT 10 / (2 - g) FROM generate_series(1, 3) g"
            : "SELECT abs(v) FROM (SELECT 1 AS v UNION ALL SELECT -9223372036854775808 AS v)";
    try {
        const auto rows = m_ws->Impl().Query(sql);
        FAIL() << "the failed row read as the end of " << rows.size() << " rows";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description().rfind("A query on ", 0), 0u) << e.Description();
    }
}

TEST_P(GeodatabaseTest, VersioningIsAMarkerOfTheMultiUserDatabaseOnly)
{
    auto catchments = MakeCatchments(*m_ws);
    m_ws->RegisterAsVersioned("Catchment", true);
    const bool multiUser = GetParam() == WorkspaceKind::MultiUserDatabase;
    // Both kinds accept the call, but only the database remembers the registration. The personal
    // geodatabase goes on answering false and has no version name.
    EXPECT_EQ(Workspace::Open(m_path)->IsRegisteredAsVersioned("Catchment"), multiUser);
    EXPECT_EQ(catchments->GetWorkspace()->VersionName(), multiUser ? "DEFAULT" : "");
}

// The GiST indexes of one table, found in the catalogue without asking the definition of any
// other table's index: tests on the same server make and drop theirs all the while, and
// pg_indexes, which spells out every definition it meets, then fails at random.
std::string GistIndexes(const std::string& schema, const std::string& table)
{
    // OFFSET 0 keeps PostgreSQL from merging this query into the one around it. The outer query
    // asks for index definitions, and without this barrier it might do so for indexes that the
    // conditions here leave out.
    return "SELECT i.oid AS indexrelid, i.relname AS indexname FROM pg_index x JOIN pg_class t "
           "ON t.oid = x.indrelid JOIN pg_namespace n ON n.oid = t.relnamespace JOIN pg_class i "
           "ON i.oid = x.indexrelid JOIN pg_am a ON a.oid = i.relam WHERE n.nspname = '" +
           schema + "' AND t.relname = '" + table + "' AND a.amname = 'gist' OFFSET 0";
}

TEST_P(GeodatabaseTest, AClassMadeInATransactionGetsItsSpatialIndexWhenItCommits)
{
    if (GetParam() != WorkspaceKind::MultiUserDatabase)
        GTEST_SKIP() << "the spatial index of the other kinds is the driver's";
    const ConnectionFile connection = ConnectionFile::Read(m_path);
    // The indexes of a table as another connection sees them: "none" when the table is not
    // there for it.
    const auto indexes = [&](const std::string& table) {
        // A new connection for each call, so it sees only what has been committed.
        GDALDatasetUniquePtr store(
            GDALDataset::Open(("PG:" + connection.ConnInfo()).c_str(), GDAL_OF_VECTOR));
        // The first column tells whether the table is there at all, the second joins the name of
        // each index with the part of its definition after USING. For Streams that gives
        // Streams_Shape_geom_idx:gist ("Shape").
        std::string sql = "SELECT (SELECT count(*) FROM pg_tables WHERE schemaname = '" +
                          connection.schema + "' AND tablename = '" + table +
                          "'), (SELECT string_agg(m.indexname || ':' || split_part("
                          "pg_get_indexdef(m.indexrelid), 'USING ', 2), ' ' ORDER BY "
                          "m.indexname) FROM (" +
                          GistIndexes(connection.schema, table) + ") m)";
        OGRLayer* result = store->ExecuteSQL(sql.c_str(), nullptr, nullptr);
        OGRFeature* row = result->GetNextFeature();
        const std::string text = row->GetFieldAsInteger(0) == 0 ? "none" : row->GetFieldAsString(1);
        OGRFeature::DestroyFeature(row);
        store->ReleaseResultSet(result);
        return text;
    };
    // Other tests' schemas on the same server may hold tables of the same names.
    const auto inside = [&](Workspace& ws, const std::string& table) {
        // Asked on the workspace's own connection and so inside its open transaction, where the
        // table already exists and the index must not.
        return ws.Impl()
            .Query("SELECT count(*) FROM (" + GistIndexes(connection.schema, table) + ") m")
            .at(0)
            .at(0)
            .value_or("");
    };
    // The square reaches from 25 to 45 in x and from 2 to 22 in y, so it meets the squares 3, 4
    // and 5. The answer has to be right before the index exists as well.
    const QueryFilter middle = QueryFilter::Spatial(Square(25, 2, 20), SpatialRelation::Intersects);
    const auto gist = [](const std::string& table) {
        return table + "_Shape_geom_idx:gist (\"Shape\")";
    };
    {
        // A run that fails leaves neither the class nor an index; one that ends has both.
        for (const bool endsWell : {false, true}) {
            SCOPED_TRACE(endsWell ? "ends well" : "fails");
            sys::OutputRun run;
            auto ws = Workspace::Open(m_path);
            auto streams = MakeCatchments(*ws, "Streams");
            Fill(*streams);
            EXPECT_EQ(inside(*ws, "Streams"), "0");
            EXPECT_EQ(DrainIds(*streams, &middle), (std::vector<std::int32_t>{3, 4, 5}));
            if (!endsWell)
                run.Fail("the step failed");
            run.End();
            EXPECT_EQ(indexes("Streams"), endsWell ? gist("Streams") : "none");
        }
    }
    {
        // At a checkpoint what came before stands with its index; what came after goes.
        sys::OutputRun run;
        auto ws = Workspace::Open(m_path);
        Fill(*MakeCatchments(*ws, "Early"));
        run.Checkpoint();
        // The run is still open, but its checkpoint has committed: another connection already sees
        // the class and its index.
        EXPECT_EQ(indexes("Early"), gist("Early"));
        auto late = MakeCatchments(*ws, "Late");
        Fill(*late);
        EXPECT_EQ(DrainIds(*late, &middle), (std::vector<std::int32_t>{3, 4, 5}));
        // Classes the run made and took back again need no index.
        MakeCatchments(*ws, "Gone");
        // Gone is deleted in the run and Undone disappears with its session. Neither may remain on
        // the list of classes to index, for by the time of a commit their tables do not exist.
        ws->DeleteDataset("Gone");
        {
            EditSession discarded(ws);
            MakeCatchments(*ws, "Undone");
        }
        run.Fail("the step failed");
        run.End();
        EXPECT_EQ(indexes("Late"), "none");
        EXPECT_EQ(indexes("Early"), gist("Early"));
    }
    {
        // The same with a run's ending well after classes it took back.
        sys::OutputRun run;
        auto ws = Workspace::Open(m_path);
        MakeCatchments(*ws, "Gone");
        ws->DeleteDataset("Gone");
        {
            EditSession discarded(ws);
            MakeCatchments(*ws, "Undone");
        }
        Fill(*MakeCatchments(*ws, "Kept"));
        // Made, deleted and made again under one name: at the end the second table has to have its
        // index, once.
        MakeCatchments(*ws, "Again");
        ws->DeleteDataset("Again");
        MakeCatchments(*ws, "Again");
        run.End();
        EXPECT_EQ(indexes("Again"), gist("Again"));
        EXPECT_EQ(indexes("Gone"), "none");
        EXPECT_EQ(indexes("Undone"), "none");
        EXPECT_EQ(indexes("Kept"), gist("Kept"));
    }
    for (const bool save : {false, true}) {
        // An edit session outside a run: the index comes with the save.
        SCOPED_TRACE(save ? "saved" : "discarded");
        const std::string name = save ? "Saved" : "Discarded";
        m_ws->StartEditing();
        auto fc = MakeCatchments(*m_ws, name);
        Fill(*fc);
        // Within the session the table has no index yet and the spatial query still finds its
        // rows. After StopEditing the index is there or, when discarded, the table is gone too.
        EXPECT_EQ(inside(*m_ws, name), "0");
        EXPECT_EQ(DrainIds(*fc, &middle), (std::vector<std::int32_t>{3, 4, 5}));
        m_ws->StopEditing(save);
        EXPECT_EQ(indexes(name), save ? gist(name) : "none");
    }
    // Made outside every transaction, a class has its index at once.
    MakeCatchments(*m_ws, "Direct");
    EXPECT_EQ(indexes("Direct"), gist("Direct"));
}

INSTANTIATE_TEST_SUITE_P(Geodatabases, GeodatabaseTest,
                         testing::Values(WorkspaceKind::PersonalGeodatabase,
                                         WorkspaceKind::MultiUserDatabase),
                         KindName);

TEST(ShapefileFolder, RefusesWhatItCannotKeep)
{
    WorkspaceFixture fixture(WorkspaceKind::ShapefileFolder);
    auto ws = Workspace::Create(fixture.Path());
    // (its feature datasets are its subfolders: FolderDatasets_test.cpp)
    Domain domain;
    domain.name = "LandUse";
    EXPECT_THROW(ws->AddDomain(domain), platform::Error);
    Fields fields({Field::MakeOid(), Field::MakeShape(GeometryType::Point, false, false, nullptr)});
    try {
        // The folder takes the class itself. What it refuses is the network feature type, and it
        // must do so with the number for what is not supported, as a caller may tell errors apart
        // by it.
        ws->CreateFeatureClass("Gauges", fields)->SetFeatureType(FeatureType::SimpleJunction);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Number(), errors::kNotSupported);
    }
}

// A point class of `rows` points (i, i) with GridID i, for the shapefile folder's run tests.
void MakeGridIdPoints(Workspace& ws, const std::string& name, int rows)
{
    Fields fields({Field::MakeOid(), Field::MakeShape(GeometryType::Point, false, false, nullptr)});
    fields.Add(Field::Make("GridID", FieldType::Integer));
    auto made = ws.CreateFeatureClass(name, fields);
    for (int i = 1; i <= rows; ++i) {
        auto feature = made->CreateFeature();
        feature->SetShape(Geometry::MakePoint({double(i), double(i)}));
        feature->SetValue("GridID", Variant(std::int32_t{i}));
        feature->Store();
    }
}

// A run on a shapefile folder works on links to the folder's files and copies a shapefile's
// files only when it first writes them: one that only reads copies nothing, one that writes a
// class copies that class alone, and neither the links nor an aborted operation's snapshot
// copies the rest. The classes it only read stay the very files they were; a run that fails
// leaves every file as it was.
TEST(ShapefileFolder, ARunCopiesOnlyTheShapefilesItWrites)
{
    WorkspaceFixture fixture(WorkspaceKind::ShapefileFolder);
    const std::string path = fixture.Path();
    {
        auto ws = Workspace::Create(path);
        MakeGridIdPoints(*ws, "Catchment", 50);
        MakeGridIdPoints(*ws, "DrainagePoint", 3);
    }
    // The bytes show whether the content changed, the inode whether it is still the same file: a
    // copy moved over the original would have equal bytes and another inode.
    struct Stored {
        std::string bytes;
        ino_t inode;
        bool operator==(const Stored&) const = default;
    };
    const auto files = [&] {
        std::map<std::string, Stored> found;
        for (const auto& entry : fs::directory_iterator(path)) {
            // The folder's lock, held while the run writes, is no file of the user's.
            if (!entry.is_regular_file() || entry.path().filename() == ".qvlock")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            struct stat info {
            };
            ::stat(entry.path().c_str(), &info);
            found[entry.path().filename().string()] = {bytes.str(), info.st_ino};
        }
        return found;
    };
    // The files of the run's working folder that are copies, not links.
    const auto copied = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            if (entry.path().filename().string().rfind(".qvgdb-run-", 0) == 0)
                for (const auto& file : fs::recursive_directory_iterator(entry.path()))
                    if (!file.is_symlink() && file.is_regular_file())
                        names.push_back(file.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = files();
    ASSERT_EQ(before.size(), 6u); // .shp, .shx, .dbf of each

    {
        sys::OutputRun run;
        auto catchments = Workspace::Open(path)->OpenFeatureClass("Catchment");
        EXPECT_EQ(catchments->FeatureCount(), 50);
        auto cursor = catchments->Search();
        while (cursor->NextRow()) {
        }
        // Asked while the run is still open and all fifty rows have been read: reading alone must
        // not turn a link into a copy.
        EXPECT_EQ(copied(), std::vector<std::string>{});
        run.End();
    }
    EXPECT_TRUE(files() == before);

    const std::vector<std::string> pointFiles = {"DrainagePoint.dbf", "DrainagePoint.shp",
                                                 "DrainagePoint.shx"};
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "a run that fails" : "a run that ends well");
        sys::OutputRun run;
        auto ws = Workspace::Open(path);
        auto catchments = ws->OpenFeatureClass("Catchment");
        auto points = ws->OpenFeatureClass("DrainagePoint");
        // An update cursor reading one class and writing the other goes on across the copy.
        auto search = catchments->Search();
        // One row is read before the first write of the run. That write has the files of
        // DrainagePoint copied, and the search on the other class must still give the 49 rows
        // left.
        ASSERT_TRUE(search->NextRow());
        auto feature = points->CreateFeature();
        feature->SetShape(Geometry::MakePoint({9, 9}));
        feature->SetValue("GridID", Variant(std::int32_t{9}));
        feature->Store();
        int rest = 0;
        while (search->NextRow())
            ++rest;
        EXPECT_EQ(rest, 49);
        EXPECT_EQ(copied(), pointFiles);
        // An aborted operation that wrote the other class takes it back to its links.
        ws->StartEditing();
        ws->StartEditOperation();
        auto row = catchments->GetRow(1);
        const std::int32_t gridId = row->Value("GridID").ToLong();
        // Catchment has only been read so far, and this is its first write in the run. The abort
        // has to undo the copy as well as the value, so that again only the point files are
        // copies.
        row->SetValue("GridID", Variant(std::int32_t{100}));
        row->Store();
        ws->AbortEditOperation();
        ws->StopEditing(true);
        EXPECT_EQ(copied(), pointFiles);
        EXPECT_EQ(catchments->GetRow(1)->Value("GridID").ToLong(), gridId);
        if (fails)
            run.Fail("a later step failed");
        run.End();
        const auto after = files();
        if (fails) {
            EXPECT_TRUE(after == before);
            continue;
        }
        // After the run that ended well the files of Catchment must be the same ones, in bytes and
        // in inode. Only those of DrainagePoint may differ.
        for (const auto& [name, stored] : before)
            if (name.rfind("DrainagePoint", 0) != 0) {
                ASSERT_TRUE(after.contains(name)) << name;
                EXPECT_TRUE(after.at(name) == stored) << name;
            }
    }
    auto other = testing_support::TestWorkspaces::OpenAsAnotherProgram(
        WorkspaceKind::ShapefileFolder, path, "");
    ASSERT_TRUE(other);
    // Three points from the start and one from the run that ended well. The point of the failed
    // run must not be among them.
    EXPECT_EQ(other->GetLayerByName("DrainagePoint")->GetFeatureCount(), 4);
    EXPECT_EQ(other->GetLayerByName("Catchment")->GetFeatureCount(), 50);
    other.reset();

    // A class made again (deleted, then made anew, as a command replaces its output): its links
    // go, the folder's own files stay until the run ends well, and then only they change.
    const auto written = files();
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "made again in a run that fails"
                           : "made again in a run that ends well");
        sys::OutputRun run;
        auto ws = Workspace::Open(path);
        ws->DeleteDataset("DrainagePoint");
        MakeGridIdPoints(*ws, "DrainagePoint", 2);
        EXPECT_EQ(ws->OpenFeatureClass("DrainagePoint")->FeatureCount(), 2);
        EXPECT_EQ(copied(), pointFiles);
        // Deleting and making the class again has happened in the run's working folder only. The
        // user's files are unchanged until the end.
        EXPECT_TRUE(files() == written);
        if (fails)
            run.Fail("a later step failed");
        run.End();
        const auto after = files();
        EXPECT_EQ(after.at("Catchment.dbf"), written.at("Catchment.dbf"));
        // After a failure the four points are still there. After a good end the two of the new
        // class have taken their place.
        EXPECT_EQ(Workspace::Open(path)->OpenFeatureClass("DrainagePoint")->FeatureCount(),
                  fails ? 4 : 2);
    }
}

// A run into a shapefile folder links only the classes it uses, and at its end removes only
// what it removed itself: a shapefile another program saved into the folder meanwhile, and a
// class the run deleted that another program saved anew, stay.
TEST(ShapefileFolder, ARunRemovesOnlyWhatItRemovedAndLinksOnlyWhatItUses)
{
    WorkspaceFixture fixture(WorkspaceKind::ShapefileFolder);
    const std::string path = fixture.Path();
    {
        auto ws = Workspace::Create(path);
        MakeGridIdPoints(*ws, "Catchment", 5);
        MakeGridIdPoints(*ws, "Gauges", 2);
        MakeGridIdPoints(*ws, "Old", 1);
    }
    const auto savedByAnotherProgram = [&](const std::string& name, int rows) {
        // Writes through GDAL straight into the folder, past the workspace and its run, as a
        // program that knows nothing of the run would.
        GDALDatasetUniquePtr other(
            GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
        ASSERT_TRUE(other);
        OGRLayer* layer = other->CreateLayer(name.c_str(), nullptr, wkbPoint, nullptr);
        ASSERT_TRUE(layer);
        for (int i = 0; i < rows; ++i) {
            OGRFeature feature(layer->GetLayerDefn());
            OGRPoint point(i, i);
            feature.SetGeometry(&point);
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
        }
    };
    // The names in the run's working folder.
    const auto working = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            if (entry.path().filename().string().rfind(".qvgdb-run-", 0) == 0 &&
                entry.is_directory())
                for (const auto& file : fs::directory_iterator(entry.path()))
                    names.insert(file.path().filename().string());
        return names;
    };
    {
        sys::OutputRun run;
        auto ws = Workspace::Open(path);
        ws->DeleteDataset("Old");
        MakeGridIdPoints(*ws, "DrainagePoint", 3);
        auto catchments = ws->OpenFeatureClass("Catchment");
        EXPECT_EQ(catchments->FeatureCount(), 5);
        // Catchment, Gauges and the new DrainagePoint. A class is listed without being linked,
        // which the loop below checks for Gauges.
        EXPECT_EQ(ws->Datasets(DatasetType::FeatureClass).size(), 3u); // Gauges listed too
        for (const std::string& name : working())
            EXPECT_EQ(name.rfind("Gauges", 0), std::string::npos) << name;
        // Saved while the run is open. The run has not seen this class before and must not take it
        // at its end for one that was deleted.
        savedByAnotherProgram("NewUser", 4);
        run.End();
    }
    auto other = testing_support::TestWorkspaces::OpenAsAnotherProgram(
        WorkspaceKind::ShapefileFolder, path, "");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetLayerByName("NewUser")->GetFeatureCount(), 4);
    EXPECT_EQ(other->GetLayerByName("Gauges")->GetFeatureCount(), 2);
    EXPECT_EQ(other->GetLayerByName("DrainagePoint")->GetFeatureCount(), 3);
    EXPECT_EQ(other->GetLayerByName("Old"), nullptr);
    other.reset();

    // Deleted by the run, saved anew by another program before the run's end: the new one stays.
    {
        sys::OutputRun run;
        auto ws = Workspace::Open(path);
        ws->DeleteDataset("Gauges");
        // A class made beside the deletion, so the end of the run has files to bring into the
        // folder as well as some to remove.
        MakeGridIdPoints(*ws, "Catchment2", 1);
        // The run's deletion has not reached the folder yet, so the other program removes the old
        // files itself and saves seven points where two had been.
        for (const char* ext : {".shp", ".shx", ".dbf"})
            fs::remove(fs::path(path) / (std::string("Gauges") + ext));
        savedByAnotherProgram("Gauges", 7);
        run.End();
    }
    other = testing_support::TestWorkspaces::OpenAsAnotherProgram(WorkspaceKind::ShapefileFolder,
                                                                  path, "");
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->GetLayerByName("Gauges"));
    EXPECT_EQ(other->GetLayerByName("Gauges")->GetFeatureCount(), 7);
}

// A GeoPackage another program holds locked: the failure names the lock and who holds it.
TEST(PersonalGeodatabase, AFileLockedByAnotherProgramIsNamedLocked)
{
    WorkspaceFixture fixture(WorkspaceKind::PersonalGeodatabase);
    const std::string path = fixture.Path("locked");
    {
        auto ws = Workspace::Create(path);
        Fields fields(
            {Field::MakeOid(), Field::MakeShape(GeometryType::Point, false, false, nullptr)});
        ws->CreateFeatureClass("Gauges", fields);
    }
    // The child takes an exclusive lock, prints "locked" through its shell command and then
    // sleeps, which keeps the transaction open. Its 60 seconds are longer than the 10 the
    // workspace waits before it gives up.
    testkit::ChildProcess holder({"/usr/bin/sqlite3", "-cmd", "BEGIN EXCLUSIVE;", "-cmd",
                                  "CREATE TABLE held (a);", "-cmd", ".shell echo locked; sleep 60",
                                  PersonalGeodatabaseFile(path)});
    // The workspace may be opened only after this word has appeared. Earlier, the file might not
    // be locked yet and the reading would succeed.
    ASSERT_TRUE(holder.WaitForOutput("locked", std::chrono::seconds(20)));
    try {
        Workspace::Open(path)->OpenFeatureClass("Gauges")->FeatureCount();
        FAIL() << "a locked file was read";
    } catch (const platform::Error& e) {
        // The message has to give the reason, the holder's process number and name, and the time
        // waited. The number is taken from the child, so naming another process would not pass.
        EXPECT_NE(e.Description().find("database is locked (the file is locked by another "
                                       "program: process " +
                                       std::to_string(holder.Pid()) + " (sqlite3); waited 10 s)"),
                  std::string::npos)
            << e.Description();
    }
}

TEST(PersonalGeodatabase, CreateReportsWhetherItExisted)
{
    WorkspaceFixture fixture(WorkspaceKind::PersonalGeodatabase);
    const std::string path = fixture.Path("QzTemp");
    bool existed = true;
    auto first = Workspace::Create(path, &existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(first->Kind(), WorkspaceKind::PersonalGeodatabase);
    // The path asked for ends in QzTemp.mdb, while the file made is QzTemp.gpkg.
    EXPECT_EQ(fs::path(first->PathName()).filename(), "QzTemp.gpkg");
    first.reset();
    // The second Create finds the file of the first, opens it and changes the flag from false to
    // true. Open, in contrast, does not make a missing file but throws.
    Workspace::Create(path, &existed);
    EXPECT_TRUE(existed);
    EXPECT_THROW(Workspace::Open((fixture.Folder() / "none.mdb").string()), platform::Error);
}

// What the store records of a class beside its rows (its extent and the time of its last change,
// in gpkg_contents) is committed with the rows, at once, and rolled back with them, even when
// the commit itself fails.
TEST(PersonalGeodatabase, TheRecordOfAClassStandsOrFallsWithItsRows)
{
    WorkspaceFixture fixture(WorkspaceKind::PersonalGeodatabase);
    const std::string path = (fixture.Folder() / "record.gpkg").string();
    {
        // No workspace has been opened yet in this test, and GDAL finds no driver by name before
        // its drivers are registered.
        GDALAllRegister();
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
        GDALDatasetUniquePtr written(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        ASSERT_TRUE(written);
        OGRLayer* layer = written->CreateLayer("Gauges", nullptr, wkbPoint, nullptr);
        OGRFeature feature(layer->GetLayerDefn());
        OGRPoint point(1, 1);
        feature.SetGeometry(&point);
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
    // Read as another program reads it, on a connection of its own.
    const auto record = [&](const char* sql = "SELECT count(*) || ' rows, last change ' || "
                                              "(SELECT last_change || ', max x ' || max_x FROM "
                                              "gpkg_contents WHERE table_name = 'Gauges') FROM "
                                              "Gauges") {
        // A plain SQLite connection, independent of GDAL and of the workspace. The callback writes
        // the first column of a row into text, and since it captures nothing it can serve as the C
        // function pointer sqlite3_exec asks for.
        sqlite3* db = nullptr;
        std::string text;
        if (sqlite3_open(path.c_str(), &db) == SQLITE_OK)
            sqlite3_exec(
                db, sql,
                [](void* out, int, char** values, char**) {
                    *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                    return 0;
                },
                &text, nullptr);
        // Also called when opening failed, because SQLite hands out a handle even then, and that
        // has to be closed too.
        sqlite3_close(db);
        return text;
    };
    // Sets the time of the last change to a fixed moment in the past, so that any later writing of
    // the record shows.
    record("UPDATE gpkg_contents SET last_change = '2000-01-01T00:00:00.000Z'");
    const std::string before = record();
    ASSERT_EQ(before, "1 rows, last change 2000-01-01T00:00:00.000Z, max x 1.0");
    const auto addFarPoint = [&](const std::shared_ptr<Workspace>& ws) {
        auto row = ws->OpenFeatureClass("Gauges")->CreateFeature();
        // Far outside the extent, which so far ends at x = 1: if the record follows the rows, its
        // max x becomes 1000.
        row->SetShape(Geometry::FromWkt("POINT (1000 1000)"));
        row->Store();
    };
    {
        sys::OutputRun run;
        auto ws = Workspace::Open(path);
        addFarPoint(ws);
        // Makes the sync of the file fail when the run commits. Row and record must both be as
        // before, checked once while the run object still exists and once after it is gone.
        const testkit::InjectedFaults flushFails("fsync@record.gpkg:1=EIO");
        EXPECT_THROW(run.End(), platform::Error);
        EXPECT_EQ(record(), before);
    }
    EXPECT_EQ(record(), before);
    sys::OutputRun run;
    auto ws = Workspace::Open(path);
    addFarPoint(ws);
    run.End();
    const std::string after = record();
    // The first 20 characters and the last 14 are fixed, and between them stands the time of the
    // commit. That time cannot be known beforehand, so it is only checked not to be the old one.
    EXPECT_EQ(after.substr(0, 20), "2 rows, last change ");
    EXPECT_NE(after, "2 rows, last change 2000-01-01T00:00:00.000Z, max x 1000.0");
    EXPECT_EQ(after.substr(after.size() - 14), ", max x 1000.0");
}

TEST(PersonalGeodatabase, TheUndefinedSystemsOfOtherWritersReadAsUnknown)
{
    // Another program's GeoPackage: a layer without a system (srs_id 0, "undefined
    // geographic") and one in srs_id -1 ("undefined Cartesian").
    WorkspaceFixture fixture(WorkspaceKind::PersonalGeodatabase);
    const std::string path = (fixture.Folder() / "other.gpkg").string();
    {
        GDALAllRegister();
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
        GDALDatasetUniquePtr written(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        ASSERT_TRUE(written);
        written->CreateLayer("Geographic", nullptr, wkbPolygon, nullptr);
        // A local system without a projection, which the driver stores under the id for undefined
        // Cartesian. The layer above it is given no system at all.
        OGRSpatialReference cartesian;
        cartesian.SetLocalCS("Undefined Cartesian SRS");
        written->CreateLayer("Cartesian", &cartesian, wkbPolygon, nullptr);
    }
    // Makes sure that the file really holds the ids 0 and -1 before the workspace reads it. With
    // other ids the checks below would say nothing about these two cases.
    ASSERT_EQ(testkit::ReadStoredReference(path, "Geographic").storeId, 0);
    ASSERT_EQ(testkit::ReadStoredReference(path, "Cartesian").storeId, -1);
    auto ws = Workspace::Open(path);
    for (const char* name : {"Geographic", "Cartesian"}) {
        SCOPED_TRACE(name);
        const auto reference = ws->OpenFeatureClass(name)->GetSpatialReference();
        // Both ids have to read as no known system, with an empty definition. Taking 0 for a real
        // geographic system would give the layer a meaning its writer did not state.
        EXPECT_EQ(reference->Kind(), geometry::SpatialReferenceKind::Unknown);
        EXPECT_EQ(reference->Wkt(), "");
    }
}

} // namespace
} // namespace platform::gdb
