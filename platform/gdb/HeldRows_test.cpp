/*
 * Checks what becomes of rows that bulk cursors and bulk updates still hold when their edit
 * session, edit operation or output run ends. Each test runs through three workspace kinds, lets
 * the holder go at a chosen moment, and then counts the rows through a separate GDAL dataset, so
 * that only what reached the store is seen. The holders are declared outside the session's block,
 * or reset by hand, because the order of release and ending is the very thing under test.
 */
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/RowUpdates.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/sys/OutputRun.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

namespace platform::gdb
{
namespace
{

using platform::com::Variant;

// Discard and Save end an edit session; StopRun and EndRun end an output run.
enum class End { Discard, Save, StopRun, EndRun };
const char* EndName(End end)
{
    switch (end) {
    case End::Discard:
        return "session discarded";
    case End::Save:
        return "session saved";
    case End::StopRun:
        return "run stopped";
    default:
        return "run ended";
    }
}

// Rows a bulk insert cursor still holds back (fewer than a batch) belong to the session or run
// they were inserted in: dropped when it is discarded or stopped, kept when it is saved, whether
// the cursor is let go before the end or after it. Counted as another program reads the store.
TEST(HeldRows, GoWithTheSessionOrRunTheyWereInsertedIn)
{
    // Must stay below the batch size of the bulk cursor; a full batch would be written early and
    // the test would no longer be about held rows.
    constexpr int kRows = 7;
    for (const auto kind : {WorkspaceKind::PersonalGeodatabase, WorkspaceKind::MultiUserDatabase,
                            WorkspaceKind::ShapefileFolder}) {
        for (const End end : {End::Discard, End::Save, End::StopRun, End::EndRun}) {
            for (const bool releasedFirst : {true, false}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + ", " + EndName(end) +
                             (releasedFirst ? ", cursor let go first" : ", cursor let go after"));
                // Every combination gets stores of its own, so the final count is 7 or 0 and never
                // a sum over earlier rounds.
                testing_support::TestWorkspaces stores;
                const std::string path = stores.Path(kind);
                // An empty path means this kind cannot be tested here; the remaining kinds still
                // run.
                if (path.empty())
                    continue;
                // Stays empty except for the multi-user database, whose schema the other program
                // needs to find the layer. It is read now because this workspace is closed before
                // the count.
                std::string schema;
                {
                    // The class is made in a block of its own, before any session or run begins.
                    // Discarding or stopping therefore drops only the rows, and the layer is still
                    // there to be counted.
                    auto ws = Workspace::Create(path);
                    if (kind == WorkspaceKind::MultiUserDatabase)
                        schema = ws->Connection()->schema;
                    auto sr = std::make_shared<const geometry::SpatialReference>(
                        geometry::SpatialReference::FromEpsg(26915));
                    Fields fields({Field::MakeOid(), Field::MakeShape(geometry::GeometryType::Point,
                                                                      false, false, sr)});
                    fields.Add(Field::Make("CODE", FieldType::Integer));
                    ws->CreateFeatureClass("Points", fields);
                }
                // A round uses either a run or a session, never both.
                const bool inRun = end == End::StopRun || end == End::EndRun;
                {
                    // Declared before the workspace, session and cursor, so it is destroyed after
                    // them. The run also starts before the workspace is opened, which makes the
                    // opening part of it.
                    std::optional<platform::sys::OutputRun> run;
                    if (inRun)
                        run.emplace();
                    auto ws = Workspace::Open(path);
                    std::optional<EditSession> session;
                    if (!inRun)
                        session.emplace(ws);
                    auto cursor = ws->OpenFeatureClass("Points")->BulkInsert();
                    // One buffer is refilled for each insert, with CODE and x running from 0 to 6.
                    auto row = cursor->CreateRowBuffer();
                    for (int i = 0; i < kRows; ++i) {
                        row->SetValue("CODE", Variant(i));
                        row->SetShape(
                            geometry::Geometry::FromWkt("POINT (" + std::to_string(i) + " 1)"));
                        cursor->InsertRow(*row);
                    }
                    // In these rounds the cursor goes while the session or run is still open; what
                    // it held must then share the fate of that session or run.
                    if (releasedFirst)
                        cursor.reset();
                    if (end == End::Discard)
                        session->Discard();
                    else if (end == End::Save)
                        session->Save();
                    else if (end == End::StopRun)
                        run->Fail("stopped");
                    // A stopped run is ended as well: Fail marks it as failed, and End then closes
                    // it.
                    if (run)
                        run->End();
                    // In the other rounds the cursor is let go only here, after the end but with
                    // the workspace still open. Where it was released earlier, this does nothing.
                    cursor.reset();
                }
                const bool kept = end == End::Save || end == End::EndRun;
                GDALDatasetUniquePtr other =
                    testing_support::TestWorkspaces::OpenAsAnotherProgram(kind, path, schema);
                ASSERT_TRUE(other);
                OGRLayer* layer = other->GetLayerByName("Points");
                ASSERT_TRUE(layer);
                // For example, Save expects 7 rows and Discard 0, with the same result for both
                // moments of release.
                EXPECT_EQ(layer->GetFeatureCount(), kept ? kRows : 0);
            }
        }
    }
}

// An aborted edit operation takes the rows held back since it began, not those held before it:
// 3 rows before the operation, 4 in it, the cursor let go after the session was saved.
TEST(HeldRows, AnAbortedOperationTakesOnlyItsOwn)
{
    for (const auto kind : {WorkspaceKind::PersonalGeodatabase, WorkspaceKind::MultiUserDatabase,
                            WorkspaceKind::ShapefileFolder}) {
        for (const bool abort : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + (abort ? ", aborted" : ", kept"));
            testing_support::TestWorkspaces stores;
            const std::string path = stores.Path(kind);
            if (path.empty())
                continue;
            auto ws = Workspace::Create(path);
            Fields fields({Field::MakeOid()});
            fields.Add(Field::Make("CODE", FieldType::Integer));
            auto table = ws->CreateTable("Codes", fields);
            // Declared outside the session's block so that both cursors outlive the session and
            // can still hold rows when it is saved.
            std::unique_ptr<Cursor> before, inside;
            {
                EditSession session(ws);
                before = table->BulkInsert();
                const auto insert = [](Cursor& cursor, int count) {
                    auto row = cursor.CreateRowBuffer();
                    for (int i = 0; i < count; ++i) {
                        row->SetValue("CODE", Variant(i));
                        cursor.InsertRow(*row);
                    }
                };
                // These three rows are inserted before the operation begins, so aborting it must
                // not touch them.
                insert(*before, 3);
                EditOperation operation(ws);
                // A second cursor on the same table, opened within the operation, so the two
                // groups of rows are held apart.
                inside = table->BulkInsert();
                insert(*inside, 4);
                // Either way only the operation ends here. The session stays open and is saved
                // below, so any rows missing afterwards were lost to the abort.
                if (abort)
                    operation.Abort();
                else
                    operation.Stop("four");
                session.Save();
            }
            inside.reset();
            before.reset();
            GDALDatasetUniquePtr other = testing_support::TestWorkspaces::OpenAsAnotherProgram(
                kind, path,
                kind == WorkspaceKind::MultiUserDatabase ? ws->Connection()->schema : "");
            ASSERT_TRUE(other);
            OGRLayer* layer = other->GetLayerByName("Codes");
            ASSERT_TRUE(layer);
            // Aborting leaves the 3 earlier rows; keeping the operation gives 3 + 4 = 7.
            EXPECT_EQ(layer->GetFeatureCount(), abort ? 3 : 7);
        }
    }
}

