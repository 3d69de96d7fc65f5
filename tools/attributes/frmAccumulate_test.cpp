// Accumulate Attributes through the host, the form answered as a user would: by next-down links
// against SQLite's own recursive walk over NerinID and NextDownID, and through the network on
// braided drainage against a plain upstream trace from every feature.
#include "platform/host/CancelTracker.h"
#include "platform/host/Editor.h"
#include "platform/network/TraceFlowSolver.h"
#include "tools/attributes/NetworkAttributeTestFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tools::attributes
{
namespace
{

using namespace testing_support;

// Fixture for the three tests. Accumulate drives the form the way a user does, while Query works
// out expected values over a separate SQLite connection, so the results checked and the results
// expected do not come from the same code.
class Accumulation : public NetworkAttributeTest
{
  protected:
    /// A tree of reaches: NerinID i + 1 (Null for one), NextDownID the NerinID of a reach
    /// made before it (-1 for the outlets), and "Area", Null for some.
    void WriteReaches(int count)
    {
        workspace = gdb::Workspace::Create((Folder() / "reaches.gpkg").string());
        // The fixed seed gives the same reaches on each run. std::mt19937 yields the same sequence
        // on every platform, and the plain remainder is used instead of a library distribution,
        // whose results may differ between implementations.
        std::mt19937 random(17);
        std::vector<geo::Geometry> lines;
        TestField nerin{"NerinID", gdb::FieldType::Integer, {}};
        TestField next{"NextDownID", gdb::FieldType::Integer, {}};
        TestField area{"Area", gdb::FieldType::Double, {}};
        for (int i = 0; i < count; ++i) {
            lines.push_back(Line({{double(i), 0.0}, {double(i), 1.0}}));
            // For i of 3 or more the link lies in 1 to i, the NerinIDs of the reaches with indexes
            // 0 to i - 1. With i = 5 the remainder is 0 to 4, so NextDownID is 1 to 5 while the
            // reach itself is 6. A link therefore never points to itself or forward, which rules
            // out cycles and lets the recursive query in the first test end.
            const std::int32_t down = i < 3 ? -1 : std::int32_t(1 + random() % std::uint32_t(i));
            const bool noArea = random() % 9 == 0;
            // Eighths from 0 to 124.875 are exact in a double, so sums of them carry no rounding
            // error that could hide a wrong set of reaches. The value is drawn even when it will
            // be replaced by Null, which keeps the random sequence independent of that choice.
            const double value = double(random() % 1000) / 8.0;
            nerin.values.emplace_back(std::int32_t(i + 1));
            next.values.emplace_back(down);
            area.values.emplace_back(value);
            // The reach with NerinID 8 loses it, but later reaches may still have drawn 8 as their
            // NextDownID. Such links lead nowhere, and this reach can have nothing upstream.
            if (i == 7)
                nerin.values.back() = Variant::Null();
            if (noArea)
                area.values.back() = Variant::Null();
        }
        std::vector<TestField> fields;
        for (TestField* field : {&nerin, &next, &area})
            fields.push_back(std::move(*field));
        // One empty column per statistic, named "Acc" plus the SQL aggregate, so the first test
        // can build the target name from its case.
        for (const char* name : {"AccSUM", "AccCOUNT", "AccMAX", "AccMIN", "AccAVG"}) {
            TestField target;
            target.name = name;
            target.type = gdb::FieldType::Double;
            fields.push_back(std::move(target));
        }
        WriteClass(*workspace, "", "Reach", lines, fields);
        ShowLayer("Reaches", *workspace, "Reach");
    }
    /// Runs the command with the form answered; option is the statistic's option button.
    void Accumulate(bool byNetwork, const std::string& layer, const std::string& source,
                    const std::string& option, const std::string& target, bool allFeatures = false)
    {
        // The answers have to be registered before Run, because the form appears while the command
        // is running. cboSourceFC gets no answer here, so the source layer is whatever the form
        // itself has put there.
        auto& script = ui().WhenFormShows("frmAccumulate");
        if (byNetwork)
            script.Select("optNetworkFC").Choose("cboNetworkFC", layer);
        else
            script.Select("optNextDownID")
                .Choose("cboNextDownFC", layer)
                .Choose("cboNextDownField", "NextDownID");
        if (allFeatures)
            script.Check("chkSelectedFeatures", 0);
        // The target layer is the trace layer, so each result lands on the traced feature itself.
        // The target field is typed rather than chosen, which also allows a name the class does
        // not have yet.
        script.Choose("cboSourceField", source)
            .Select(option)
            .Choose("cboTargetFC", layer)
            .Type("cboTargetField", target)
            .Press("cmdOK");
        Run("clsAccumulate");
    }
    /// One value per object id, by a query of SQLite's own.
    std::map<std::int64_t, std::optional<double>> Query(const std::string& sql) const
    {
        // An empty optional stands for an SQL Null, keeping it apart from a real 0. A query that
        // fails to prepare records a test failure, leaves the statement null, skips the loop and
        // returns an empty map.
        std::map<std::int64_t, std::optional<double>> values;
        sqlite3* db = nullptr;
        sqlite3_open_v2(workspace->PathName().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            ADD_FAILURE() << sqlite3_errmsg(db);
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            values[sqlite3_column_int64(statement, 0)] =
                sqlite3_column_type(statement, 1) == SQLITE_NULL
                    ? std::nullopt
                    : std::optional<double>(sqlite3_column_double(statement, 1));
        // The statement goes before the connection, since sqlite3_close refuses to close while a
        // statement is open. Finalizing a null statement does nothing.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return values;
    }
};

TEST_F(Accumulation, ByNextDownLinksEachStatisticEqualsSqlitesRecursiveWalk)
{
    WriteReaches(300);
    const auto layer = MapLayer("Reaches");
    // Two reaches are selected although the runs ask for all features. The selection must neither
    // narrow the result nor be changed by the run.
    layer->SetSelection({5, 6});
    struct Case {
        const char* option;
        const char* aggregate;
    };
    const Case cases[] = {{"optSum", "SUM"},
                          {"optCount", "COUNT"},
                          {"optMax", "MAX"},
                          {"optMin", "MIN"},
                          {"optAverage", "AVG"}};
    // The query can use UNION ALL because each reach has a single NextDownID and so is reached
    // from a root in one way only. A Null NerinID equals nothing in the join, so that reach keeps
    // just its own row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string target = std::string("Acc") + c.aggregate;
        Accumulate(false, "Reaches", "Area", c.option, target, true);
        EXPECT_EQ(Messages(), std::vector<std::string>{"No current network found, tracing on "
                                                       "the network will not be available!"});
        // Each reach with everything whose NextDownID leads to it.
        const auto expected =
            Query("WITH RECURSIVE up(root, id) AS (SELECT rowid, rowid FROM Reach UNION ALL "
                  "SELECT up.root, r.rowid FROM up JOIN Reach p ON p.rowid = up.id "
                  "JOIN Reach r ON r.NextDownID = p.NerinID) "
                  "SELECT root, " +
                  std::string(c.aggregate) +
                  "(a.Area) FROM up JOIN Reach a ON a.rowid = up.id GROUP BY root");
        const auto written = Doubles("Reach", target);
        ASSERT_EQ(written.size(), expected.size());
        // SQLite's SUM, MAX, MIN and AVG give Null when every gathered Area is Null. The form is
        // expected to write 0 there, never Null, hence value_or on the expected side only.
        for (const auto& [oid, value] : expected) {
            ASSERT_TRUE(written.at(oid)) << oid;
            EXPECT_NEAR(*written.at(oid), value.value_or(0.0), 1e-9) << oid;
        }
        EXPECT_EQ(layer->Selection(), (std::vector<std::int64_t>{5, 6}));
    }
    // The reach without NerinID gathers only itself.
    EXPECT_NEAR(*Doubles("Reach", "AccCOUNT").at(8), Doubles("Reach", "Area").at(8) ? 1.0 : 0.0,
                0.0);
}

TEST_F(Accumulation, ThroughTheNetworkEachFeatureCountsOnceBelowBraids)
{
    Build(DrawDrainage(21, 7, 6, true));
    // Every node's upstream junctions, and every stream's upstream streams, by a plain trace.
    const auto& logical = network->Logical();
    const std::int32_t nodeClass = network->ClassByName("Node")->classId;
    const std::int32_t streamClass = network->ClassByName("Stream")->classId;
    // Returns the object ids of one class found upstream of a node, or none if no junction lies
    // there. The std::set keeps an object once even when several of its elements are found, and
    // the class filter drops elements owned by other classes.
    auto upstream = [&](const Node& at, net::FlowElements kind, std::int32_t classId) {
        std::set<std::int64_t> owners;
        const auto junction = network->NearestJunction({at.first, at.second}, 1e-6);
        if (!junction)
            return owners;
        net::TraceFlowSolver solver(logical);
        const auto owner = logical.Owner(net::ElementType::Junction, junction->eid);
        solver.PutJunctionOrigins({{owner.classId, owner.objectId, owner.subId}});
        const auto found = solver.FindFlowElements(net::FlowMethod::Upstream, kind);
        const auto type = kind == net::FlowElements::Junctions ? net::ElementType::Junction
                                                               : net::ElementType::Edge;
        for (net::Eid e : kind == net::FlowElements::Junctions ? found.junctions : found.edges)
            if (logical.Owner(type, e).classId == classId)
                owners.insert(logical.Owner(type, e).objectId);
        return owners;
    };
    struct Case {
        const char* layer;
        const char* source;
        const char* option;
    };
    for (const Case& c : {Case{"Nodes", "NerinID", "optSum"}, Case{"Nodes", "NerinID", "optMedian"},
                          Case{"Streams", "Len", "optSum"}, Case{"Streams", "Len", "optMode"}}) {
        SCOPED_TRACE(::testing::Message() << c.layer << " " << c.option);
        const bool nodes = std::string(c.layer) == "Nodes";
        const std::string target = std::string("Acc") + c.option;
        Accumulate(true, c.layer, c.source, c.option, target);
        EXPECT_TRUE(Messages().empty());
        const auto values = Doubles(nodes ? "Node" : "Stream", c.source);
        const auto written = Doubles(nodes ? "Node" : "Stream", target);
        for (const auto& [oid, result] : written) {
            // Object ids start at 1 in drawing order, so id 1 is index 0. A stream is traced from
            // its upper node; if nothing lies above it, the set stays empty and the expected value
            // is 0.
            const Node at =
                nodes ? d.nodes[std::size_t(oid - 1)] : d.streams[std::size_t(oid - 1)].up;
            // A vector, not a std::set, because two features with equal values must both count.
            // Sorting it serves the median and the runs of the mode.
            std::vector<double> set;
            for (std::int64_t other :
                 upstream(at, nodes ? net::FlowElements::Junctions : net::FlowElements::Edges,
                          nodes ? nodeClass : streamClass))
                if (const auto v = values.at(other))
                    set.push_back(*v);
            std::sort(set.begin(), set.end());
            double expected = 0.0;
            if (std::string(c.option) == "optSum") {
                for (double v : set)
                    expected += v;
            } else if (std::string(c.option) == "optMedian" && !set.empty()) {
                // With four values m is 2 and the median is the mean of indexes 1 and 2; with five
                // it is index 2 alone.
                const std::size_t m = set.size() / 2;
                expected = set.size() % 2 ? set[m] : (set[m - 1] + set[m]) / 2.0;
            } else if (!set.empty()) {
                // The first longest run of equal values; the largest value when none repeats.
                std::size_t best = 0, bestRun = 0;
                // For 2, 3, 3, 5, 5 the run reaches 2 at index 2, so best is 2 and the value 3.
                // The pair of fives also reaches 2 but does not exceed it, so the smaller value
                // wins a tie.
                for (std::size_t i = 0, run = 1; i < set.size(); ++i, ++run) {
                    if (i > 0 && set[i] != set[i - 1])
                        run = 1;
                    if (run > bestRun) {
                        bestRun = run;
                        best = i;
                    }
                }
                expected = bestRun > 1 ? set[best] : set.back();
            }
            // Stops the test on a Null before the next line dereferences it.
            ASSERT_TRUE(result) << oid;
            EXPECT_NEAR(*result, expected, 1e-9) << oid;
        }
    }
}

TEST_F(Accumulation, EscAndAMissingNerinIdWriteNothingAndSayWhy)
{
    WriteReaches(40);
    struct Case {
        const char* name;
        std::function<void()> before;
        std::string message;
    };
    // Both cases share one class and the second deletes its NerinID column, so Esc has to come
    // first, while the links can still be followed.
    const Case cases[] = {
        {"Esc", [&] { app().GetCancelTracker().ScheduleEscape(5); },
         "-2147201504, Operation cancelled by the user!"},
        {"no NerinID", [&] { workspace->OpenFeatureClass("Reach")->DeleteField("NerinID"); },
         "-2147201501, NerinID field not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        Accumulate(false, "Reaches", "Area", "optSum", "Total");
        EXPECT_EQ(Messages(), (std::vector<std::string>{"No current network found, tracing on the "
                                                        "network will not be available!",
                                                        c.message}));
        // The field added when the box was left goes with the failed run, or holds nothing.
        if (HasColumn("Reach", "Total")) {
            for (const auto& [oid, value] : Doubles("Reach", "Total"))
                EXPECT_EQ(value.value_or(0.0), 0.0) << oid;
        }
        // A failed run must not leave an edit session open behind it.
        EXPECT_EQ(Editor()->GetEditState(), platform::host::EditState::NotEditing);
    }
}

} // namespace
} // namespace tools::attributes
