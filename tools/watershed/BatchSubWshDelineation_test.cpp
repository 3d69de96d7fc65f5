// Batch Subwatershed Delineation through the host: the subwatersheds against a plain walk down
// the flow directions from every cell to the first pour point, checked with GEOS.
#include "platform/gdb/TestWorkspaces.h"
#include "platform/ui/MsgBox.h"
#include "tools/watershed/FailingStore.h"
#include "tools/watershed/WatershedTestFixture.h"

#include <gtest/gtest.h>
#include <tuple>

namespace tools::watershed
{
namespace
{

using namespace testing_support;

class BatchSubWshDelineationTest : public WatershedTest
{
  protected:
    void SetUp() override
    {
        WatershedTest::SetUp();
        BuildTerrain();
    }

    /// The pour cell of a point as the subwatersheds take it: a SnapOn other than 1 (Null
    /// included) keeps the point's cell.
    std::optional<std::int64_t> SubPourCell(TestPoint p) const
    {
        if (!p.snapOn || *p.snapOn != 1)
            p.snapOn = std::int16_t(0);
        return PourCell(p, 6 * lattice.cellWidth);
    }
};

TEST_F(BatchSubWshDelineationTest, SubwatershedsTileTheWatershedsOfTheirPoints)
{
    auto points = MakeBatchPoints(120, 9);
    Run("BatchSubWshDelineation");
    const auto batch = ByField(*ClassOfLayer("BatchPoint"), "Name");
    const auto subwatersheds = ClassOfLayer("Subwatershed");
    const auto outlets = ByField(*ClassOfLayer("SubwatershedPoint"), "Name");
    ASSERT_TRUE(subwatersheds);
    EXPECT_LT(subwatersheds->FindField("GRIDCODE"), 0);

    // The pour points as the run should take them: the first point of a cell keeps it.
    std::map<std::int64_t, std::string> pourOfCell;
    std::int64_t open = 0, skipped = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::string name = "P" + std::to_string(i + 1);
        SCOPED_TRACE(name + " " + points[i].kind);
        if (!points[i].batchDone || *points[i].batchDone != 0) {
            ++skipped;
            continue;
        }
        ++open;
        const auto cell = SubPourCell(points[i]);
        const bool first = cell && pourOfCell.emplace(*cell, name).second;
        EXPECT_EQ(batch.at(name)->Value("BatchDone").ToLong(), first ? 1 : -1);
        EXPECT_EQ(outlets.count(name), first ? 1u : 0u);
    }
    // Every cell belongs to the first pour cell down its flow (plain walk), if any.
    std::map<std::string, std::vector<std::int64_t>> zones;
    for (std::int64_t i = 0; i < lattice.CellCount(); ++i) {
        std::int64_t r = i / lattice.cols, c = i % lattice.cols;
        for (int steps = 0; steps <= lattice.CellCount(); ++steps) {
            if (!directions.Contains(r, c) || directions.IsNoData(r, c))
                break;
            if (const auto pour = pourOfCell.find(r * lattice.cols + c); pour != pourOfCell.end()) {
                zones[pour->second].push_back(i);
                break;
            }
            const int k = d8::IndexOf(directions(r, c));
            if (k < 0)
                break;
            r += d8::kRow[k];
            c += d8::kCol[k];
        }
    }
    Geos geos;
    std::set<std::int64_t> identifiers;
    std::int64_t processed = 0;
    auto cursor = subwatersheds->Search();
    while (const auto polygon = cursor->NextRow()) {
        const std::string name = polygon->Value("Name").ToString();
        SCOPED_TRACE(name);
        ASSERT_EQ(zones.count(name), 1u);
        ++processed;
        const std::int64_t id = polygon->Value("NerinID").ToLong();
        EXPECT_TRUE(identifiers.insert(id).second);
        EXPECT_EQ(outlets.at(name)->Value("DrainID").ToLong(), id);
        auto* shape = geos.Read(polygon->Shape());
        EXPECT_EQ(geos.Validity(shape), "Valid Geometry");
        EXPECT_LT(geos.Area(geos.SymmetricDifference(shape, geos.Cells(lattice, zones.at(name)))),
                  1e-3 * lattice.CellArea());
    }
    EXPECT_EQ(processed, std::int64_t(pourOfCell.size()));
    ASSERT_EQ(Messages().size(), 1u);
    const std::string text = Messages().at(0);
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1)),
              "Batch subwatershed delineation successfully completed!\n" +
                  std::to_string(processed) + " point(s) processed, " +
                  std::to_string(open - processed) + " failed and " + std::to_string(skipped) +
                  " skipped (BatchDone<>0).");
}

// The subwatersheds, their points and the batch marks as text: what a run that does not finish
// must leave as it was.
struct SubSnapshot {
    std::map<std::string, std::string> subwatersheds, outlets, marks;
    bool operator==(const SubSnapshot&) const = default;
};

