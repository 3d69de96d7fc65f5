/*
 * Checks ReserveCounterBlock, which raises a stored counter by n and returns the new last value,
 * on the kinds of store the test support offers. The parameterized fixture builds a store with
 * five counter rows, and its tests compare what a call returns with what a newly opened workspace
 * reads back. The plain tests further down make their own stores for cases tied to one or two
 * kinds, such as a second writer, feature datasets that share a counter, or a row locked by
 * another client. Error messages are compared whole, so their texts must change together with the
 * code that throws them.
 */
#include "platform/com/Error.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/sys/FileLock.h"
#include "platform/sys/OutputRun.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <map>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

namespace platform::gdb
{
namespace
{

using platform::com::Variant;
using testing_support::TestWorkspaces;
using namespace std::chrono_literals;

// A counter table as the identifier tools keep it: one row per key, the last value handed out.
std::shared_ptr<Table> MakeCounters(Workspace& ws,
                                    const std::vector<std::pair<std::string, Variant>>& rows = {
                                        {"OTHERS", Variant(100.0)}})
{
    auto table = ws.CreateTable("NERINIDTABLE",
                                Fields({Field::Make("LAYERKEY", FieldType::String, 35),
                                        Field::Make("NERINID", FieldType::Double, 0, 12, 0)}));
    // Nothing here makes keys unique, so a test can store "DUP" and "dup" side by side, and a Null
    // value gives a counter that was never set.
    for (const auto& [key, value] : rows) {
        auto row = table->CreateRow();
        row->SetValue("LAYERKEY", Variant(key));
        row->SetValue("NERINID", value);
        row->Store();
    }
    return table;
}

// Each test gets its own store of the kind given by the parameter. m_ws stays open for the whole
// test, while Counters opens another workspace on the same path, so the checks see what reached
// the store and not what m_ws holds.
class CounterBlockTest : public testing::TestWithParam<WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        m_path = m_stores.Path(GetParam());
        // An empty path means there is no database server to test against. That skips the test on
        // a developer's machine but fails it under CI, where a silent skip would hide the lost
        // coverage. Either macro leaves SetUp before m_ws is set, and the test body is then not
        // run.
        if (m_path.empty()) {
            if (std::getenv("CI"))
                FAIL() << "QV_TEST_PG is not set";
            GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
        }
        m_ws = Workspace::Create(m_path);
        // Each row sets up a case: "DUP" and "dup" are one key once case is ignored, "EMPTY" has
        // no number to raise, and "FULL" stands two below 2147483647, so a block of 2 still fits
        // and one more does not.
        const auto table = MakeCounters(*m_ws, {{"OTHERS", Variant(100.0)},
                                                {"DUP", Variant(1.0)},
                                                {"dup", Variant(2.0)},
                                                {"EMPTY", Variant::Null()},
                                                {"FULL", Variant(2147483645.0)}});
        // The names are read back from the table because the messages quote them as the store
        // spells them, which may differ from the spelling used to create it.
        m_table = table->Name();
        m_keyField = table->GetFields()[table->FindField("LAYERKEY")].name;
        m_counterField = table->GetFields()[table->FindField("NERINID")].name;
    }

    // What another program reading the store finds, by key ("null" for a Null counter).
    std::map<std::string, std::string> Counters() const
    {
        // A new workspace is opened on every call; reading through m_ws would also show changes of
        // its session that are not saved yet.
        auto table = Workspace::Open(m_path)->OpenTable("NERINIDTABLE");
        std::map<std::string, std::string> counters;
        auto cursor = table->Search();
        while (auto row = cursor->NextRow()) {
            const Variant value = row->Value("NERINID");
            // The map tells keys apart by case, so "DUP" and "dup" keep an entry each. The Double
            // is rounded to a whole number to give text without decimals.
            counters[row->ValueText(table->FindField("LAYERKEY"))] =
                value.IsNull() ? "null" : std::to_string(std::llround(value.ToDouble()));
        }
        return counters;
    }

    std::string Where() const
    {
        // Only a store reached through a connection has one to describe; for the others the part
        // in parentheses is left out.
        const ConnectionFile* connection = m_ws->Connection();
        return "\"" + m_ws->PathName() + "\"" +
               (connection ? " (" + connection->Describe() + ")" : "");
    }
    std::string KeyText(const std::string& key) const
    {
        return "the key \"" + key + "\" of \"" + m_table + "\" in " + Where();
    }

