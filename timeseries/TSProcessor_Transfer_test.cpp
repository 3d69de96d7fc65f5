// The identifier and value transfers as another program runs them through the public engine:
// areas, pieces and series in a GeoPackage, results compared with GEOS area ratios and with a
// plain SQL join of pieces and series.
#include "platform/com/ComponentRegistry.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "timeseries/ChronelTestData.h"
#include "timeseries/TSProcessor.h"

#include <cmath>
#include <map>
#include <optional>

namespace timeseries
{
namespace
{

using namespace testing_support;

/// The transfers in a GeoPackage and on PostGIS (when the tests have a server).
class TransferTest : public ChronelTest, public ::testing::WithParamInterface<gdb::WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        ChronelTest::SetUp();
        // An empty path means that this kind of store is not available. The skip returns from
        // SetUp before any member is filled, and the test body does not run.
        const std::string where = workspaces.Path(GetParam(), "basin");
        if (where.empty())
            GTEST_SKIP() << "no PostgreSQL server for the tests";
        data.emplace(where, 0);
        path = data->path;
        workspace = data->workspace;
        expected = data->expected;
    }

    // Runs one transfer with a fresh engine, so nothing an engine keeps passes from one run to the
    // next. Mode "0" transfers identifiers, "1" values and "2" both. An empty intensive text
    // counts as intensive, since only "0" selects extensive, and the empty append text likewise
    // means appending.
    std::int32_t Run(const std::string& mode, const std::string& intensive = "",
                     std::string target = "TSOUT", std::string type = "3",
                     std::string source = "TIMESERIES")
    {
        TSProcessor engine;
        // Named variables are needed because the engine takes these texts by non-const reference.
        std::string from = "FromAreas", to = "ToAreas", pieces = "Pieces", fromKey = "NERINID",
                    toKey = "NERINID";
        return engine.DoTSIDValueTransfer(path, from, to, pieces, source, target, fromKey, toKey,
                                          type, mode, "", "", intensive);
    }

    std::unique_ptr<platform::db::Connection> Store() const
    {
        // A connection of its own, so the tests read what a run has committed and not what the
        // engine's connection sees.
        return platform::db::Connection::Open(path);
    }

    /// The rows the plain SQL join gives, for every To area and step (Null where no piece has
    /// a value), keyed by (To key, step).
    std::map<std::pair<std::int32_t, std::string>, std::optional<double>>
    Oracle(const std::string& weightedSum, const std::string& divisor)
    {
        auto store = Store();
        std::map<std::pair<std::int32_t, std::string>, std::optional<double>> rows;
        // All nine pairs of area and step start without a value, so a pair the join does not
        // return is still expected as a row holding Null.
        for (const std::int32_t to : {10, 20, 30})
            for (const char* step : {"2020-01-01", "2020-01-02", "2020-01-03"})
                rows[{to, step}] = std::nullopt;
        // The divisor stands outside the sum, which makes a weighted mean: values 10 and 20 with
        // shares 0.25 and 0.75 give 17.5. Rows without a value are left out of both sums, so their
        // pieces do not pull the mean down.
        for (const auto& row :
             QueryRows(*store, "SELECT p.\"KEYTO\", s.\"TSDATETIME\", SUM(" + weightedSum + ")" +
                                   divisor +
                                   " FROM \"Pieces\" p JOIN \"TIMESERIES\" s ON "
                                   "s.\"FEATUREID\" = p.\"KEYFROM\" WHERE s.\"TSTYPEID\" = 3 "
                                   "AND s.\"TSVALUE\" IS NOT NULL "
                                   "GROUP BY p.\"KEYTO\", s.\"TSDATETIME\""))
            rows[{row[0].ToLong(), row[1].ToString()}] = row[2].ToDouble();
        return rows;
    }

    std::map<std::pair<std::int32_t, std::string>, std::optional<double>>
    Written(const std::string& table = "TSOUT")
    {
        auto store = Store();
        std::map<std::pair<std::int32_t, std::string>, std::optional<double>> rows;
        for (const auto& row :
             QueryRows(*store, "SELECT \"FEATUREID\", \"TSDATETIME\", \"TSVALUE\", "
                               "\"TSTYPEID\" FROM \"" +
                                   table + "\"")) {
            EXPECT_EQ(row[3].ToLong(), 3);
            const auto key = std::make_pair(row[0].ToLong(), row[1].ToString());
            // Checked before the assignment, because the map would silently replace the first row
            // of a pair with the second.
            EXPECT_FALSE(rows.count(key)) << "two rows for " << key.first << " " << key.second;
            rows[key] = row[2].IsNull() ? std::nullopt : std::optional<double>(row[2].ToDouble());
        }
        return rows;
    }

