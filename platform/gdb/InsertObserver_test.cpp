#include "platform/com/Error.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"

#include <gtest/gtest.h>

namespace platform::gdb
{
namespace
{

using platform::com::Variant;

// Numbers the new rows whose "Code" is Null, as an identifier service does before the insert.
class Numbering final : public IRowObserver
{
  public:
    void OnBeforeInsert(const std::string& tableName, Row& row) override
    {
        ++asked;
        if (failWith)
            throw platform::Error(errors::kGeneric, "test", failWith);
        const int code = row.GetFields().FindField("Code");
        if (tableName == "Parcels" && row.Value(code).IsNull())
            row.SetValue(code, Variant(++next));
    }
    void OnStored(const std::string&, std::int64_t) override { ++stored; }
    void OnDeleted(const std::string&, std::int64_t) override {}
    void OnEditOperationAborted() override {}
    void OnEditSessionEnded(bool) override {}

    int asked = 0, stored = 0;
    std::int32_t next = 0;
    const char* failWith = nullptr;
};

TEST(InsertObserver, SetsValuesOfNewRowsBeforeTheyAreWrittenAndCanStopTheInsert)
{
    testing_support::TestWorkspaces stores;
    auto ws = Workspace::Create(stores.Path(WorkspaceKind::PersonalGeodatabase));
    auto parcels = ws->CreateTable("Parcels", Fields({Field::Make("Code", FieldType::Integer),
                                                      Field::Make("Name", FieldType::String)}));
    Numbering numbering;
    ws->AddRowObserver(numbering, true);

    auto first = parcels->CreateRow();
    first->Store();
    EXPECT_EQ(first->Value("Code").ToLong(), 1); // the caller's row holds what was written
    auto given = parcels->CreateRow();
    given->SetValue("Code", Variant(std::int32_t{70}));
    given->Store();
    first->SetValue("Name", Variant("updated"));
    first->Store(); // an update is no insert
    {
        auto cursor = parcels->Insert();
        auto buffer = cursor->CreateRowBuffer();
        cursor->InsertRow(*buffer);
        cursor->InsertRow(*buffer); // the buffer itself stays Null, each row gets its own
        cursor->Flush();
    }
    EXPECT_EQ(numbering.asked, 4);

    // An observer's error stops the insert: nothing is written, the row is given back as it was.
    numbering.failWith = "no number left";
    auto refused = parcels->CreateRow();
    try {
        refused->Store();
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Description(), "no number left");
    }
    EXPECT_FALSE(refused->HasOID());
    EXPECT_TRUE(refused->Value("Code").IsNull());
    numbering.failWith = nullptr;

    std::vector<std::int32_t> codes;
    auto cursor = parcels->Search();
    while (auto row = cursor->NextRow())
        codes.push_back(row->Value("Code").ToLong());
    EXPECT_EQ(codes, (std::vector<std::int32_t>{1, 70, 2, 3}));

    // Registered without asking for inserts beforehand, it only hears of the stores.
    ws->RemoveRowObserver(numbering);
    ws->AddRowObserver(numbering);
    parcels->CreateRow()->Store();
    EXPECT_EQ(numbering.asked, 5);
    EXPECT_EQ(numbering.stored, 6);
    ws->RemoveRowObserver(numbering);
}

} // namespace
} // namespace platform::gdb
