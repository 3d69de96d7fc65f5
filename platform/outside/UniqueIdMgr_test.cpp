/*
 * Tests the identifier manager inside a real host application, with a counting generator in place
 * of the real one. Start registers the components, runs the host and finds the manager; the tests
 * then store rows through the editor's workspace and compare the numbers they receive with the
 * generator's record of reservations. That record matters because identifiers are reserved in
 * blocks, so the numbers alone do not show how often the generator was asked.
 */
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/testkit/TempFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace platform::outside
{
namespace
{

using com::Variant;
using gdb::Field;
using gdb::FieldType;

// Counts from 100 in memory and records each reservation (layer, size).
class CountingGenerator final : public IUniqueIdGen
{
  public:
    double GetUniqueId(const std::string& layer, const std::shared_ptr<gdb::Table>& table,
                       std::int32_t n, const com::ObjectPtr&) override
    {
        std::vector<double> ids;
        return GetUniqueIds(layer, table, n, ids, {});
    }
    // Returns the last identifier of the block, with the whole block in ids: from 100, a request
    // for 2 fills 101 and 102 and returns 102. When failing is set it throws before touching ids,
    // the counter or the record.
    double GetUniqueIds(const std::string& layer, const std::shared_ptr<gdb::Table>&,
                        std::int32_t n, std::vector<double>& ids, const com::ObjectPtr&) override
    {
        if (failing)
            throw platform::Error(errors::kDatabase, "test", "the counter is gone");
        ids.clear();
        for (std::int32_t i = 0; i < n; ++i)
            ids.push_back(++last);
        reservations.push_back(layer + " " + std::to_string(n));
        return last;
    }
    std::string UniqueIdFieldName() override { return "NERINID"; }
    bool CanUpdate(const std::string&) override { return true; }
    std::string UniqueIdTableName() override { return "NERINIDTABLE"; }
    std::string LayerKeyTableName() override { return "LAYERKEYTABLE"; }

    double last = 100;
    bool failing = false;
    std::vector<std::string> reservations;
};

class UniqueIdMgrTest : public testing::Test
{
  protected:
    void Start(bool withGenerator)
    {
        host::RegisterEditor(registry, categories);
        RegisterComponents(registry, categories);
        // Registered before the host starts, since the manager asks for its generator during
        // Startup.
        if (withGenerator)
            registry.Register(UniqueIdMgr::kGeneratorProgId, [this] {
                // The factory hands out the same generator each time, so this counts creation
                // requests, not objects.
                ++made;
                return com::ObjectPtr(generator);
            });
        app = host::Application::Create(registry, categories);
        app->Start();
        manager = FindUniqueIdMgr(*app);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        // The application is still null if a test ends before Start has created it.
        if (app)
            app->Shutdown();
    }

    // Declared ahead of app and manager and so destroyed after them: the manager keeps a reference
    // to this registry.
    com::ComponentRegistry registry;
    host::ComponentCategories categories;
    std::shared_ptr<CountingGenerator> generator = std::make_shared<CountingGenerator>();
    int made = 0;
    std::shared_ptr<host::Application> app;
    std::shared_ptr<UniqueIdMgr> manager;
    testkit::TempFolder folder{"qvoutside"};
};

TEST_F(UniqueIdMgrTest, TheHostStartsItWithTheGeneratorItCreatesByProgId)
{
    Start(true);
    EXPECT_TRUE(app->StartupErrors().empty());
    EXPECT_EQ(FindUniqueIdMgr(*app, "Tallyhold.UniqueIdMgr"), manager);
    EXPECT_TRUE(std::dynamic_pointer_cast<UniqueIdMgr>(registry.Create("Tallyhold.UniqueIdMgr")));
    // Still one although the line above built a second manager: constructing a manager does not
    // create a generator, only Startup or a request does.
    EXPECT_EQ(made, 1); // at Startup
    EXPECT_EQ(manager->UniqueIdServer(), generator);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(manager->Disabled());
    manager->SetDisabled(true);
    EXPECT_TRUE(FindUniqueIdMgr(*app)->Disabled());
    EXPECT_THROW(manager->SetUniqueIdServer(nullptr), platform::Error);

    // A manager the host did not start makes its generator on first use.
    auto loose = std::dynamic_pointer_cast<UniqueIdMgr>(registry.Create(UniqueIdMgr::kProgId));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(loose->UniqueIdServer(), generator);
    EXPECT_EQ(made, 2);
}

TEST_F(UniqueIdMgrTest, WithoutTheGeneratorEveryRequestFailsNamingIt)
{
    // Start also asserts that the manager is running, so a missing generator must not keep the
    // extension from starting.
    Start(false);
    const std::string expected =
        "No identifiers can be given: the generator \"Serialith9.UniqueIDGen\" cannot be made. "
        "Cannot create an object of \"Serialith9.UniqueIDGen\": no component is registered "
        "under that ProgID.";
    auto server = manager->UniqueIdServer();
    ASSERT_NE(server, nullptr);
    // A marker value: the failed GetUniqueIds must leave the caller's vector as it was.
    std::vector<double> ids{7.0};
    const std::vector<std::function<void()>> requests = {
        [&] { server->GetUniqueIds("Catchment", nullptr, 3, ids); },
        [&] { server->GetUniqueId("Catchment", nullptr, 1); },
        [&] { server->UniqueIdFieldName(); },
        [&] { server->CanUpdate("Catchment"); },
        [&] { server->UniqueIdTableName(); },
        [&] { server->LayerKeyTableName(); },
    };
    for (const auto& request : requests) {
        try {
            request();
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Description(), expected);
            EXPECT_EQ(error.Source(), "Tallyhold9.UniqueIdMgr");
        }
    }
    EXPECT_EQ(ids, std::vector<double>{7.0});
}

// New features stored in the editor's session take their identifiers before the insert.
TEST_F(UniqueIdMgrTest, NumbersNewFeaturesOfTheEditorsSessionWhileEnabled)
{
    Start(true);
    const std::string path = (folder / "hydro.gpkg").string();
    auto workspace = gdb::Workspace::Create(path);
    Field aliased = Field::Make("NID", FieldType::Double);
    // Only the alias matches the identifier field, and in lower case, so the Line table covers
    // lookup by alias and regardless of case.
    aliased.aliasName = "nerinid";
    workspace->CreateTable("Catchment", gdb::Fields({Field::Make("NERINID", FieldType::Integer)}));
    workspace->CreateTable("Line", gdb::Fields({aliased}));
    workspace->CreateTable("Note", gdb::Fields({Field::Make("Text", FieldType::String)}));
    auto editor = host::FindEditor(*app);
    // Stores one row and returns the identifier it ended up with. A Null id leaves the field
    // unset, which is what asks for numbering; a table without the field, such as Note, yields
    // Null.
    const auto store = [&](const std::string& table, const Variant& id = Variant::Null()) {
        auto row = workspace->OpenTable(table)->CreateRow();
        if (!id.IsNull())
            row->SetValue(row->GetFields().FindField(table == "Line" ? "NID" : "NERINID"), id);
        row->Store();
        const int index = row->GetFields().FindField(table == "Line" ? "NID" : "NERINID");
        return index < 0 ? Variant::Null() : row->Value(index);
    };

    // Outside the editor's session nothing is numbered.
    EXPECT_TRUE(store("Catchment").IsNull());
    editor->StartEditing(workspace);
    editor->StartOperation();
    EXPECT_EQ(store("Catchment").ToLong(), 101);
    EXPECT_EQ(store("Catchment").ToLong(), 102);
    EXPECT_EQ(store("Catchment").ToLong(), 103);
    EXPECT_EQ(store("Line").ToDouble(), 104.0);
    EXPECT_EQ(store("Catchment", Variant(std::int32_t{7})).ToLong(), 7); // a value of its own
    EXPECT_TRUE(store("Note").IsNull());
    // Blocks grow per class: 1, then 2 (102, 103), then 4.
    EXPECT_EQ(store("Catchment").ToLong(), 105);
    editor->StopOperation("numbered");
    EXPECT_EQ(generator->reservations,
              (std::vector<std::string>{"Catchment 1", "Catchment 2", "Line 1", "Catchment 4"}));

    // An aborted operation drops what is left of the blocks: the next feature takes a new one.
    editor->StartOperation();
    // Comes from the block reserved in the previous operation: a normal StopOperation keeps the
    // rest of it.
    EXPECT_EQ(store("Catchment").ToLong(), 106);
    editor->AbortOperation();
    editor->StartOperation();
    // The abort discarded 107 and 108, which are never given out again. Gaps in the numbering are
    // therefore normal.
    EXPECT_EQ(store("Catchment").ToLong(), 109);
    editor->StopOperation("after the abort");

    // Disabled: nothing is numbered.
    manager->SetDisabled(true);
    EXPECT_TRUE(store("Catchment").IsNull());
    manager->SetDisabled(false);

    // A failing generator stops the insert.
    generator->failing = true;
    // Line's only reserved identifier is used, so the next store has to ask the failing generator;
    // the row count shows that the error came before the insert.
    const auto before = workspace->OpenTable("Line")->RowCount();
    EXPECT_THROW(store("Line"), platform::Error);
    EXPECT_EQ(workspace->OpenTable("Line")->RowCount(), before);
    generator->failing = false;

    // The session's end drops the blocks too; the next session starts new ones.
    editor->StopEditing(true);
    EXPECT_TRUE(store("Catchment").IsNull());
    editor->StartEditing(workspace);
    // 110 follows 109 directly, so the block taken after the abort held a single identifier: block
    // sizes start again at 1, as the last reservation confirms for this session too.
    EXPECT_EQ(store("Catchment").ToLong(), 110);
    editor->StopEditing(false);
    EXPECT_EQ(generator->reservations.back(), "Catchment 1");
}

// While disabled the manager keeps out of the way of the editor's workspace: a bulk insert there
// goes in batches (no object ids read back) and numbers nothing; enabled again in the same
// session, rows go one by one and are numbered.
// New rows go to the store in batches whether the manager numbers them or not: numbering happens
// before a row joins its batch.
TEST_F(UniqueIdMgrTest, BulkInsertsStayInBatchesAndAreNumberedOnlyWhileEnabled)
{
    Start(true);
    gdb::testing_support::TestWorkspaces stores;
    const std::string path = stores.Path(gdb::WorkspaceKind::MultiUserDatabase);
    // This store kind needs a database server, and an empty path means that none is available.
    if (path.empty())
        GTEST_SKIP() << "no test database server";
    auto workspace = gdb::Workspace::Create(path);
    auto catchments = workspace->CreateTable(
        "Catchment", gdb::Fields({Field::MakeOid(), Field::Make("NERINID", FieldType::Integer)}));
    auto editor = host::FindEditor(*app);
    editor->StartEditing(workspace);
    const auto insert = [&] {
        auto cursor = catchments->BulkInsert();
        auto row = cursor->CreateRowBuffer();
        std::vector<std::int64_t> oids;
        // One buffer serves all three inserts, so an identifier given to one row must not carry
        // over to the next.
        for (int i = 0; i < 3; ++i)
            oids.push_back(cursor->InsertRow(*row));
        // Rows still waiting in the batch are written here, before the switch is changed or
        // anything is counted.
        cursor->Flush();
        return oids;
    };
    // Object ids are not known while rows are batched, and InsertRow reports -1 for them.
    const std::vector<std::int64_t> batched{-1, -1, -1};
    manager->SetDisabled(true);
    EXPECT_EQ(insert(), batched);
    manager->SetDisabled(false);
    // Still -1 with numbering on: the identifier is settled before the row joins the batch, so no
    // object id is needed.
    EXPECT_EQ(insert(), batched);
    editor->StopEditing(true);
    const auto unnumbered = gdb::QueryFilter::Where("NERINID IS NULL");
    // Three rows from the disabled pass stay Null; the other three of the six were numbered.
    EXPECT_EQ(catchments->RowCount(&unnumbered), 3);
    EXPECT_EQ(catchments->RowCount(), 6);
    std::set<std::int64_t> ids;
    auto cursor = catchments->Search(nullptr, false);
    while (auto row = cursor->NextRow())
        if (!row->Value("NERINID").IsNull())
            ids.insert(row->Value("NERINID").ToLong());
    // The set would merge duplicates, so a size of 3 proves that the numbers differ.
    EXPECT_EQ(ids.size(), 3u); // three rows, three identifiers of their own
}

} // namespace
} // namespace platform::outside
