/*
 * Checks RemoveAllRecords against real workspaces, with the same tests run for each listed
 * workspace kind. The fixture builds two tables and fills one, and the tests then compare the
 * returned flag with what a second connection reads back. One test lets the removal open its own
 * edit session, the other calls it inside a session that is already open. Failure is provoked by
 * deleting a dataset whose table handle is still held.
 */
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"

namespace framework
{
namespace
{

namespace gdb = platform::gdb;

class RecordRemoval : public testing_support::UtilsGenTest,
                      public ::testing::WithParamInterface<gdb::WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        UtilsGenTest::SetUp();
        path = WorkspacePath(GetParam(), "removal");
        // GTEST_SKIP returns from SetUp, so nothing below runs with an empty path and the test
        // body is skipped too.
        if (path.empty())
            GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
        workspace = gdb::Workspace::Create(path);
        // "Gages" gets two rows to remove; "Notes" stays empty and is the table the tests delete
        // to force a failure.
        for (const char* name : {"Gages", "Notes"})
            workspace->CreateTable(
                name, gdb::Fields({gdb::Field::Make("NAME", gdb::FieldType::String, 20)}));
        for (const char* name : {"upper", "lower"})
            AddRow(*workspace->OpenTable("Gages"), name);
    }
    static void AddRow(gdb::Table& table, const char* name)
    {
        auto row = table.CreateRow();
        row->SetValue("NAME", platform::com::Variant(name));
        row->Store();
    }
    // Counted through a workspace of its own: only what was saved.
    std::int64_t SavedRows(const char* table) const
    {
        return gdb::Workspace::Open(path)->OpenTable(table)->RowCount();
    }

    std::string path;
    std::shared_ptr<gdb::Workspace> workspace;
};

TEST_P(RecordRemoval, AllRowsGoInOneSavedOperation)
{
    EXPECT_TRUE(utils.RemoveAllRecords(nullptr, workspace->OpenTable("Gages"), workspace));
    EXPECT_EQ(SavedRows("Gages"), 0);
    EXPECT_FALSE(workspace->IsBeingEdited());

    // The handle is taken before the dataset goes, so the call gets a non-null table and fails at
    // a later step. The session that the call opened itself must be closed again afterwards.
    auto gone = workspace->OpenTable("Notes");
    workspace->DeleteDataset("Notes");
    EXPECT_FALSE(utils.RemoveAllRecords(nullptr, gone, workspace));
    EXPECT_FALSE(workspace->IsBeingEdited());
}

TEST_P(RecordRemoval, TheUsersOpenSessionKeepsItsEditsWhateverHappens)
{
    // A table that vanished from under its caller makes the removal fail.
    auto vanished = workspace->OpenTable("Notes");
    workspace->DeleteDataset("Notes");
    workspace->StartEditing(false);
    AddRow(*workspace->OpenTable("Gages"), "unsaved");
    EXPECT_FALSE(utils.RemoveAllRecords(nullptr, vanished, workspace));
    EXPECT_TRUE(workspace->IsBeingEdited());
    // Two saved rows plus the unsaved one make 3: the failed removal neither dropped nor rolled
    // back the pending edit.
    EXPECT_EQ(workspace->OpenTable("Gages")->RowCount(), 3);

    EXPECT_TRUE(utils.RemoveAllRecords(nullptr, workspace->OpenTable("Gages"), workspace));
    EXPECT_TRUE(workspace->IsBeingEdited());
    // The list holds one name, so the failed attempt left no operation behind.
    EXPECT_EQ(workspace->OperationNames(), std::vector<std::string>{"Records deleted"});
    EXPECT_EQ(workspace->OpenTable("Gages")->RowCount(), 0);
    // Saving is left to the owner of the session; after it the separate connection sees the rows
    // gone as well.
    workspace->StopEditing(true);
    EXPECT_EQ(SavedRows("Gages"), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordRemoval,
                         ::testing::Values(gdb::WorkspaceKind::PersonalGeodatabase,
                                           gdb::WorkspaceKind::MultiUserDatabase),
                         [](const auto& info) {
                             // These names become part of the test names, where GoogleTest accepts
                             // letters and digits but no spaces or dashes.
                             return info.param == gdb::WorkspaceKind::PersonalGeodatabase
                                        ? "PersonalGeodatabase"
                                        : "MultiUserDatabase";
                         });

} // namespace
} // namespace framework