    // Equal sizes together with every oracle key being found mean that both maps have the same
    // keys. The tolerance is relative for large values and absolute below 1: a value of 500 may
    // differ by 5e-7, a value of 0.2 by 1e-9.
    static void
    ExpectSame(const std::map<std::pair<std::int32_t, std::string>, std::optional<double>>& actual,
               const std::map<std::pair<std::int32_t, std::string>, std::optional<double>>& oracle)
    {
        ASSERT_EQ(actual.size(), oracle.size());
        for (const auto& [key, value] : oracle) {
            SCOPED_TRACE(std::to_string(key.first) + " " + key.second);
            ASSERT_TRUE(actual.count(key));
            // Both sides must agree on having a value before either is dereferenced.
            ASSERT_EQ(actual.at(key).has_value(), value.has_value());
            if (value) {
                EXPECT_NEAR(*actual.at(key), *value, 1e-9 * std::max(1.0, std::abs(*value)));
            }
        }
    }

    // Declared first and so destroyed last, after the store and the workspace handle that depend
    // on the place it provides.
    gdb::testing_support::TestWorkspaces workspaces;
    std::optional<TransferStore> data;
    std::string path;
    std::shared_ptr<gdb::Workspace> workspace;
    std::vector<ExpectedPiece> expected;
};

TEST_P(TransferTest, IdentifierTransferGivesKeysAndGeosAreaShares)
{
    // The identifier transfer returns the number of pieces it went through. The store holds one
    // more than the expected ones, the stray piece.
    EXPECT_EQ(Run("0"), static_cast<std::int32_t>(expected.size() + 1));
    EXPECT_TRUE(Messages().empty());
    auto store = Store();
    // Reading in object id order puts row i beside expected[i] and the stray piece last. The name
    // of the id field is asked of the table, not assumed.
    const std::string oid = "\"" + workspace->OpenTable("Pieces")->OIDFieldName() + "\"";
    const auto rows = QueryRows(*store, "SELECT \"KEYFROM\", \"KEYTO\", \"PCTFROM\", \"PCTTO\" "
                                        "FROM \"Pieces\" ORDER BY " +
                                            oid);
    ASSERT_EQ(rows.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i][0].ToLong(), expected[i].keyFrom);
        EXPECT_EQ(rows[i][1].ToLong(), expected[i].keyTo);
        EXPECT_NEAR(rows[i][2].ToDouble(), expected[i].pctFrom, 1e-9 * expected[i].pctFrom);
        EXPECT_NEAR(rows[i][3].ToDouble(), expected[i].pctTo, 1e-9 * expected[i].pctTo);
    }
    // No area holds the stray piece: its old keys do not survive.
    for (int field = 0; field < 4; ++field)
        EXPECT_TRUE(rows.back()[field].IsNull()) << field;
}

TEST_P(TransferTest, ValueTransferEqualsThePlainJoinOfPiecesAndSeries)
{
    // Mode "2" writes the keys and shares into the pieces before it transfers values. The oracle
    // reads those same fields, so it can only be asked after this run.
    ASSERT_EQ(Run("2"), 0);
    ExpectSame(Written(), Oracle("s.\"TSVALUE\" * p.\"PCTTO\"", " / SUM(p.\"PCTTO\")"));
    // Extensive quantities carry the amounts of the pieces, appended after the first run's.
    ASSERT_EQ(Run("1", "0", "TSEXT"), 0);
    // Here each piece passes on its share of the From area's amount, with no divisor: an amount of
    // 100 and a PCTFROM of 0.25 add 25. A separate target is needed because runs append, and a
    // second set of rows in TSOUT would give two rows for one pair.
    ExpectSame(Written("TSEXT"), Oracle("s.\"TSVALUE\" * p.\"PCTFROM\"", ""));
    EXPECT_TRUE(Messages().empty()) << Messages().front();
}