// Rows a bulk update holds back (whole rows and values of named fields) are written into their
// session when it is saved and never when it was discarded, the update let go only afterwards.
TEST(HeldRows, ABulkUpdateLetGoAfterItsSessionKeepsToIt)
{
    for (const auto kind : {WorkspaceKind::PersonalGeodatabase, WorkspaceKind::MultiUserDatabase,
                            WorkspaceKind::ShapefileFolder}) {
        for (const bool save : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) +
                         (save ? ", saved" : ", discarded"));
            testing_support::TestWorkspaces stores;
            const std::string path = stores.Path(kind);
            if (path.empty())
                continue;
            auto ws = Workspace::Create(path);
            Fields fields({Field::MakeOid()});
            fields.Add(Field::Make("CODE", FieldType::Integer));
            auto table = ws->CreateTable("Codes", fields);
            std::vector<std::int64_t> oids;
            // The rows are stored with CODE 0 before the session begins, so they exist whichever
            // way it ends, and a 5 can only come from the updates.
            for (int i = 0; i < 4; ++i) {
                auto row = table->CreateRow();
                row->SetValue("CODE", Variant(0));
                row->Store();
                oids.push_back(row->OID());
            }
            const int code = table->FindField("CODE");
            // Both updates are declared outside the session's block, so they are still alive after
            // it was saved or discarded.
            std::unique_ptr<RowUpdates> values, rows;
            {
                EditSession session(ws);
                // The first two rows are updated through a list of named fields; the values passed
                // to Update stand in the order of that list, here CODE alone.
                values = table->BulkUpdate({code});
                values->Update(oids[0], {Variant(5)});
                values->Update(oids[1], {Variant(5)});
                // The other two rows go through the whole-row form. Both forms are open at once on
                // one table but never touch the same row.
                rows = table->BulkUpdate();
                for (const auto oid : {oids[2], oids[3]}) {
                    auto row = table->GetRow(oid);
                    row->SetValue(code, Variant(5));
                    rows->Update(*row);
                }
                if (save)
                    session.Save();
                else
                    session.Discard();
            }
            // Letting go comes after the session's end, so a discarded session would show any late
            // write as a 5 in the count below.
            values.reset();
            rows.reset();
            GDALDatasetUniquePtr other = testing_support::TestWorkspaces::OpenAsAnotherProgram(
                kind, path,
                kind == WorkspaceKind::MultiUserDatabase ? ws->Connection()->schema : "");
            ASSERT_TRUE(other);
            OGRLayer* layer = other->GetLayerByName("Codes");
            ASSERT_TRUE(layer);
            // All four rows exist in both cases, so only those with the new value are counted: 2 +
            // 2 = 4 after saving, and 0 after discarding, when every CODE is still 0.
            layer->SetAttributeFilter("\"CODE\" = 5");
            EXPECT_EQ(layer->GetFeatureCount(), save ? 4 : 0);
        }
    }
}

} // namespace
} // namespace platform::gdb
