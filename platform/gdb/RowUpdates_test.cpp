#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"

#include <algorithm>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

namespace platform::gdb
{
namespace
{

using platform::com::Variant;

class Heard final : public IRowObserver
{
  public:
    void OnStored(const std::string&, std::int64_t oid) override { oids.push_back(oid); }
    void OnDeleted(const std::string&, std::int64_t) override {}
    void OnEditOperationAborted() override {}
    void OnEditSessionEnded(bool) override {}
    std::vector<std::int64_t> oids;
};

// Values written back by object id alone, on each kind, as another program reads them: the
// named fields take the values (the fields' order, not the table's), a row given twice keeps the
// last values, a row given whole after its values keeps the row's, the other fields and the
// shapes stay as stored, observers hear of each row, a discarded session keeps nothing, and
// values that do not match the fields are refused; then values written by a where clause.
TEST(RowUpdatesByValues, WriteTheNamedFieldsOfEachRowOnEveryKind)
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
        fields.Add(Field::Make("STATE", FieldType::SmallInteger));
        fields.Add(Field::Make("NAME", FieldType::String, 20));
        auto points = ws->CreateFeatureClass("Points", fields);
        constexpr int kRows = 2500; // more than a batch
        {
            auto cursor = points->Insert(true);
            auto row = cursor->CreateRowBuffer();
            for (int i = 0; i < kRows; ++i) {
                row->SetValue("CODE", Variant(i));
                row->SetValue("STATE", Variant(std::int16_t(1)));
                row->SetValue("NAME", Variant("n" + std::to_string(i)));
                row->SetShape(geometry::Geometry::FromWkt("POINT (" + std::to_string(i) + " 0)"));
                cursor->InsertRow(*row);
            }
            cursor->Flush();
        }
        const auto oids = points->SelectOids();
        const int state = points->FindField("STATE"), code = points->FindField("CODE");
        const auto change = [&](bool save) {
            EditSession session(ws);
            auto updates = points->BulkUpdate({state, code});
            for (std::size_t i = 0; i < oids.size(); i += 2)
                updates->Update(oids[i], {Variant(std::int16_t(4)), Variant(-int(i))});
            // Given again: the last values stand.
            updates->Update(oids[0], {Variant(std::int16_t(8)), Variant(7)});
            // A whole row after its values: the row's values stand.
            auto row = points->GetRow(oids[2]);
            row->SetValue(code, Variant(99));
            row->SetValue(state, Variant(std::int16_t(16)));
            updates->Update(*row);
            EXPECT_THROW(updates->Update(oids[4], {Variant(1)}), platform::Error);
            updates->Flush();
            if (save)
                session.Save();
            else
                session.Discard();
        };
        const auto rows = [&] {
            GDALDatasetUniquePtr other = testing_support::TestWorkspaces::OpenAsAnotherProgram(
                kind, ws->PathName(),
                kind == WorkspaceKind::MultiUserDatabase ? ws->Connection()->schema : "");
            EXPECT_TRUE(other);
            std::vector<std::string> lines;
            OGRLayer* layer = other ? other->GetLayerByName("Points") : nullptr;
            EXPECT_TRUE(layer);
            for (std::unique_ptr<OGRFeature> f(layer ? layer->GetNextFeature() : nullptr); f;
                 f.reset(layer->GetNextFeature())) {
                // Each text copied at once: GDAL reuses the buffer of the last one.
                const std::string name = f->GetFieldAsString("NAME");
                const std::string code = f->GetFieldAsString("CODE");
                const std::string state = f->GetFieldAsString("STATE");
                lines.push_back(name + "|" + code + "|" + state + "|" +
                                std::to_string(int(f->GetGeometryRef()->toPoint()->getX())));
            }
            std::sort(lines.begin(), lines.end());
            return lines;
        };
        const auto before = rows();
        change(false);
        EXPECT_EQ(rows(), before);
        Heard heard;
        if (kind != WorkspaceKind::ShapefileFolder)
            ws->AddRowObserver(heard);
        change(true);
        std::vector<std::string> expected;
        for (int i = 0; i < kRows; ++i) {
            std::string values = i % 2 ? std::to_string(i) + "|1" : std::to_string(-i) + "|4";
            if (i == 0)
                values = "7|8";
            if (i == 2)
                values = "99|16";
            expected.push_back("n" + std::to_string(i) + "|" + values + "|" + std::to_string(i));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows(), expected);
        const bool observed = kind != WorkspaceKind::ShapefileFolder;
        std::sort(heard.oids.begin(), heard.oids.end());
        heard.oids.erase(std::unique(heard.oids.begin(), heard.oids.end()), heard.oids.end());
        if (observed) {
            EXPECT_EQ(heard.oids.size(), std::size_t((kRows + 1) / 2));
        }

        // By a where clause: the rows it selects take the values, observers hear of exactly
        // those, the others stay; a shape is no where clause.
        heard.oids.clear();
        {
            EditSession session(ws);
            auto updates = points->BulkUpdate({code, state});
            updates->UpdateWhere(QueryFilter::Where("STATE = 4 AND CODE <= -1000"),
                                 {Variant(0), Variant(std::int16_t(2))});
            EXPECT_THROW(updates->UpdateWhere(
                             QueryFilter::Spatial(geometry::Geometry::FromWkt("POINT (1 0)"),
                                                  SpatialRelation::Intersects),
                             {Variant(0), Variant(std::int16_t(2))}),
                         platform::Error);
            session.Save();
        }
        if (observed) {
            ws->RemoveRowObserver(heard);
            std::vector<std::int64_t> selected;
            for (std::size_t i = 1000; i < oids.size(); i += 2)
                selected.push_back(oids[i]);
            std::sort(heard.oids.begin(), heard.oids.end());
            std::sort(selected.begin(), selected.end());
            EXPECT_EQ(heard.oids, selected);
        }
        for (auto& line : expected) {
            const int i = std::stoi(line.substr(1, line.find('|') - 1));
            if (i >= 1000 && i % 2 == 0)
                line = "n" + std::to_string(i) + "|0|2|" + std::to_string(i);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows(), expected);
    }
}

} // namespace
} // namespace platform::gdb
