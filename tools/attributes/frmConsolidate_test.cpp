// Consolidate Attributes through the host, the form answered as a user would, on basins and the
// gauges related to them; the values written are compared with SQLite's own GROUP BY.
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/host/CancelTracker.h"
#include "platform/host/Editor.h"
#include "tools/attributes/NetworkAttributeTestFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace tools::attributes
{
namespace
{

using namespace testing_support;

// Gives each test its own fresh workspace and layers, so fields added by one test are not seen by
// another.
class Consolidation : public NetworkAttributeTest
{
  protected:
    void SetUp() override
    {
        // The base fixture comes first, because Draw uses its folder and shows layers in its map.
        NetworkAttributeTest::SetUp();
        Draw((Folder() / "basins.gpkg").string());
    }
    /// Thirty basins and the gauges related to them in the workspace at path, shown as layers.
    void Draw(const std::string& path)
    {
        workspace = gdb::Workspace::Create(path);
        // The fixed seed makes std::mt19937 yield the same sequence on each run. The order of the
        // draws below is part of the data: moving one changes all the values after it.
        std::mt19937 random(3);
        std::vector<geo::Geometry> basins, gauges;
        TestField key{"BasinKey", gdb::FieldType::Integer, {}};
        // Basins get the keys 1000 to 1029.
        for (int b = 0; b < 30; ++b) {
            basins.push_back(At(b * 100.0, 0.0));
            key.values.emplace_back(std::int32_t(1000 + b));
        }
        WriteClass(*workspace, "", "Basin", basins, {key});
        TestField owner{"BasinKey", gdb::FieldType::Integer, {}};
        TestField flow{"Flow", gdb::FieldType::Double, {}};
        TestField weight{"Weight", gdb::FieldType::Double, {}};
        for (int g = 0; g < 120; ++g) {
            gauges.push_back(At(g * 10.0, 50.0));
            // Basins 1020 and up get none.
            owner.values.emplace_back(std::int32_t(1000 + random() % 20));
            // Flows run from 0 to 99.75 in steps of 0.25, which a double holds exactly, so the
            // sums carry no rounding of the inputs.
            flow.values.emplace_back(double(random() % 400) / 4.0);
            // Weights are the whole numbers 0 to 4; zero is included, so a weight total can be
            // zero.
            weight.values.emplace_back(double(random() % 5));
            // About one flow in eight becomes null while its weight stays, which shows whether a
            // statistic leaves such rows out.
            if (random() % 8 == 0)
                flow.values.back() = Variant::Null();
        }
        WriteClass(*workspace, "", "Gauge", gauges, {owner, flow, weight});
        // The source's alias is not its table's name: its fields come from the relationship.
        workspace->OpenFeatureClass("Gauge")->SetAliasName("Stream gauges");
        gdb::RelationshipClassDef def;
        def.name = "BasinGauges";
        def.originClassName = "Basin";
        def.destinationClassName = "Gauge";
        // A gauge belongs to the basin with the same key value: basin 1003 is related to the
        // gauges whose BasinKey is 1003.
        def.originPrimaryKey = "BasinKey";
        def.originForeignKey = "BasinKey";
        workspace->CreateRelationshipClass(def);
        ShowLayer("Basins", *workspace, "Basin");
        ShowLayer("Gauges", *workspace, "Gauge");
    }
    void Consolidate(const std::string& option, const std::string& target)
    {
        // The answers are queued before Run, which is what makes the form appear. Their order
        // matters: choosing the layer refills the sources and target fields, and choosing the
        // source refills the value fields, so an earlier choice in those lists would be lost.
        auto& script = ui().WhenFormShows("frmConsolidate");
        script.Choose("cboTargetLayer", "Basins")
            .Choose("cboSourceFC", "Stream gauges")
            .Choose("cboSourceField", "Flow")
            .Select(option);
        if (option == "optWeightedAverage")
            script.Choose("cboWeightedAvgField", "Weight");
        // Typed last, so that leaving the box for OK creates the field if the class does not have
        // it yet.
        script.Type("cboTargetField", target).Press("cmdOK");
        Run("clsConsolidate");
    }
#ifdef QV_PLOTVANE
    /// The average flow of each basin's gauges through the host executable, on a document a user
    /// made, against a plain average of the gauges as GDAL or SQLite reads them.
    void AverageInPlotvane(const std::string& name)
    {
        const std::string document =
            PlotvaneDocument(name + ".qmd", {{"Basins", "Basin"}, {"Gauges", "Gauge"}});
        const auto run = Plotvane({"--document", document, "--answer",
                                   "form frmConsolidate: choose cboTargetLayer=Basins; choose "
                                   "cboSourceFC=Stream gauges; choose cboSourceField=Flow; select "
                                   "optAverage; type cboTargetField=MeanFlow; press cmdOK",
                                   "run", "Quellith9.clsConsolidate"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The form, then the progress over the thirty basins, and no message.
        EXPECT_TRUE(run.out.starts_with("form frmConsolidate \"Consolidate Attributes\" (modal)\n"
                                        "progress: Consolidating values..\n"))
            << run.out;
        EXPECT_TRUE(run.out.ends_with("progress: Consolidating values 30.. Hit Esc to Cancel\n"));
        EXPECT_EQ(run.out.find("message box"), std::string::npos);
        std::map<double, std::pair<double, int>> byKey; // basin key -> (sum, count)
        const auto keys = Doubles("Gauge", "BasinKey");
        for (const auto& [oid, flow] : Doubles("Gauge", "Flow"))
            if (flow) {
                // Null flows enter neither the sum nor the count: flows of 10, null and 20 give 30
                // / 2 = 15, not 30 / 3 = 10.
                byKey[*keys.at(oid)].first += *flow;
                ++byKey[*keys.at(oid)].second;
            }
        const auto written = Doubles("Basin", "MeanFlow");
        ASSERT_EQ(written.size(), 30u);
        for (const auto& [oid, key] : Doubles("Basin", "BasinKey")) {
            // A basin without a single non-null flow has no entry here and is expected to hold 0.
            const auto found = byKey.find(*key);
            const double mean =
                found == byKey.end() ? 0.0 : found->second.first / found->second.second;
            // A null result is read as -1, which no mean of these non-negative flows can equal, so
            // a basin left unwritten fails the comparison.
            EXPECT_NEAR(written.at(oid).value_or(-1.0), mean, 1e-9) << oid;
        }
    }
#endif
    // Computes the expected values with a separate read-only SQLite connection, keyed by basin
    // rowid, so that none of the form's own arithmetic is involved.
    std::map<std::int64_t, std::optional<double>> GroupBy(const std::string& aggregate) const
    {
        std::map<std::int64_t, std::optional<double>> values;
        sqlite3* db = nullptr;
        sqlite3_open_v2(workspace->PathName().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        // The left join keeps basins without gauges in the result; their aggregate is null, or 0
        // for COUNT.
        const std::string sql = "SELECT b.rowid, " + aggregate +
                                " FROM Basin b LEFT JOIN Gauge g ON g.BasinKey = b.BasinKey "
                                "GROUP BY b.rowid";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            ADD_FAILURE() << sqlite3_errmsg(db);
        // After a failed prepare the statement is null, so the loop does not run and an empty map
        // is returned; finalizing a null statement does nothing.
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            values[sqlite3_column_int64(statement, 0)] =
                sqlite3_column_type(statement, 1) == SQLITE_NULL
                    ? std::nullopt
                    : std::optional<double>(sqlite3_column_double(statement, 1));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return values;
    }
};

TEST_F(Consolidation, EachStatisticEqualsSqlitesGroupBy)
{
    const auto basins = MapLayer("Basins");
    struct Case {
        const char* option;
        const char* aggregate;
    };
    // In the weighted case the weight of a null flow is left out of the divisor: flow 10 with
    // weight 2 and a null flow with weight 3 give 20 / 2 = 10, not 20 / 5 = 4. NULLIF turns a zero
    // weight total into null.
    const Case cases[] = {
        {"optSum", "SUM(g.Flow)"},
        {"optCount", "COUNT(g.Flow)"},
        {"optAverage", "AVG(g.Flow)"},
        {"optMax", "MAX(g.Flow)"},
        {"optWeightedAverage",
         "SUM(g.Flow * g.Weight) / NULLIF(SUM(CASE WHEN g.Flow IS NULL THEN 0 ELSE g.Weight END), "
         "0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Dropping the three letters "opt" turns optSum into TotalSum, so each case writes a new
        // field and cannot pass on values left by another.
        const std::string target = std::string("Total") + (c.option + 3);
        Consolidate(c.option, target);
        EXPECT_TRUE(Messages().empty());
        const auto expected = GroupBy(c.aggregate);
        const auto written = Doubles("Basin", target);
        ASSERT_EQ(written.size(), 30u);
        for (const auto& [oid, value] : expected) {
            ASSERT_TRUE(written.at(oid)) << oid;
            // Where SQL yields null, for basins with no gauges or no usable values, the form is
            // expected to have written 0.
            EXPECT_NEAR(*written.at(oid), value.value_or(0.0), 1e-9) << oid;
        }
    }
    // A run must also leave no selection behind and end the edit session it used.
    EXPECT_TRUE(basins->Selection().empty());
    EXPECT_EQ(Editor()->GetEditState(), platform::host::EditState::NotEditing);
}

TEST_F(Consolidation, EscKeepsNothingOfTheRunAndSaysOnlyWhy)
{
    // The first run completes and fills the field with sums, so a maximum left behind by the
    // cancelled second run would show up as a difference.
    Consolidate("optSum", "Total");
    const auto before = Doubles("Basin", "Total");
    // Scheduled before the second run starts, since Run returns only after the form has been
    // answered and the command has ended.
    app().GetCancelTracker().ScheduleEscape(4);
    Consolidate("optMax", "Total");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Operation cancelled by the user!"});
    EXPECT_EQ(Doubles("Basin", "Total"), before);
}

#ifdef QV_PLOTVANE
TEST_F(Consolidation, AverageInPlotvane) { AverageInPlotvane("basins"); }

// The basins, the gauges and their relationship class in a PostgreSQL schema.
TEST_F(Consolidation, AverageInPlotvaneOnAPostgisSchema)
{
    platform::gdb::testing_support::TestWorkspaces stores;
    const std::string path = stores.Path(platform::gdb::WorkspaceKind::MultiUserDatabase, "basins");
    // An empty path means there is no database server to test against, so the test is skipped and
    // not failed.
    if (path.empty())
        GTEST_SKIP() << "no PostgreSQL server for the tests (QV_TEST_PG)";
    // Removes the layers SetUp drew from the GeoPackage, so that the names Basins and Gauges refer
    // only to those of the schema.
    app().Document()->FocusMap()->ClearLayers();
    // Also replaces the fixture's workspace with the one in the schema.
    Draw(path);
    AverageInPlotvane("basins");
}
#endif

} // namespace
} // namespace tools::attributes
