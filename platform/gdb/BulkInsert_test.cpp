#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceSql.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/sys/OutputRun.h"

#include <algorithm>
#include <cmath>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

namespace platform::gdb
{
namespace
{

using platform::com::Variant;

class Silent final : public IRowObserver
{
  public:
    void OnStored(const std::string&, std::int64_t oid) override { oids.push_back(oid); }
    void OnDeleted(const std::string&, std::int64_t) override {}
    void OnEditOperationAborted() override {}
    void OnEditSessionEnded(bool) override {}
    std::vector<std::int64_t> oids;
};

// Texts that mean something to SQL or to an array literal of a batch.
const std::vector<std::string> kHardTexts = {"O'Brien; --", "a\"b", "back\\slash", "{x}",
                                             "a,b",         "a:b",  "NULL",        ""};

// The rows of a bulk insert as another program reads them, on each kind: values, Nulls, texts
// with quotes and shapes exact, reals to the last bit; a discarded session keeps none; an observer
// hears of each row.
TEST(BulkInsert, WritesEveryRowAsAnInsertCursorWouldAndStaysInItsSession)
{
    for (const auto kind : {WorkspaceKind::PersonalGeodatabase, WorkspaceKind::MultiUserDatabase,
                            WorkspaceKind::ShapefileFolder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        testing_support::TestWorkspaces stores;
        const std::string path = stores.Path(kind);
        if (path.empty())
            continue;
        auto ws = Workspace::Create(path);
        auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromEpsg(26915));
        Fields fields({Field::MakeOid(),
                       Field::MakeShape(geometry::GeometryType::Polygon, false, false, sr)});
        fields.Add(Field::Make("CODE", FieldType::Integer));
        fields.Add(Field::Make("AREA", FieldType::Double));
        fields.Add(Field::Make("NAME", FieldType::String, 20));
        auto squares = ws->CreateFeatureClass("Squares", fields);
        const auto write = [&](int count) {
            auto cursor = squares->BulkInsert();
            auto row = cursor->CreateRowBuffer();
            for (int i = 0; i < count; ++i) {
                row->SetValue("CODE", i % 7 == 0 ? Variant::Null() : Variant(i));
                row->SetValue("AREA", Variant(i + 0.1));
                row->SetValue("NAME", Variant(kHardTexts[std::size_t(i) % kHardTexts.size()] +
                                              std::to_string(i)));
                const std::string x = std::to_string(i);
                row->SetShape(geometry::Geometry::FromWkt("POLYGON ((" + x + " 0, " + x + ".5 0, " +
                                                          x + ".5 1, " + x + " 0))"));
                cursor->InsertRow(*row);
            }
            cursor->Flush();
        };
        {
            EditSession session(ws);
            write(2500);
            session.Discard();
        }
        EXPECT_EQ(squares->RowCount(), 0);
        {
            EditSession session(ws);
            write(2500);
            session.Save();
        }
        EXPECT_EQ(squares->RowCount(), 2500);
        // As another program reads them.
        GDALDatasetUniquePtr other = testing_support::TestWorkspaces::OpenAsAnotherProgram(
            kind, ws->PathName(),
            kind == WorkspaceKind::MultiUserDatabase ? ws->Connection()->schema : "");
        ASSERT_TRUE(other);
        OGRLayer* layer = other->GetLayerByName("Squares");
        ASSERT_TRUE(layer);
        ASSERT_EQ(layer->GetFeatureCount(), 2500);
        std::unique_ptr<OGRFeature> found;
        int matching = 0;
        for (std::unique_ptr<OGRFeature> feature(layer->GetNextFeature()); feature;
             feature.reset(layer->GetNextFeature())) {
            const double area = feature->GetFieldAsDouble("AREA");
            const long i = std::lround(area - 0.1);
            matching += area == i + 0.1 &&
                        feature->GetFieldAsString("NAME") ==
                            kHardTexts[std::size_t(i) % kHardTexts.size()] + std::to_string(i) &&
                        feature->IsFieldNull(feature->GetFieldIndex("CODE")) == (i % 7 == 0) &&
                        (i % 7 == 0 || feature->GetFieldAsInteger("CODE") == i);
            if (i == 14)
                found = std::move(feature);
        }
        EXPECT_EQ(matching, 2500);
        ASSERT_TRUE(found);
        // The same square, whichever way round its ring is stored.
        OGRGeometry* expected = nullptr;
        OGRGeometryFactory::createFromWkt("MULTIPOLYGON (((14 0,14.5 0,14.5 1,14 0)))", nullptr,
                                          &expected);
        EXPECT_TRUE(found->GetGeometryRef()->Contains(expected) &&
                    expected->Contains(found->GetGeometryRef()));
        OGRGeometryFactory::destroyGeometry(expected);
        EXPECT_EQ(found->GetGeometryRef()->getSpatialReference()->GetAuthorityCode(nullptr),
                  std::string("26915"));
        found.reset();
        other.reset();
        // Under an observer every row goes in with its id, and the observer hears of it.
        Silent observer;
        ws->AddRowObserver(observer);
        write(3);
        ws->RemoveRowObserver(observer);
        EXPECT_EQ(observer.oids.size(), 3u);
        EXPECT_EQ(squares->RowCount(), 2503);
    }
}

// On a multi-user database a batch goes to the server while the next one is made, on the
// workspace's one connection: whatever else uses the connection meanwhile sees every row sent
// before it, and a row the server refuses in a batch still on its way stops the insert (at a
// later row or at Flush) and the run, which keeps nothing.
TEST(BulkInsert, ABatchOnItsWayIsWaitedForAndItsRefusalStopsTheRun)
{
    testing_support::TestWorkspaces stores;
    const std::string path = stores.Path(WorkspaceKind::MultiUserDatabase);
    if (path.empty())
        GTEST_SKIP() << "no test database server";
    std::string schema;
    {
        auto ws = Workspace::Create(path);
        schema = ws->Connection()->schema;
        auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromEpsg(26915));
        Fields fields(
            {Field::MakeOid(), Field::MakeShape(geometry::GeometryType::Point, false, false, sr)});
        fields.Add(Field::Make("CODE", FieldType::Integer));
        auto points = ws->CreateFeatureClass("Points", fields);
        auto row = points->CreateFeature();
        row->SetValue("CODE", Variant(-1));
        row->SetShape(geometry::Geometry::FromWkt("POINT (0 0)"));
        row->Store();
        // Only the server knows of this rule: the rows reach it as they are.
        WorkspaceSql(ws).Execute(
            "ALTER TABLE \"" + schema +
            "\".\"Points\" ADD CONSTRAINT qv_no_3000 CHECK (\"CODE\" <> 3000)");
    }
    const auto insert = [&](std::shared_ptr<FeatureClass> points, int count) {
        auto cursor = points->BulkInsert();
        auto row = cursor->CreateRowBuffer();
        for (int i = 0; i < count; ++i) {
            row->SetValue("CODE", Variant(i));
            row->SetShape(geometry::Geometry::FromWkt("POINT (" + std::to_string(i) + " 1)"));
            cursor->InsertRow(*row);
            // A batch has just gone: a count on the same connection waits for it.
            if (i == 2499) {
                EXPECT_EQ(points->RowCount(), 1 + 2000);
            }
        }
        cursor->Flush();
    };
    {
        platform::sys::OutputRun run;
        auto ws = Workspace::Create(path);
        insert(ws->OpenFeatureClass("Points"), 2999);
        EXPECT_EQ(ws->OpenFeatureClass("Points")->RowCount(), 1 + 2999);
        run.Fail("kept nothing");
        run.End();
    }
    for (const int count : {3001, 4500, 9000}) {
        SCOPED_TRACE(count);
        platform::sys::OutputRun run;
        auto ws = Workspace::Create(path);
        try {
            insert(ws->OpenFeatureClass("Points"), count);
            ADD_FAILURE() << "the refused row went unnoticed";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), errors::kDatabase);
            EXPECT_NE(error.Description().find("qv_no_3000"), std::string::npos)
                << error.Description();
            run.Fail(error.Description());
        }
        run.End();
        GDALDatasetUniquePtr other = testing_support::TestWorkspaces::OpenAsAnotherProgram(
            WorkspaceKind::MultiUserDatabase, path, schema);
        ASSERT_TRUE(other);
        OGRLayer* layer = other->GetLayerByName("Points");
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->GetFeatureCount(), 1);
    }
}

