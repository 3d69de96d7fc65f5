#include "platform/com/DateTime.h"
#include "platform/com/Error.h"
#include "platform/db/Connection.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/TestSchema.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace platform::db
{
namespace
{

using com::Variant;

// A writable database of each kind: a SQLite file, and a fresh schema of the test server (when
// the tests run under scripts/with-test-database.sh) reached through a connection file.
class Databases : public ::testing::Test
{
  protected:
    std::vector<std::pair<std::string, std::string>> Texts()
    {
        std::vector<std::pair<std::string, std::string>> texts = {
            {"SQLite", (m_folder.Path() / "store.sqlite").string()}};
        if (const char* conninfo = std::getenv("QV_TEST_PG")) {
            auto admin = Connection::Open(conninfo, true);
            admin->Execute("CREATE SCHEMA \"" + m_schema.Name() + "\"");
            const auto file = m_folder.Path() / "server.dembrel";
            gdb::ConnectionFile::FromConnInfo(conninfo, m_schema.Name()).Write(file.string());
            texts.emplace_back("PostgreSQL", file.string());
        }
        return texts;
    }

    testkit::TestSchema m_schema; // dropped when the test is over
    testkit::TempFolder m_folder{"qvdb"};
};

TEST_F(Databases, StatementsRecordsetsAndTransactions)
{
    for (const auto& [kind, text] : Texts()) {
        SCOPED_TRACE(kind);
        auto db = Connection::Open(text, true);
        db->Execute("CREATE TABLE gages (id INTEGER PRIMARY KEY, name TEXT, flow DOUBLE "
                    "PRECISION, counted BIGINT, measured DATE)");
        const auto when = com::MakeDate({2026, 3, 14, 0, 0, 0});
        EXPECT_EQ(db->Insert("gages", {"id", "name", "flow", "counted", "measured"},
                             {Variant(std::int32_t(7)), Variant("Rio Grande"), Variant(12.5),
                              Variant(std::int32_t(3)), Variant(when)}),
                  7);
        // Outside text is a value, never SQL.
        const std::string hostile = "O'Brien'); DROP TABLE gages; --";
        db->Insert("gages", {"id", "name", "flow", "counted", "measured"},
                   {Variant(std::int32_t(8)), Variant(hostile), Variant::Null(),
                    Variant(std::int64_t(5'000'000'000)), Variant::Null()});
        EXPECT_EQ(db->Execute("UPDATE gages SET flow = ? WHERE name = ? OR name = '?'",
                              {Variant(1.25), Variant(hostile)}),
                  1);

        auto rows = db->Query("SELECT id, name, flow, counted, measured FROM gages ORDER BY id", {},
                              CursorKind::Static);
        ASSERT_EQ(rows->RecordCount(), 2);
        EXPECT_EQ(rows->Value("ID").ToLong(), 7);
        EXPECT_EQ(rows->Value("name").ToString(), "Rio Grande");
        EXPECT_EQ(rows->Value("flow").ToDouble(), 12.5);
        EXPECT_EQ(rows->Value("measured").ToString().substr(0, 10), "2026-03-14");
        EXPECT_EQ(rows->Value("measured").ToDate(), when);
        rows->MoveNext();
        EXPECT_EQ(rows->Value("name").ToString(), hostile);
        EXPECT_EQ(rows->Value("flow").ToDouble(), 1.25);
        EXPECT_EQ(rows->Value("counted").ToDouble(), 5e9);
        EXPECT_TRUE(rows->Value("measured").IsNull());
        rows->MoveNext();
        EXPECT_TRUE(rows->IsEOF());
        EXPECT_THROW(rows->Value(0), platform::Error);
        rows->MoveFirst();
        EXPECT_EQ(rows->Value(0).ToLong(), 7);

        auto forward = db->Query("SELECT name FROM gages WHERE flow > ?", {Variant(2)});
        EXPECT_EQ(forward->RecordCount(), -1);
        ASSERT_FALSE(forward->IsEOF());
        EXPECT_EQ(forward->Value(0).ToString(), "Rio Grande");
        EXPECT_THROW(forward->MoveFirst(), platform::Error);

        // A transaction rolled back leaves nothing; a committed one stays.
        db->BeginTrans();
        EXPECT_TRUE(db->InTransaction());
        db->Execute("DELETE FROM gages");
        db->RollbackTrans();
        EXPECT_FALSE(db->InTransaction());
        db->BeginTrans();
        db->Execute("DELETE FROM gages WHERE id = ?", {Variant(std::int32_t(8))});
        db->CommitTrans();
        EXPECT_EQ(db->Query("SELECT count(*) FROM gages")->Value(0).ToLong(), 1);

        const auto tables = db->TableNames();
        EXPECT_NE(std::find(tables.begin(), tables.end(), "gages"), tables.end());
        const auto columns = db->Columns("gages");
        ASSERT_EQ(columns.size(), 5u);
        EXPECT_EQ(columns[1].name, "name");
        EXPECT_EQ(columns[1].type, "TEXT");
        EXPECT_TRUE(db->Columns("no_such_table").empty());

        db->SetTracing(true);
        db->Query("SELECT name FROM gages WHERE id = ?", {Variant(std::int32_t(7))});
        EXPECT_EQ(db->Trace(), std::vector<std::string>{"SELECT name FROM gages WHERE id = ? [7]"});
    }
}

TEST_F(Databases, ConnectionTextsAndWhatTheyRefuse)
{
    const auto folder = m_folder.Path();
    {
        auto db = Connection::Open((folder / "regions.sqlite").string(), true);
        db->Execute("CREATE TABLE REGIONS (ID INTEGER, NAME TEXT)");
        db->Execute("INSERT INTO REGIONS VALUES (1, 'Upper Basin')");
    }
    // The desktop database of a configuration is the SQLite file beside it; the password of the
    // old driver text is never used nor shown.
    const std::string mdb = (folder / "regions.mdb").string();
    for (const std::string& text : std::vector<std::string>{
             mdb, "DRIVER={Desktop Database Driver (*.mdb)};dbq=" + mdb + ";PWD=secret"}) {
        SCOPED_TRACE(text);
        auto db = Connection::Open(text);
        EXPECT_EQ(db->Describe(), (folder / "regions.sqlite").string());
        EXPECT_EQ(db->Query("SELECT NAME FROM REGIONS")->Value(0).ToString(), "Upper Basin");
        // Read-only unless asked.
        EXPECT_THROW(db->Execute("DELETE FROM REGIONS"), platform::Error);
    }

    struct Refusal {
        std::string text;
        std::string says;
    };
    std::ofstream(folder / "stored.dembrel") << "host=127.0.0.1\ndatabase=x\npassword=hunter2\n";
    std::ofstream(folder / "not-a-database.sqlite") << "plain text, no database\n";
    const Refusal refusals[] = {
        {"DRIVER={Desktop Database Driver (*.mdb)};DBQ=" + (folder / "missing.mdb").string() +
             ";pwd=secret",
         (folder / "missing.sqlite").string() + " does not exist"},
        {"host=127.0.0.1 dbname=x user=u password=hunter2", "password"},
        {"postgresql://u@localhost/db?pass%77ord=secret", "password"},
        {"host=127.0.0.1 dbname=postgresql://u@localhost/db?pass%77ord=secret", "password"},
        {"host=127.0.0.1 dbname=x pass%77ord=secret", "password"},
        {"postgresql://u:secret@localhost/db", "password"},
        {(folder / "stored.dembrel").string(), "password"},
        {(folder / "not-a-database.sqlite").string(), "not-a-database.sqlite"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.text);
        try {
            Connection::Open(r.text);
            ADD_FAILURE() << "opened";
        } catch (const platform::Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(r.says), std::string::npos) << message;
            EXPECT_EQ(message.find("secret"), std::string::npos) << message;
            EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
        }
    }
}

// A writer waits for another's lock on the file instead of failing at once.
TEST_F(Databases, AWriterWaitsForTheLockOfAnother)
{
    const std::string file = (m_folder.Path() / "shared.sqlite").string();
    auto first = Connection::Open(file, true);
    first->Execute("CREATE TABLE t (v INTEGER)");
    auto second = Connection::Open(file, true);
    first->BeginTrans();
    first->Execute("INSERT INTO t VALUES (1)");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first->CommitTrans();
    });
    EXPECT_EQ(second->Execute("INSERT INTO t VALUES (2)"), 1);
    release.join();
    EXPECT_EQ(second->Query("SELECT count(*) FROM t")->Value(0).ToLong(), 2);
}

} // namespace
} // namespace platform::db
