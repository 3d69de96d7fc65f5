#include "tools/attributes/AttributeTestFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace tools::attributes
{
namespace
{

using testing_support::AttributeCommandTest;
using testing_support::Cell;
using testing_support::LineSpec;

class NextDownstreamLine : public AttributeCommandTest
{
  protected:
    void SetUp() override
    {
        AttributeCommandTest::SetUp();
        gpkg = Folder() / "hydro.gpkg";
    }

    void Find(const std::string& layer = "Lines")
    {
        ChooseLayers({{0, layer}});
        Run("NextDownStreamIDSameFC");
    }

    // The answer of SQLite itself: of the other lines that start where the line ends, the
    // NerinID of the one with the lowest object id; -1 when there is none.
    std::map<std::int64_t, Cell> SelfJoin(const std::string& table = "Lines")
    {
        std::map<std::int64_t, Cell> next;
        const std::string t = "\"" + table + "\"";
        Query(gpkg,
              "SELECT a.OBJECTID, CASE WHEN EXISTS (SELECT 1 FROM " + t +
                  " b WHERE b.FROM_NODE = a.TO_NODE AND b.OBJECTID <> a.OBJECTID) THEN (SELECT "
                  "b.NerinID FROM " +
                  t +
                  " b WHERE b.FROM_NODE = a.TO_NODE AND b.OBJECTID <> a.OBJECTID ORDER BY "
                  "b.OBJECTID LIMIT 1) ELSE -1 END FROM " +
                  t + " a",
              [&](sqlite3_stmt* row) {
                  next[sqlite3_column_int64(row, 0)] = sqlite3_column_type(row, 1) == SQLITE_NULL
                                                           ? Cell{}
                                                           : Cell{sqlite3_column_int64(row, 1)};
              });
        return next;
    }

    static LineSpec Line(double x, std::optional<std::int64_t> from, std::optional<std::int64_t> to,
                         std::optional<std::int64_t> id, std::optional<std::int64_t> next = 99)
    {
        return {{{{x, 0}, {x + 10, 0}}},
                {{"FROM_NODE", from}, {"TO_NODE", to}, {"NerinID", id}, {"NextDownID", next}}};
    }

    static constexpr const char* kDone =
        "Finding next downstream operation successfully completed!";
    std::filesystem::path gpkg;
};

TEST_F(NextDownstreamLine, EqualsTheSelfJoinOnRandomLines)
{
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        // Few nodes for many lines: splits, junctions, lines from and to one node, outlets,
        // and now and then a line whose NerinID is Null.
        std::uniform_int_distribution<std::int64_t> node(1, 25), id(1000, 9999);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<LineSpec> lines;
        for (int i = 0; i < 100; ++i)
            lines.push_back(Line(i * 10.0, node(random), node(random),
                                 unit(random) < 0.1 ? std::nullopt : std::optional(id(random))));
        const std::string name = "Lines" + std::to_string(seed);
        AddLines(Geopackage(), name, {"FROM_NODE", "TO_NODE", "NerinID", "NextDownID"}, lines);
        Find(name);
        ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
        const auto expected = SelfJoin(name);
        ASSERT_EQ(expected.size(), lines.size());
        EXPECT_EQ(Column(gpkg, name, "NextDownID"), expected);
    }
}

TEST_F(NextDownstreamLine, ALineIsNeverItsOwnNextLineAndTheLowestObjectIdWins)
{
    AddLines(Geopackage(), "Lines", {"FROM_NODE", "TO_NODE", "NerinID", "NextDownID"},
             {Line(0, 1, 2, 101),  // a split below it: lines 3 and 2 start at node 2
              Line(10, 2, 3, 102), // the lower of the two
              Line(20, 2, 4, 103), //
              Line(30, 5, 5, 104), // closed, and no other line starts at its node
              Line(40, 6, 6, 105), // closed, with line 6 starting at its node
              Line(50, 6, 7, 106), //
              Line(60, 8, 9, std::nullopt), Line(70, 10, 8, 108)});
    Find();
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    EXPECT_EQ(Column(gpkg, "Lines", "NextDownID"),
              (std::map<std::int64_t, Cell>{
                  {1, 102}, {2, -1}, {3, -1}, {4, -1}, {5, 106}, {6, -1}, {7, -1}, {8, Cell{}}}));
}

TEST_F(NextDownstreamLine, ANullNodeStopsTheRunNamingTheLineAndSavesNothing)
{
    AddLines(Geopackage(), "Lines", {"FROM_NODE", "TO_NODE", "NerinID", "NextDownID"},
             {Line(0, 1, 2, 101), Line(10, 2, 3, 102), Line(20, 3, std::nullopt, 103)});
    Find();
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "FindNextDownstreamIDSameFCWk:20002:Null value "
                              "found,Operation cancelled! Layer Lines, object id 3.",
                              "Error occurred while Finding next downstream operation!"}));
    EXPECT_EQ(Column(gpkg, "Lines", "NextDownID"),
              (std::map<std::int64_t, Cell>{{1, 99}, {2, 99}, {3, 99}}));
}