class BatchSubWshDelineationUnit : public BatchSubWshDelineationTest,
                                   public testing::WithParamInterface<bool>
{
  protected:
    SubSnapshot Take()
    {
        SubSnapshot snapshot;
        for (const auto& [name, row] : ByField(*ClassOfLayer("Subwatershed"), "Name"))
            snapshot.subwatersheds[name] = row->Value("NerinID").ToString();
        for (const auto& [name, row] : ByField(*ClassOfLayer("SubwatershedPoint"), "Name"))
            snapshot.outlets[name] = row->Value("DrainID").ToString();
        for (const auto& [name, row] : ByField(*ClassOfLayer("BatchPoint"), "Name"))
            snapshot.marks[name] =
                row->Value("BatchDone").IsNull() ? "Null" : row->Value("BatchDone").ToString();
        return snapshot;
    }
    /// Sets BatchDone of the batch points from one value to another.
    void Remark(std::int64_t from, std::int64_t to, std::int64_t aboveOid = 0)
    {
        auto batch = ClassOfLayer("BatchPoint");
        auto cursor = batch->Update();
        while (const auto row = cursor->NextRow())
            if (row->OID() > aboveOid && !row->Value("BatchDone").IsNull() &&
                row->Value("BatchDone").ToLong() == from) {
                row->SetValue("BatchDone", Variant(to));
                cursor->UpdateRow(*row);
            }
    }
    platform::gdb::testing_support::TestWorkspaces workspaces;
    bool postgis = false;
    std::string outputs;
};

// Esc at any check of the run (the pour points, the identifier assignment, the links) and a
// store that fails leave the subwatersheds, their points and the batch marks as they were, with
// the outputs in the document's GeoPackage or in PostGIS; the run after them completes.
TEST_P(BatchSubWshDelineationUnit, AnUnfinishedRunLeavesEveryClassAsItWas)
{
    postgis = GetParam();
    outputs = workspaces.Path(postgis ? platform::gdb::WorkspaceKind::MultiUserDatabase
                                      : platform::gdb::WorkspaceKind::PersonalGeodatabase,
                              "outputs");
    if (outputs.empty())
        GTEST_SKIP() << "no PostgreSQL server for the tests (QV_TEST_PG)";
    {
        std::string ids, keys;
        ASSERT_TRUE(Manager()->pUtils()->CreateUniqueIdTables(
            gdb::Workspace::Create(outputs), ids, keys, "LAYERKEY", "NERINID", "LAYERNAME"));
    }
    namedDialog->outputLocation = outputs;
    MakeBatchPoints(24, 21);
    // A first run on part of the points, so that the outputs hold features already.
    Remark(0, 7, 8);
    Run("BatchSubWshDelineation");
    ASSERT_NE(Messages().at(0).find("successfully completed"), std::string::npos)
        << Messages().at(0);
    Remark(7, 0);
    const SubSnapshot before = Take();
    ASSERT_GT(before.subwatersheds.size(), 1u);

    // The outputs exist: the questions to clear them, answered No.
    const auto keepRecords = [&] {
        ui().AnswerMessageBox(platform::ui::kNo, "Clear all records in Subwatershed");
        ui().AnswerMessageBox(platform::ui::kNo, "Clear all records in SubwatershedPoint");
    };
    const std::vector<std::string> questions{"Clear all records in Subwatershed",
                                             "Clear all records in SubwatershedPoint"};
    // Esc at checks spread over the whole run, the pour points' loop first.
    auto& cancel = app().GetCancelTracker();
    int escapes = 0;
    for (int check = 1, next = 2;; std::tie(check, next) = std::pair(next, check + next)) {
        SCOPED_TRACE("Esc at check " + std::to_string(check));
        const int cancels = cancel.Cancels();
        keepRecords();
        cancel.ScheduleEscape(check);
        Run("BatchSubWshDelineation");
        cancel.ScheduleEscape(0);
        if (cancel.Cancels() == cancels)
            break; // the run ended before the check
        ++escapes;
        EXPECT_EQ(Messages(), questions);
        ASSERT_EQ(Take(), before);
    }
    EXPECT_GT(escapes, 5);
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_NE(Messages().at(2).find("successfully completed"), std::string::npos)
        << Messages().at(2);
    const SubSnapshot completed = Take();
    EXPECT_GT(completed.subwatersheds.size(), before.subwatersheds.size());
    for (const auto& [name, mark] : completed.marks)
        EXPECT_NE(mark, "0") << name;

    // Again with the open points, now against a store that fails.
    Remark(1, 0, 8);
    Remark(-1, 0, 8);
    const SubSnapshot reopened = Take();
    FailInsertsOnceFull(outputs, postgis, ClassOfLayer("Subwatershed")->Name(),
                        std::int64_t(reopened.subwatersheds.size()) + 2);
    keepRecords();
    Run("BatchSubWshDelineation");
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_NE(messages[2].find("features of subwatershedDissolve could not be copied to "
                               "Subwatershed."),
              std::string::npos)
        << messages[2];
    EXPECT_EQ(std::vector<std::string>(messages.begin() + 3, messages.end()),
              (std::vector<std::string>{
                  "BatchSubWshDelineationWk:20003:Could not store the subwatersheds in "
                  "Subwatershed!",
                  "Error occurred while batch subwatershed delineation!"}));
    EXPECT_EQ(Take(), reopened);
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stores, BatchSubWshDelineationUnit, testing::Bool(),
                         [](const auto& info) { return info.param ? "PostGIS" : "GeoPackage"; });

} // namespace
} // namespace tools::watershed