// A text longer than its column of a multi-user database is refused in a batch as it is in a
// row of literals, not cut short to the column's length; the batch leaves nothing.
TEST(BulkInsert, ATextTooLongForItsColumnIsRefusedNotCut)
{
    testing_support::TestWorkspaces stores;
    const std::string path = stores.Path(WorkspaceKind::MultiUserDatabase);
    if (path.empty())
        GTEST_SKIP() << "no test database server";
    auto ws = Workspace::Create(path);
    WorkspaceSql sql(ws);
    const std::string table = "\"" + ws->Connection()->schema + "\".qv_names";
    sql.Execute("CREATE TABLE " + table + " (name varchar(5))");
    std::vector<SqlValues> rows = {{std::string("short")}, {std::string("much too long")}};
    try {
        sql.InsertColumns(table, {"name"}, sql.ColumnTypes(table), rows);
        ADD_FAILURE() << "the long text was stored";
    } catch (const platform::Error& error) {
        EXPECT_NE(error.Description().find("too long"), std::string::npos) << error.Description();
    }
    EXPECT_EQ(sql.Query("SELECT COUNT(*) FROM " + table).front().front(),
              SqlValue(std::int64_t(0)));
}

// A search of a multi-user database reads its next batch while the caller works: on the same
// connection as everything else the caller does meanwhile, every row once and in order, a row
// changed before its batch is read read as changed.
TEST(BulkInsert, ASearchReadingAheadSharesItsConnection)
{
    testing_support::TestWorkspaces stores;
    const std::string path = stores.Path(WorkspaceKind::MultiUserDatabase);
    if (path.empty())
        GTEST_SKIP() << "no test database server";
    auto ws = Workspace::Create(path);
    Fields fields({Field::MakeOid()});
    fields.Add(Field::Make("CODE", FieldType::Integer));
    auto table = ws->CreateTable("Codes", fields);
    constexpr int kRows = 7000;
    {
        auto cursor = table->BulkInsert();
        auto row = cursor->CreateRowBuffer();
        for (int i = 0; i < kRows; ++i) {
            row->SetValue("CODE", Variant(i));
            cursor->InsertRow(*row);
        }
        cursor->Flush();
    }
    std::vector<std::int64_t> oids;
    for (auto cursor = table->Search(); auto row = cursor->NextRow();)
        oids.push_back(row->OID());
    ASSERT_EQ(oids.size(), std::size_t(kRows));
    auto cursor = table->Search();
    int read = 0;
    while (auto row = cursor->NextRow()) {
        const int i = read++;
        ASSERT_EQ(row->OID(), oids[std::size_t(i)]);
        EXPECT_EQ(row->Value("CODE").ToLong(), i == kRows - 1 ? -1 : i);
        if (i == 10) {
            EXPECT_EQ(table->RowCount(), kRows);
        }
        if (i == 3000) {
            // The last batch is not read yet: it sees the change.
            auto last = table->GetRow(oids.back());
            last->SetValue("CODE", Variant(-1));
            last->Store();
        }
    }
    EXPECT_EQ(read, kRows);
}