    // Members are destroyed in reverse order, so m_ws lets go of the store before m_stores, which
    // supplied its path, goes away.
    TestWorkspaces m_stores;
    std::string m_path;
    std::shared_ptr<Workspace> m_ws;
    std::string m_table, m_keyField, m_counterField;
};

TEST_P(CounterBlockTest, RaisesTheOneRowOfTheKeyAndRefusesEveryOtherCaseUnchanged)
{
    // An empty error means the call must return last. A last of nullopt then stands for a key
    // without a row, which is an ordinary result and not an exception.
    struct Case {
        std::string key;
        std::int64_t n;
        std::optional<std::int64_t> last; // the result, when the call succeeds
        std::string error;                // the message, when it fails
    };
    const std::string none = "; no identifiers were reserved.";
    // The cases share one store and depend on their order: "OTHERS" goes 100 + 5 = 105, then 105 +
    // 1 = 106, and "FULL" must first reach 2147483647 before a block of 1 can be refused.
    const std::vector<Case> cases = {
        {"OTHERS", 5, 105, ""},
        {"others", 1, 106, ""}, // keys compare without regard to case
        {"FULL", 2, 2147483647, ""},
        {"NOSUCH", 3, std::nullopt, ""},
        {"x' OR '1'='1", 3, std::nullopt, ""},
        {"DUP", 1, std::nullopt, "2 rows hold " + KeyText("DUP") + none},
        {"EMPTY", 1, std::nullopt,
         "The counter \"" + m_counterField + "\" of " + KeyText("EMPTY") + " is Null" + none},
        {"FULL", 1, std::nullopt,
         "A block of 1 would take the counter \"" + m_counterField + "\" of " + KeyText("FULL") +
             " past 2147483647" + none},
        {"OTHERS", 0, std::nullopt,
         "A block of 0 identifiers cannot be reserved in " + Where() +
             ": it must hold at least "
             "one."},
        {"OTHERS", -4, std::nullopt,
         "A block of -4 identifiers cannot be reserved in " + Where() +
             ": it must hold at "
             "least one."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " + " + std::to_string(c.n));
        // Taken before the call, so that a refused call, or a key without a row, must leave every
        // counter as it was.
        auto expected = Counters();
        if (c.error.empty()) {
            EXPECT_EQ(m_ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", c.key, "NERINID", c.n),
                      c.last);
            // "others" raises the row stored as "OTHERS", so the expectation goes under the stored
            // spelling. Without a result nothing is changed here, which also proves that no row is
            // added for an unknown key.
            if (c.last)
                expected[c.key == "others" ? "OTHERS" : c.key] = std::to_string(*c.last);
        } else {
            try {
                m_ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", c.key, "NERINID", c.n);
                // ADD_FAILURE does not leave the test, so the counters are still compared below.
                ADD_FAILURE() << "no error";
            } catch (const platform::Error& error) {
                EXPECT_EQ(error.Description(), c.error);
            }
        }
        EXPECT_EQ(Counters(), expected);
    }

    // Names are resolved against the table, never pasted into the statement.
    const auto before = Counters();
    for (const std::string bad : {"NERINIDTABLE; DROP TABLE NERINIDTABLE", "NERINID\" = 0 --"}) {
        SCOPED_TRACE(bad);
        try {
            m_ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", bad, 1);
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Description(), "No counter can be raised in " + Where() + ": \"" + bad +
                                               "\" is not a plain table or field name.");
        }
        EXPECT_THROW(m_ws->ReserveCounterBlock(bad, "LAYERKEY", "OTHERS", "NERINID", 1),
                     platform::Error);
    }
    // Here the names are plain and exist, but the fields are swapped, so the counter would be a
    // text field.
    EXPECT_THROW(m_ws->ReserveCounterBlock("NERINIDTABLE", "NERINID", "OTHERS", "LAYERKEY", 1),
                 platform::Error);
    // A well-formed name still has to be a field of the table.
    EXPECT_THROW(m_ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", "NOFIELD", 1),
                 platform::Error);
    EXPECT_EQ(Counters(), before);
}

