/*
 * Reserves identifier blocks through the generator and compares the counters stored in the
 * workspaces before and after each step. The parameterised test runs one list of cases against
 * each store kind; its rows share one generator and one workspace, so later rows build on the
 * counters raised by earlier ones. The second test rewrites the settings file and passes
 * parameters for single calls, and tells from the returned numbers which database did the
 * counting. Failing calls are checked twice: by the full text of the error and by counters that
 * must not have moved.
 */
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "uniqueid/GeneratorTestData.h"
#include "uniqueid/UniqueIDGen.h"

#include <gtest/gtest.h>

namespace uniqueid
{
namespace
{

namespace gdb = platform::gdb;
using framework::common::dCollection;
using gdb::WorkspaceKind;
using platform::com::Variant;
using testing_support::GeneratorFolder;
using testing_support::MakeIdTables;
using testing_support::Seeds;

std::shared_ptr<dCollection> Params(const std::vector<std::pair<std::string, Variant>>& entries)
{
    auto params = std::make_shared<dCollection>();
    // Add takes the value before the key, the reverse of the pairs as they are written in the
    // cases.
    for (const auto& [key, value] : entries)
        params->Add(value, key);
    return params;
}

// The framework's tables in the workspace of the numbered class; no settings file.
class GeneratorTest : public testing_support::StoreKindTest
{
  protected:
    void SetUp() override
    {
        StoreKindTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so without
        // this check the set-up would go on with a store that was not prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        workspace = gdb::Workspace::Create(path);
        // The pairs differ in spelling: outer blanks, owner prefixes and lower-case keys, so the
        // cases also cover how names and keys are matched. LIN has no counter row, which gives the
        // case of a key without its row.
        MakeIdTables(*workspace, {{"OTHERS", 0}, {"CAT", 100}, {"RIV", 5000}, {"STR", 700}},
                     {{"Catchment", "cat"},
                      {" DB.OWNER.RIVERS ", "riv"},
                      {"owner.streams", "STR"},
                      {"Lines", "LIN"}});
        // The second table has its own OTHERS counter, far from the first one's, so a result of
        // 901 can only have come from here.
        MakeIdTables(*workspace, {{"OTHERS", 900}}, {}, "OTHERTABLE");
        // The same table is passed with each layer name in the cases, so it is the name argument
        // that picks the key.
        catchments = workspace->CreateTable(
            "Catchment", gdb::Fields({gdb::Field::Make("NerinID", gdb::FieldType::Integer)}));
    }

    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<gdb::Table> catchments;
};

// The rows must keep their order. OTHERS starts at 0, reaches 2 with the blank name and 3 with
// "Unknown", stays at 3 while OTHERTABLE counts, and then reaches 4. A row added or moved changes
// the numbers expected after it.
TEST_P(GeneratorTest, ReservesBlocksPerLayerKeyAsTheCasesSay)
{
    struct Case {
        std::string what;
        std::string layer;
        std::int32_t nRecs;
        std::shared_ptr<dCollection> params;
        double last;       // the result; 0 when the call fails
        std::string error; // the message of a failing call
        std::string table; // the table whose counter the call raises
        // Used together with table, and only for a call that succeeds.
        std::string key;
    };
    // Built inside the test because the last row needs the open workspace: its error text names
    // the path, and for a multi-user database the connection as well.
    const std::vector<Case> cases = {
        {"counter at 100, nRecs 5", "Catchment", 5, nullptr, 105, "", "NERINIDTABLE", "CAT"},
        {"nRecs 0", "Catchment", 0, nullptr, 0,
         "No identifiers were reserved for \"Catchment\": 0 identifiers cannot be reserved.", "",
         ""},
        {"nRecs negative", "Catchment", -3, nullptr, 0,
         "No identifiers were reserved for \"Catchment\": -3 identifiers cannot be reserved.", "",
         ""},
        {"a blank name uses OTHERS", "   ", 2, nullptr, 2, "", "NERINIDTABLE", "OTHERS"},
        {"a name without a pair uses OTHERS", "Unknown", 1, nullptr, 3, "", "NERINIDTABLE",
         "OTHERS"},
        {"db.owner.Rivers matches DB.OWNER.RIVERS", "db.owner.Rivers", 10, nullptr, 5010, "",
         "NERINIDTABLE", "RIV"},
        {"DB.Owner.Streams matches OWNER.STREAMS", "DB.Owner.Streams", 1, nullptr, 701, "",
         "NERINIDTABLE", "STR"},
        {"another table for this call", "Unknown", 1,
         Params({{"UNIQUEIDTABLE", Variant("OTHERTABLE")}}), 901, "", "OTHERTABLE", "OTHERS"},
        {"and the next call counts where it did", "Unknown", 1, nullptr, 4, "", "NERINIDTABLE",
         "OTHERS"},
        {"a key without its row", "Lines", 1, nullptr, 0,
         "Lines's Key: LIN does not exist in the NERINIDTABLE", "", ""},
        {"a layer-key table that is not there", "Catchment", 1,
         Params({{"LAYERKEYTABLE", Variant("NOKEYS")}}), 0,
         "From GetAdoCon: 2, The dataset \"NOKEYS\" does not exist in " +
             (GetParam() == WorkspaceKind::MultiUserDatabase
                  ? "\"" + workspace->PathName() + "\" (" + workspace->Connection()->Describe() +
                        ")."
                  : "\"" + workspace->PathName() + "\"."),
         "", ""},
    };
    // One generator serves all rows, so a table name that outlived its call would show in the next
    // row.
    auto generator = folder.Generator();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both tables are read before the call, and on success one entry is raised to the new
        // number. Comparing the whole maps afterwards also catches a wrong counter being raised or
        // an extra row being added.
        auto expected = Seeds(path);
        auto expectedOther = Seeds(path, "OTHERTABLE");
        // The -7 is a marker: a successful call must replace it with the block, a failing call
        // must leave it alone.
        std::vector<double> ids{-7};
        if (c.error.empty()) {
            EXPECT_EQ(generator->GetUniqueIds(c.layer, catchments, c.nRecs, ids, c.params), c.last);
            std::vector<double> block;
            // The block ends at the returned number. With last 105 and nRecs 5, i runs from 4 down
            // to 0 and gives 101, 102, 103, 104, 105.
            for (std::int32_t i = c.nRecs - 1; i >= 0; --i)
                block.push_back(c.last - i);
            EXPECT_EQ(ids, block);
            (c.table == "OTHERTABLE" ? expectedOther : expected)[c.key] = c.last;
        } else {
            try {
                generator->GetUniqueIds(c.layer, catchments, c.nRecs, ids, c.params);
                // Reached only when the call did not throw; the failure is recorded and the
                // comparisons below still run.
                ADD_FAILURE() << "no error";
            } catch (const platform::Error& error) {
                EXPECT_EQ(error.Description(), c.error);
            }
            EXPECT_EQ(ids, std::vector<double>{-7});
        }
        EXPECT_EQ(Seeds(path), expected);
        EXPECT_EQ(Seeds(path, "OTHERTABLE"), expectedOther);
    }
    // The first row left CAT at 105 and the failing rows for the same layer took nothing, so the
    // next single identifier is 106.
    EXPECT_EQ(generator->GetUniqueId("Catchment", catchments, 1), 106);
    // Rows above named OTHERTABLE and NOKEYS for their own call; the generator must still report
    // its own names.
    EXPECT_EQ(generator->UniqueIdTableName(), "NERINIDTABLE");
    EXPECT_EQ(generator->LayerKeyTableName(), "LAYERKEYTABLE");
    EXPECT_EQ(generator->UniqueIdFieldName(), "NERINID");
    EXPECT_TRUE(generator->CanUpdate("Catchment"));
}

// Makes one instance of the test for each store kind; GetParam returns the kind and StoreKindName
// supplies the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Kinds, GeneratorTest, testing_support::StoreKinds(),
                         testing_support::StoreKindName);