// Rows written back by a bulk update, on each kind, as another program reads them: every
// changed value and shape, the rows left alone unchanged, a held row read back through Held, a
// discarded session keeping nothing, an update of named fields leaving the others as stored,
// and a row deleted meanwhile refused by name.
TEST(BulkUpdate, WritesBackEveryChangedRowInItsSession)
{
    for (const auto kind : {WorkspaceKind::PersonalGeodatabase, WorkspaceKind::MultiUserDatabase,
                            WorkspaceKind::ShapefileFolder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        testing_support::TestWorkspaces stores;
        const std::string path = stores.Path(kind);
        if (path.empty())
            continue;
        auto ws = Workspace::Create(path);
        auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromEpsg(26915));
        Fields fields(
            {Field::MakeOid(), Field::MakeShape(geometry::GeometryType::Point, false, false, sr)});
        fields.Add(Field::Make("CODE", FieldType::Integer));
        fields.Add(Field::Make("NAME", FieldType::String, 20));
        auto points = ws->CreateFeatureClass("Points", fields);
        constexpr int kRows = 4500;
        {
            auto cursor = points->Insert(true);
            auto row = cursor->CreateRowBuffer();
            for (int i = 0; i < kRows; ++i) {
                row->SetValue("CODE", Variant(i));
                row->SetValue("NAME", Variant("old"));
                row->SetShape(geometry::Geometry::FromWkt("POINT (" + std::to_string(i) + " 0)"));
                cursor->InsertRow(*row);
            }
            cursor->Flush();
        }
        // Every row whose CODE is odd: CODE doubled, NAME a hard text, the point moved up.
        const auto change = [&](bool save) {
            EditSession session(ws);
            auto updates = points->BulkUpdate();
            auto cursor = points->Search(nullptr, false);
            while (auto row = cursor->NextRow()) {
                const auto code = row->Value("CODE").ToLong();
                if (code % 2 == 0)
                    continue;
                row->SetValue("CODE", Variant(code * 2));
                row->SetValue("NAME", Variant(kHardTexts[std::size_t(code) % kHardTexts.size()]));
                row->SetShape(
                    geometry::Geometry::FromWkt("POINT (" + std::to_string(code) + " 1)"));
                updates->Update(*row);
                if (code == 1 && kind == WorkspaceKind::MultiUserDatabase) {
                    const auto held = updates->Held(row->OID());
                    ASSERT_TRUE(held);
                    EXPECT_EQ(held->Value("CODE").ToLong(), 2);
                }
            }
            updates->Flush();
            if (save)
                session.Save();
            else
                session.Discard();
        };
        const auto codes = [&] {
            GDALDatasetUniquePtr other = testing_support::TestWorkspaces::OpenAsAnotherProgram(
                kind, ws->PathName(),
                kind == WorkspaceKind::MultiUserDatabase ? ws->Connection()->schema : "");
            EXPECT_TRUE(other);
            std::vector<std::string> rows;
            OGRLayer* layer = other ? other->GetLayerByName("Points") : nullptr;
            EXPECT_TRUE(layer);
            for (std::unique_ptr<OGRFeature> f(layer ? layer->GetNextFeature() : nullptr); f;
                 f.reset(layer->GetNextFeature())) {
                const auto* point = f->GetGeometryRef()->toPoint();
                rows.push_back(std::to_string(f->GetFieldAsInteger("CODE")) + "|" +
                               f->GetFieldAsString("NAME") + "|" +
                               std::to_string(int(point->getX())) + " " +
                               std::to_string(int(point->getY())));
            }
            std::sort(rows.begin(), rows.end());
            return rows;
        };
        const auto before = codes();
        change(false);
        EXPECT_EQ(codes(), before);
        change(true);
        std::vector<std::string> expected;
        for (int i = 0; i < kRows; ++i)
            expected.push_back(i % 2 == 0 ? std::to_string(i) + "|old|" + std::to_string(i) + " 0"
                                          : std::to_string(i * 2) + "|" +
                                                kHardTexts[std::size_t(i) % kHardTexts.size()] +
                                                "|" + std::to_string(i) + " 1");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(codes(), expected);
        if (kind == WorkspaceKind::ShapefileFolder)
            continue;
        // Named fields only: CODE is written back, the NAME and the shape changed in the rows
        // stay as stored, and an observer hears of every row written.
        {
            Silent observer;
            ws->AddRowObserver(observer);
            EditSession session(ws);
            auto updates = points->BulkUpdate({points->FindField("CODE")});
            auto cursor = points->Search(nullptr, false);
            while (auto row = cursor->NextRow()) {
                row->SetValue("CODE", Variant(row->Value("CODE").ToLong() + 1000000));
                row->SetValue("NAME", Variant("not written"));
                row->SetShape(geometry::Geometry::FromWkt("POINT (-1 -1)"));
                updates->Update(*row);
            }
            updates->Flush();
            session.Save();
            ws->RemoveRowObserver(observer);
            EXPECT_EQ(observer.oids.size(), std::size_t(kRows));
        }
        for (auto& line : expected)
            line = std::to_string(std::stoll(line.substr(0, line.find('|'))) + 1000000) +
                   line.substr(line.find('|'));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(codes(), expected);
        // A row deleted before its batch is written.
        const auto oid = points->SelectOids().front();
        auto row = points->GetRow(oid);
        points->GetRow(oid)->Delete();
        row->SetValue("CODE", Variant(-1));
        try {
            auto updates = points->BulkUpdate();
            updates->Update(*row);
            updates->Flush();
            ADD_FAILURE() << "a deleted row was written back";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), errors::kNotFound) << error.what();
        }
    }
}

} // namespace
} // namespace platform::gdb