TEST_P(TransferTest, RefusedInputsWriteNothing)
{
    // The pieces get their keys first, so that each refusal below comes from the input of its case
    // and not from empty pieces.
    ASSERT_EQ(Run("0"), static_cast<std::int32_t>(expected.size() + 1));
    struct Case {
        std::string target, type, source, message;
    };
    const std::vector<Case> cases = {
        {"TSOUT", "3 OR 1=1", "TIMESERIES", "3, TypeIDValue: \"3 OR 1=1\" is not a whole number"},
        {"TSOUT", "4", "TIMESERIES",
         "The series type 4 of TIMESERIES has no time steps; nothing was written."},
        {"TIMESERIES", "3", "TIMESERIES",
         "TSTargetTABLE: TIMESERIES is the source table; the series would be overwritten."},
        {"TSOUT", "3", "x\"; DROP TABLE TIMESERIES; --",
         "TSTABLE: x\"; DROP TABLE TIMESERIES; -- is not found in " + path},
        {"x\"; DROP TABLE TIMESERIES; --", "3", "TIMESERIES",
         "TSTargetTABLE: x\"; DROP TABLE TIMESERIES; -- is not found in " + path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Clears the messages of the case before, so the comparison sees only this one's.
        driver->ClearRecord();
        EXPECT_EQ(Run("1", "", c.target, c.type, c.source), -1);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        auto store = Store();
        // Six is the full source series: fewer rows would mean that something was deleted, more
        // that the run wrote into its own source.
        EXPECT_EQ(QueryRows(*store, "SELECT COUNT(*) FROM \"TIMESERIES\"")[0][0].ToLong(), 6);
        EXPECT_FALSE(workspace->Exists("TSOUT"));
    }
}

TEST_P(TransferTest, EscapeLeavesTheTargetAsItWas)
{
    ASSERT_EQ(Run("2"), 0);
    const auto before = Written();
    platform::com::ComponentRegistry registry;
    platform::host::ComponentCategories categories;
    auto app = platform::host::Application::Create(registry, categories);
    // The engine asks an application for its cancel tracker and falls back on a private one.
    // Without a running application the scheduled Esc would not reach it.
    app->Start();
    // The value transfer resets the tracker just before it starts writing, so the scheduled Esc
    // has to outlast that reset.
    app->GetCancelTracker().ScheduleEscape(2);
    EXPECT_EQ(Run("1"), -1);
    EXPECT_EQ(Written(), before);
    // A target the run would have made is not left behind either.
    app->GetCancelTracker().ScheduleEscape(2);
    EXPECT_EQ(Run("1", "", "TSNEW"), -1);
    // The table is created before the transaction begins, so the rollback alone would not remove
    // it; the run has to drop it itself.
    EXPECT_FALSE(workspace->Exists("TSNEW"));
    // The identifier transfer stops at the piece Esc was pressed on, and keeps nothing of its
    // run; the values of a combined run are then not transferred.
    app->GetCancelTracker().ScheduleEscape(2);
    EXPECT_EQ(Run("2"), -1);
    EXPECT_EQ(Written(), before);
    app->Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Stores, TransferTest, StoreKinds(), StoreKindName);

} // namespace
} // namespace timeseries

namespace timeseries
{
namespace
{

using namespace testing_support;

TEST_F(ChronelTest, ASliverTheInwardBufferEmptiesIsFoundByAPointOnIt)
{
    // A thin slanted piece: a tenth of its envelope's side inward leaves nothing of it.
    std::string path = (Folder() / "sliver.gpkg").string();
    auto workspace = gdb::Workspace::Create(path);
    // The squares measure 10000 and 40000, the divisors of the two shares checked at the end.
    AreaClass(*workspace, "FromAreas", "NERINID", {{Rectangle(0, 0, 100, 100), 7}});
    AreaClass(*workspace, "ToAreas", "NERINID", {{Rectangle(0, 0, 200, 200), 70}});
    auto pieces = AreaClass(*workspace, "Pieces", "PIECE", {});
    // The envelope is 80 by 80, so a tenth of its side is 8, while the piece is at most 1 high.
    // Its area is 80 * 1 / 2 = 40, which gives shares of 0.004 and 0.001.
    auto sliver = geometry::Geometry::MakePolygon(
        std::vector<geometry::Path>{{{10, 10}, {90, 89}, {90, 90}, {10, 10}}});
    sliver.SetSpatialReference(Utm());
    auto feature = pieces->CreateFeature();
    feature->SetShape(sliver);
    feature->Store();
    TSProcessor engine;
    // The table names stay empty because mode "0" never reaches the value transfer.
    std::string from = "FromAreas", to = "ToAreas", piece = "Pieces", source, target,
                key = "NERINID", type = "3";
    EXPECT_EQ(
        engine.DoTSIDValueTransfer(path, from, to, piece, source, target, key, key, type, "0"), 1);
    const auto row =
        QueryRows(*platform::db::Connection::Open(path),
                  "SELECT \"KEYFROM\", \"KEYTO\", \"PCTFROM\", \"PCTTO\" FROM \"Pieces\"")[0];
    EXPECT_EQ(row[0].ToLong(), 7);
    EXPECT_EQ(row[1].ToLong(), 70);
    EXPECT_NEAR(row[2].ToDouble(), sliver.Area() / 10000, 1e-12);
    EXPECT_NEAR(row[3].ToDouble(), sliver.Area() / 40000, 1e-12);
}

} // namespace
} // namespace timeseries