// Where the counters live: the settings file's connection, the numbered table's workspace, or
// the database beside the library; never another one than asked for.
TEST(Generator, CountsWhereTheSettingsSayAndNeverFallsBackToAnotherDatabase)
{
    GeneratorFolder folder;
    const auto hydro = gdb::Workspace::Create((folder.Folder() / "hydro.gpkg").string());
    MakeIdTables(*hydro, {{"OTHERS", 0}});
    auto lines = hydro->CreateTable(
        "Lines", gdb::Fields({gdb::Field::Make("NerinID", gdb::FieldType::Integer)}));
    const std::string ids = (folder.Folder() / "ids.gpkg").string();
    // The start values are far enough apart to show which database and key counted: 32 is MISC
    // here, 7001 is OTHERS here, and 401 and 402 are MISC and OTHERS of the third database.
    MakeIdTables(*gdb::Workspace::Create(ids), {{"OTHERS", 7000}, {"MISC", 30}});
    const std::string third = (folder.Folder() / "third.gpkg").string();
    MakeIdTables(*gdb::Workspace::Create(third), {{"MISC", 400}, {"OTHERS", 401}});
    const std::string head = "Cannot connect to the UniqueId table.\r\n";
    // Opens the same path directly and returns the error's text, so the expected messages follow
    // the platform's wording for each kind of failure. "opened" stands for no error and makes the
    // comparison fail readably.
    const auto reasonOf = [](const std::string& path) {
        try {
            gdb::Workspace::Open(path);
        } catch (const platform::Error& error) {
            return error.Description();
        }
        return std::string("opened");
    };
    // Turns a call into the text of its platform::Error, or "no error", so that a missing
    // exception shows up as a plain text mismatch.
    const auto failure = [&](const std::function<void()>& call) {
        try {
            call();
        } catch (const platform::Error& error) {
            return error.Description();
        }
        return std::string("no error");
    };

    // No settings file: the numbered table's workspace, or corelane.gpkg beside the library.
    auto generator = folder.Generator();
    // "Lines" has no layer key here, so OTHERS of the table's own workspace counts: 0 plus 3.
    EXPECT_EQ(generator->GetUniqueId("Lines", lines, 3), 3);
    const std::string corelane = (folder.Folder() / "corelane.gpkg").string();
    EXPECT_EQ(failure([&] { generator->GetUniqueId("Lines", nullptr, 1); }),
              head + corelane + "\r\n" + reasonOf(corelane));
    // The same generator is used again once the database exists, so the failed attempt before must
    // not stick: 50 plus 1 gives 51.
    MakeIdTables(*gdb::Workspace::Create(corelane), {{"OTHERS", 50}});
    EXPECT_EQ(generator->GetUniqueId("Lines", nullptr, 1), 51);

    // A connection relative to the library's folder, with names of its own.
    folder.Settings({"Connection=ids.gpkg", "KeyOthers=misc", "UniqueIdTable=", "LayerKeyTable"});
    generator = folder.Generator();
    // KeyOthers replaces the fallback key, so "Lines" counts under MISC: 30 plus 2. The empty
    // UniqueIdTable and the LayerKeyTable entry without an equals sign both leave the default
    // names in force.
    EXPECT_EQ(generator->GetUniqueId("Lines", lines, 2), 32);
    EXPECT_EQ(generator->UniqueIdTableName(), "NERINIDTABLE");
    EXPECT_EQ(generator->LayerKeyTableName(), "LAYERKEYTABLE");
    // "ADOCON" and "ADOCONSTRING" name the workspace of one call.
    EXPECT_EQ(generator->GetUniqueId("Lines", lines, 1,
                                     Params({{"ADOCON", Variant(gdb::Workspace::Open(third))}})),
              401);
    folder.Settings({"Connection=ids.gpkg"});
    // init() takes up the rewritten settings in the existing object. KeyOthers is gone, so the
    // fallback is OTHERS again: 401 plus 1 in the third database, then 7000 plus 1 in the
    // configured one.
    dynamic_cast<UniqueIDGen&>(*generator).init();
    EXPECT_EQ(generator->GetUniqueId("Lines", lines, 1, Params({{"ADOCONSTRING", Variant(third)}})),
              402);
    EXPECT_EQ(generator->GetUniqueId("Lines", lines, 1), 7001);
    // Still the 3 of the first call, as the later calls counted in other databases.
    EXPECT_EQ(Seeds(hydro->PathName()).at("OTHERS"), 3);

    // A connection that fails is an error: nothing is counted anywhere else.
    const std::string missing = (folder.Folder() / "missing.gpkg").string();
    // The table passed below lives in a workspace that could count, yet the error of the
    // configured connection must come through.
    folder.Settings({"Connection=" + missing});
    generator = folder.Generator();
    EXPECT_EQ(failure([&] { generator->GetUniqueId("Lines", lines, 1); }),
              head + missing + "\r\n" + reasonOf(missing));
    const std::string dembrel = (folder.Folder() / "secret.dembrel").string();
    {
        // The inner block closes the stream, so the file is complete before the generator reads
        // it.
        std::ofstream file(dembrel);
        file << "host=127.0.0.1\ndatabase=qv\nuser=qv\npassword=hunter2\n";
    }
    folder.Settings({"Connection=secret.dembrel"});
    generator = folder.Generator();
    EXPECT_EQ(failure([&] { generator->GetUniqueId("Lines", lines, 1); }),
              head + dembrel + "\r\n" + reasonOf(dembrel));
    folder.Settings({"Connection=host=db.example.org dbname=qv password=hunter2"});
    generator = folder.Generator();
    // The expected message repeats nothing of the connection text. A connection string passed for
    // one call, with the password under another keyword, must be refused in the same words.
    const std::string refused = failure([&] { generator->GetUniqueId("Lines", lines, 1); });
    EXPECT_EQ(refused, head + "The connection holds a password, which is refused: keep passwords "
                              "in the PostgreSQL password file (~/.pgpass).");
    EXPECT_EQ(failure([&] {
                  generator->GetUniqueId("Lines", lines, 1,
                                         Params({{"ADOCONSTRING", Variant("x Pwd=hunter2")}}));
              }),
              refused);
    // The failing calls since then have moved neither counter.
    EXPECT_EQ(Seeds(hydro->PathName()).at("OTHERS"), 3);
    EXPECT_EQ(Seeds(ids).at("OTHERS"), 7001);

    // These are the names callers use as keys in the parameters of a single call, as with
    // ADOCONSTRING above.
    EXPECT_EQ(UniqueIDGen::GetConst(E_UniqeIDField), "UNIQUEIDFIELD");
    EXPECT_EQ(UniqueIDGen::GetConst(E_AdoConString), "ADOCONSTRING");
    EXPECT_EQ(UniqueIDGen::GetConst(8), "");
}

} // namespace
} // namespace uniqueid