TEST_F(NextDownstreamLine, NodeFieldsTheRequestAddsAreNumberedFirstAndEscKeepsNone)
{
    // Three lines one after the other, digitised downstream.
    const auto chain = [] {
        std::vector<LineSpec> lines;
        for (const auto& [a, b] :
             std::vector<std::pair<double, double>>{{0, 10}, {10, 20}, {20, 30}})
            lines.push_back({{{{a, 0}, {b, 0}}}, {{"NerinID", std::int64_t(a) + 500}}});
        return lines;
    };
    AddLines(Geopackage(), "Lines", {"NerinID"}, chain());
    std::vector<std::string> progress;
    app().GetStatusBar().Progressor().OnMessage = [&](const std::string& text) {
        progress.push_back(text);
    };
    Find();
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    EXPECT_EQ(Column(gpkg, "Lines", "FROM_NODE"),
              (std::map<std::int64_t, Cell>{{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(Column(gpkg, "Lines", "TO_NODE"),
              (std::map<std::int64_t, Cell>{{1, 2}, {2, 3}, {3, 4}}));
    EXPECT_EQ(Column(gpkg, "Lines", "NextDownID"),
              (std::map<std::int64_t, Cell>{{1, 510}, {2, 520}, {3, -1}}));
    // The node step runs without Esc; the worker's counter says k after the k-th line.
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Generating FromNode and ToNode 2"),
              progress.end());
    EXPECT_EQ(progress.back(), "Finding downstream 3.. Hit Esc to Cancel");

    // Esc in the worker: the run is cancelled, and the class stays as it was, without the
    // fields the request added or the numbers the node step wrote.
    AddLines(Geopackage(), "Fresh", {"NerinID"}, chain());
    const auto before = ColumnNames(gpkg, "Fresh");
    app().GetCancelTracker().ScheduleEscape(2);
    Find("Fresh");
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(ColumnNames(gpkg, "Fresh"), before);
    EXPECT_EQ(std::count(before.begin(), before.end(), "TO_NODE"), 0);
}

TEST_F(NextDownstreamLine, AClassWithoutNerinIdIsRefusedByTheRequest)
{
    AddLines(Geopackage(), "Lines", {"FROM_NODE", "TO_NODE"},
             {{{{{0, 0}, {10, 0}}}, {{"FROM_NODE", 1}, {"TO_NODE", 2}}}});
    Find();
    // The framework says so in its dialog, then the driver its failed request.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Required/MustExist Field: NerinID is not found - Lines.",
                                        "GetQvLayersByCollection:20004:Required/MustExist Field: "
                                        "NerinID is not found - Lines. Problem with input themes.  "
                                        "Operation cancelled!"}));
    EXPECT_EQ(ui().MessageBoxes().back().title, "Find Next Downstream Line");
    EXPECT_EQ(Column(gpkg, "Lines", "FROM_NODE"), (std::map<std::int64_t, Cell>{{1, 1}}));
}

} // namespace
} // namespace tools::attributes