// The key is not given but looked up: the names are tried in order against LAYERNAME, ignoring
// case and outer spaces, and the fallback is used when none leads to a key.
TEST_P(CounterBlockTest, LooksTheKeyOfANameUpInTheSameReservation)
{
    auto keys = m_ws->CreateTable("LAYERKEYTABLE",
                                  Fields({Field::Make("LAYERNAME", FieldType::String, 35),
                                          Field::Make("LAYERKEY", FieldType::String, 35)}));
    for (const auto& [name, key] : std::vector<std::pair<std::string, std::string>>{
             {" Catchment ", " others "},
             {"OWNER.LINES", "full"},
             {"catchment", "EMPTY"}, // a later row of the same name is not read
             {"Blank", ""}}) {
        auto row = keys->CreateRow();
        row->SetValue("LAYERNAME", Variant(name));
        row->SetValue("LAYERKEY", Variant(key));
        row->Store();
    }
    struct Case {
        std::vector<std::string> names;
        std::string fallback;
        std::string key;
        std::optional<std::int64_t> last;
    };
    // The counters run on from case to case. "CATCHMENT" must find " others " and give 101; its
    // fallback "DUP" would fail because two rows hold it. "DB.OWNER.LINES" has no row, so the
    // second name decides, and "FULL" goes from 2147483645 to 2147483646.
    const std::vector<Case> cases = {
        {{"CATCHMENT"}, "DUP", "OTHERS", 101},
        {{"DB.OWNER.LINES", "owner.lines"}, "OTHERS", "FULL", 2147483646},
        {{"nothing"}, "OTHERS", "OTHERS", 102},
        {{}, "OTHERS", "OTHERS", 103},
        {{"blank"}, "OTHERS", "OTHERS", 104},
        {{"nothing"}, "NOSUCH", "NOSUCH", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const CounterBlock block = m_ws->ReserveCounterBlock(
            "NERINIDTABLE", "LAYERKEY",
            {"LAYERKEYTABLE", "LAYERNAME", "LAYERKEY", c.names, c.fallback}, "NERINID", 1);
        // The key comes back as the counter table spells it, "OTHERS" for " others "; a key
        // without a row comes back as the fallback gave it.
        EXPECT_EQ(block.key, c.key);
        EXPECT_EQ(block.last, c.last);
    }
    EXPECT_EQ(Counters()["OTHERS"], "104");
    // A missing key table is an error even though a fallback is given, and the counter must not
    // move.
    EXPECT_THROW(m_ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY",
                                           {"NOKEYS", "LAYERNAME", "LAYERKEY", {"x"}, "OTHERS"},
                                           "NERINID", 1),
                 platform::Error);
    EXPECT_EQ(Counters()["OTHERS"], "104");
}

