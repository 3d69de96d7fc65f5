// The identifier manager numbering new features of the editor's session with this generator.
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/outside/UniqueIdMgr.h"
#include "uniqueid/GeneratorTestData.h"

#include <gtest/gtest.h>
#include <set>

namespace uniqueid
{
namespace
{

namespace gdb = platform::gdb;
using gdb::WorkspaceKind;
using platform::com::Variant;
using testing_support::MakeIdTables;
using testing_support::Seeds;

// Runs the editor and the identifier manager against a workspace of each store kind and checks
// which numbers new rows get. SetUp builds the tables and starts the application; the test stores
// rows through Store and reads the saved result back through Stored and Seeds.
class FirstStoreTest : public testing_support::StoreKindTest
{
  protected:
    void SetUp() override
    {
        StoreKindTest::SetUp();
        // A skip or failure in the base SetUp returns only from that function, so without this
        // check the workspace would be created with an empty path.
        if (IsSkipped() || HasFatalFailure())
            return;
        {
            // The inner block lets go of this workspace before the application starts and the
            // editor opens the same path.
            auto workspace = gdb::Workspace::Create(path);
            MakeIdTables(*workspace, {{"OTHERS", 0}, {"CAT", 3000}}, {{"Catchment", "CAT"}});
            workspace->CreateTable(
                "Catchment", gdb::Fields({gdb::Field::Make("NERINID", gdb::FieldType::Integer),
                                          gdb::Field::Make("Note", gdb::FieldType::String)}));
        }
        // The generator is already in this registry, put there by the constructor of
        // GeneratorFolder.
        platform::host::RegisterEditor(folder.registry, categories);
        platform::outside::RegisterComponents(folder.registry, categories);
        app = platform::host::Application::Create(folder.registry, categories);
        app->Start();
        editor = platform::host::FindEditor(*app);
        manager = platform::outside::FindUniqueIdMgr(*app);
        ASSERT_TRUE(editor && manager);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there is no application yet.
        if (app)
            app->Shutdown();
    }

    Variant Store(const std::string& note)
    {
        auto row = editor->EditWorkspace()->OpenTable("Catchment")->CreateRow();
        row->SetValue("Note", Variant(note));
        // Nothing here sets NERINID, so a value read after this call was written while the row was
        // being stored.
        row->Store();
        return row->Value("NERINID");
    }
    // The stored identifiers by note, as another program reads them.
    std::map<std::string, double> Stored() const
    {
        std::map<std::string, double> ids;
        // A workspace opened afresh shows what was saved, not what the editor's session holds.
        // Notes are the map's keys, so each row needs a note of its own.
        auto cursor = gdb::Workspace::Open(path)->OpenTable("Catchment")->Search();
        while (auto row = cursor->NextRow())
            ids[row->ValueText(row->GetFields().FindField("Note"))] =
                row->Value("NERINID").IsNull() ? -1 : row->Value("NERINID").ToDouble();
        return ids;
    }

    platform::host::ComponentCategories categories;
    std::shared_ptr<platform::host::Application> app;
    std::shared_ptr<platform::host::Editor> editor;
    std::shared_ptr<platform::outside::UniqueIdMgr> manager;
};

TEST_P(FirstStoreTest, NewFeaturesTakeTheNextIdentifiersOfTheirKeyAndNoneIsGivenTwice)
{
    // A GeoPackage counts inside the session: an aborted operation takes its reservation back,
    // and the block is dropped with it. The server counts on a connection of its own.
    const bool server = GetParam() == WorkspaceKind::MultiUserDatabase;
    editor->StartEditing(gdb::Workspace::Open(path));
    editor->StartOperation();
    EXPECT_EQ(Store("a").ToLong(), 3001);
    EXPECT_EQ(Store("b").ToLong(), 3002);
    EXPECT_EQ(Store("c").ToLong(), 3003);
    editor->StopOperation("three");
    editor->StartOperation();
    EXPECT_EQ(Store("gone").ToLong(), 3004); // from a block of four
    editor->AbortOperation();
    editor->StartOperation();
    // On the server the block 3004 to 3007 stays spent after the abort, so the next number is
    // 3008. In a GeoPackage the counter is back at 3003 and 3004 is given again.
    EXPECT_EQ(Store("d").ToLong(), server ? 3008 : 3004);
    editor->StopOperation("one more");
    manager->SetDisabled(true);
    // The disabled manager also leaves the counter alone: the number after this row is 3009 or
    // 3005, directly after that of "d".
    EXPECT_TRUE(Store("unnumbered").IsNull());
    manager->SetDisabled(false);
    editor->StopEditing(true);

    const std::map<std::string, double> expected = {
        {"a", 3001}, {"b", 3002}, {"c", 3003}, {"d", server ? 3008 : 3004}, {"unnumbered", -1}};
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(Seeds(path).at("CAT"), server ? 3008 : 3004);

    // A discarded session leaves a GeoPackage's counter as it was.
    editor->StartEditing(gdb::Workspace::Open(path));
    EXPECT_EQ(Store("discarded").ToLong(), server ? 3009 : 3005);
    editor->StopEditing(false);
    EXPECT_EQ(Seeds(path).at("CAT"), server ? 3009 : 3004);
    EXPECT_EQ(Stored(), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FirstStoreTest, testing_support::StoreKinds(),
                         testing_support::StoreKindName);

} // namespace
} // namespace uniqueid