// On the server a reservation stands by itself and survives an aborted operation or a discarded
// session. In the other kinds it belongs to the session and is undone with it.
TEST_P(CounterBlockTest, WhileThisProcessEditsTheStoreItsSessionDecidesExceptOnTheServer)
{
    const bool server = GetParam() == WorkspaceKind::MultiUserDatabase;
    auto other = Workspace::Open(m_path);
    m_ws->StartEditing();
    // The stored but unsaved row makes the session a writer, which is what another workspace
    // object would have to wait for.
    auto pending = m_ws->OpenTable("NERINIDTABLE")->CreateRow();
    pending->SetValue("LAYERKEY", Variant("NEW"));
    pending->Store();
    // Another object of this process would wait for the session forever; it joins it instead
    // (a wait would end in the busy error at the timeout).
    EXPECT_EQ(other->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", "NERINID", 5, 500ms),
              105);
    m_ws->StartEditOperation();
    EXPECT_EQ(m_ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", "NERINID", 2), 107);
    m_ws->AbortEditOperation();
    // The aborted operation had raised 105 to 107. The server keeps that and gives 108; elsewhere
    // the counter falls back to 105 and gives 106.
    EXPECT_EQ(m_ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", "NERINID", 1),
              server ? 108 : 106);
    if (GetParam() == WorkspaceKind::ShapefileFolder) {
        // The table's counters stay locked to other processes until the session ends.
        const auto table = std::filesystem::path(m_path) / "NERINIDTABLE.dbf";
        // A timeout of 0 ms makes the attempt fail at once if the lock is held.
        EXPECT_THROW(sys::FileLock::Acquire(table, "test", 0ms), platform::Error);
        m_ws->StopEditing(false);
        EXPECT_NO_THROW(sys::FileLock::Acquire(table, "test", 0ms));
    } else {
        m_ws->StopEditing(false);
    }
    // Discarding the session also undoes the block of 5 taken through the other object, since that
    // one had joined it.
    EXPECT_EQ(Counters()["OTHERS"], server ? "108" : "100");

    m_ws->StartEditing();
    EXPECT_EQ(m_ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", "NERINID", 3),
              server ? 111 : 103);
    m_ws->StopEditing(true);
    EXPECT_EQ(Counters()["OTHERS"], server ? "111" : "103");
}

// A store the user brought gets its counter tables in the run that first numbers features
// there: they count inside the run (no other connection sees them yet), and go with a run
// that fails.
TEST_P(CounterBlockTest, CounterTablesTheRunMadeCountAndGoWithAFailedRun)
{
    for (const bool endsWell : {false, true}) {
        SCOPED_TRACE(endsWell ? "ends well" : "fails");
        TestWorkspaces fresh; // a schema of its own on the server
        const std::string path = fresh.Path(GetParam(), "brought");
        // The store is made before the run starts, so only the tables created below belong to the
        // run.
        Workspace::Create(path);
        {
            sys::OutputRun run;
            auto ws = Workspace::Open(path);
            MakeCounters(*ws, {{"OTHERS", Variant(0.0)}});
            ws->CreateTable("LAYERKEYTABLE",
                            Fields({Field::Make("LAYERNAME", FieldType::String, 35),
                                    Field::Make("LAYERKEY", FieldType::String, 35)}));
            // LAYERKEYTABLE has no rows, so the lookup ends at the fallback "OTHERS".
            const CounterKeyLookup lookup{
                "LAYERKEYTABLE", "LAYERNAME", "LAYERKEY", {"CATCHMENT"}, "OTHERS"};
            EditSession session(ws);
            EXPECT_EQ(
                ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", lookup, "NERINID", 5).last, 5);
            EXPECT_EQ(
                ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", lookup, "NERINID", 2).last, 7);
            // The session is saved even in the failing pass, so it is the failed run, not a
            // discarded session, that removes the tables.
            session.Save();
            if (!endsWell)
                run.Fail("the step failed");
            run.End();
        }
        const auto store = Workspace::Open(path);
        ASSERT_EQ(store->Exists("NERINIDTABLE"), endsWell);
        if (endsWell) {
            const auto counter = store->OpenTable("NERINIDTABLE")->Search()->NextRow();
            EXPECT_EQ(counter->Value("NERINID").ToDouble(), 7);
        }
    }
}

TEST(CounterBlock, AShapefileSessionGoesOnFromTheFolderWhenAnotherProgramRaisedItMeanwhile)
{
    TestWorkspaces stores;
    const std::string path = stores.Path(WorkspaceKind::ShapefileFolder);
    auto ws = Workspace::Create(path);
    const auto table = MakeCounters(*ws);
    ws->StartEditing();
    {
        // Another program raises the folder's counter after the session made its working copy.
        GDALDatasetUniquePtr file(GDALDataset::Open((path + "/NERINIDTABLE.dbf").c_str(),
                                                    GDAL_OF_VECTOR | GDAL_OF_UPDATE));
        // The block's end closes the dataset, which writes the change to disk before the
        // reservation below.
        ASSERT_TRUE(file);
        OGRLayer* layer = file->GetLayer(0);
        std::unique_ptr<OGRFeature> feature(layer->GetNextFeature());
        feature->SetField("NERINID", 500.0);
        ASSERT_EQ(layer->SetFeature(feature.get()), OGRERR_NONE);
    }
    // The session's copy still says 100; the result must follow the folder's 500, or numbers the
    // other program handed out would be given again.
    EXPECT_EQ(ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", "NERINID", 1), 501);
    ws->StopEditing(true);
    auto cursor = Workspace::Open(path)->OpenTable("NERINIDTABLE")->Search();
    EXPECT_EQ(cursor->NextRow()->Value("NERINID").ToDouble(), 501.0);
}

// A shapefile folder's feature datasets are folders of their own, yet the folder and they count
// as one: a dataset numbers from the folder's table once the folder has one, and the folder
// goes on above what the dataset's own table, made before, handed out.
TEST(CounterBlock, AShapefileFolderAndItsFeatureDatasetsShareOneCounter)
{
    TestWorkspaces stores;
    const std::string path = stores.Path(WorkspaceKind::ShapefileFolder);
    auto folder = Workspace::Create(path);
    auto dataset = Workspace::Create(path + "/Layers");
    MakeCounters(*dataset, {{"OTHERS", Variant(432.0)}});
    // While the folder has no such table, the dataset keeps its own.
    EXPECT_EQ(dataset->KeeperOfTable("NERINIDTABLE"), dataset);
    MakeCounters(*folder, {{"OTHERS", Variant(0.0)}});
    EXPECT_EQ(dataset->KeeperOfTable("NERINIDTABLE")->PathName(), folder->PathName());
    EXPECT_EQ(folder->KeeperOfTable("NERINIDTABLE"), folder);
    EXPECT_EQ(dataset->KeeperOfTable("OTHERTABLE"), dataset);

    // The folder's row says 0 and the dataset's 432; the higher one counts, so a block of 2 ends
    // at 434.
    EXPECT_EQ(folder->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", "NERINID", 2), 434);
    EXPECT_EQ(folder->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", "NERINID", 1), 435);
    folder->StartEditing();
    EXPECT_EQ(folder->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", "NERINID", 1), 436);
    folder->StopEditing(true);
    // The dataset's own table stays as it was.
    auto cursor = Workspace::Open(path + "/Layers")->OpenTable("NERINIDTABLE")->Search();
    EXPECT_EQ(cursor->NextRow()->Value("NERINID").ToDouble(), 432.0);
}

// Another client holds the row: the reservation waits for the timeout, then fails naming the
// store, and works once the row is free.
TEST(CounterBlock, ABusyStoreWaitsForTheTimeoutThenFailsNamingIt)
{
    for (const WorkspaceKind kind :
         {WorkspaceKind::PersonalGeodatabase, WorkspaceKind::MultiUserDatabase}) {
        SCOPED_TRACE(testing_support::KindName(kind));
        TestWorkspaces stores;
        const std::string path = stores.Path(kind);
        if (path.empty())
            continue;
        auto ws = Workspace::Create(path);
        const auto table = MakeCounters(*ws);

        std::function<void()> release;
        sqlite3* db = nullptr;
        PGconn* pg = nullptr;
        if (kind == WorkspaceKind::PersonalGeodatabase) {
            ASSERT_EQ(sqlite3_open(ws->PathName().c_str(), &db), SQLITE_OK);
            // BEGIN IMMEDIATE takes SQLite's write lock at once. The update is never committed, so
            // the counter is still 100 after the rollback.
            ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE NERINIDTABLE SET NERINID = 0",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            release = [&] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); };
        } else {
            pg = PQconnectdb(TestWorkspaces::ConnInfo().c_str());
            ASSERT_EQ(PQstatus(pg), CONNECTION_OK);
            // FOR UPDATE locks the rows until the transaction ends, so other clients can read them
            // but not change them.
            const std::string hold = "BEGIN; SELECT * FROM " + ws->Connection()->schema + ".\"" +
                                     table->Name() + "\" FOR UPDATE";
            PGresult* held = PQexec(pg, hold.c_str());
            ASSERT_EQ(PQresultStatus(held), PGRES_TUPLES_OK) << PQresultErrorMessage(held);
            PQclear(held);
            release = [&] { PQclear(PQexec(pg, "ROLLBACK")); };
        }
        const auto start = std::chrono::steady_clock::now();
        try {
            ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", "NERINID", 1, 300ms);
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& error) {
            const ConnectionFile* connection = ws->Connection();
            EXPECT_EQ(error.Description(),
                      "The counters of \"" + ws->PathName() + "\"" +
                          (connection ? " (" + connection->Describe() + ")" : "") +
                          " stayed busy for 300 ms (another program is writing to them); no "
                          "identifiers were reserved.");
        }
        // Shows that the call waited its full time and did not give up at the first refusal.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
        release();
        // 100 + 1 = 101: the attempt that timed out used up no number.
        EXPECT_EQ(ws->ReserveCounterBlock("NERINIDTABLE", "LAYERKEY", "OTHERS", "NERINID", 1), 101);
        // Only one of the two was opened; both closing functions accept a null pointer.
        sqlite3_close(db);
        PQfinish(pg);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CounterBlockTest, testing::ValuesIn(testing_support::kEveryKind),
                         testing_support::NameOfKind{});

} // namespace
} // namespace platform::gdb
