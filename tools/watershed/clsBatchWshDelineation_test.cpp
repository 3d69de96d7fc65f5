// Batch Watershed Delineation through the host on the terrain chain's products: each watershed
// against a plain upstream search over the flow directions, checked with GEOS.
#include "platform/gdb/TestWorkspaces.h"
#include "platform/raster/SpatialReference.h"
#include "tools/watershed/FailingStore.h"
#include "tools/watershed/WatershedTestFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace tools::watershed
{
namespace
{

using namespace testing_support;

// Compares the stored features with results worked out independently from the terrain grids. The
// using lines make base members public, because the BadInput lambdas work on the fixture from
// outside the class.
class BatchWshDelineation : public WatershedTest
{
  public:
    using WatershedTest::Centre;
    using WatershedTest::MakeBatchPoints;
    using WatershedTest::NewClass;
    // Gives the file behind a grid layer, so that a test can damage or replace it while the layer
    // stays in the map.
    std::filesystem::path OutputGridPath(const std::string& layer)
    {
        const auto source = MapLayer(layer)->Source();
        return std::filesystem::path(source.workspace) / (source.dataset + ".tif");
    }

  protected:
    void SetUp() override
    {
        // The base set-up has to come first; the terrain chain then supplies the grids and
        // catchments that the command takes as input.
        WatershedTest::SetUp();
        BuildTerrain();
    }

    /// Checks every batch point against what it should give and returns the counts of the run
    /// text: processed, failed, skipped.
    void ExpectWatersheds(const std::vector<TestPoint>& points)
    {
        // Rows are found by name, which relies on the batch points being named P1, P2 and so on in
        // the order of the vector.
        const auto batch = ByField(*ClassOfLayer("BatchPoint"), "Name");
        const auto watersheds = ClassOfLayer("Watershed");
        const auto outlets = ClassOfLayer("WatershedPoint");
        // A failing ASSERT leaves this helper but not the test that called it. The counts are set
        // in the last line, so they stay at zero and the caller's lower bounds fail as well.
        ASSERT_TRUE(watersheds && outlets);
        const auto byName = ByField(*watersheds, "Name");
        const auto outletByName = ByField(*outlets, "Name");
        std::set<std::int64_t> identifiers;
        Geos geos;
        const double cellArea = lattice.CellArea();
        // Two points that share a pour cell leave one entry, with the name of the later one. Both
        // have been compared with the search by then, so the nesting check loses nothing.
        std::map<std::int64_t, std::string> pourCells; // pour cell -> name, for the nesting
        std::int64_t processed = 0, failed = 0, skipped = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::string name = "P" + std::to_string(i + 1);
            SCOPED_TRACE(name + " " + points[i].kind);
            const Variant done = batch.at(name)->Value("BatchDone");
            // An empty batchDone stands for a null field. Null and nonzero points must both keep
            // the value they had and get no watershed.
            if (!points[i].batchDone || *points[i].batchDone != 0) {
                ++skipped;
                EXPECT_EQ(done.IsNull(), !points[i].batchDone);
                if (points[i].batchDone) {
                    EXPECT_EQ(done.ToLong(), *points[i].batchDone);
                }
                EXPECT_EQ(byName.count(name), 0u);
                continue;
            }
            // The distance repeats the command's default tolerance of 6 cells. If that default
            // changes, this factor must change with it, or points near the limit will be expected
            // on the wrong side.
            const auto pour = PourCell(points[i], 6 * lattice.cellWidth);
            if (!pour) {
                // A failed point must leave no half result: neither a watershed nor an outlet may
                // carry its name.
                ++failed;
                EXPECT_EQ(done.ToLong(), -1);
                EXPECT_EQ(byName.count(name), 0u);
                EXPECT_EQ(outletByName.count(name), 0u);
                continue;
            }
            ++processed;
            EXPECT_EQ(done.ToLong(), 1);
            ASSERT_EQ(byName.count(name), 1u);
            ASSERT_EQ(outletByName.count(name), 1u);
            const auto& watershed = byName.at(name);
            const auto& outlet = outletByName.at(name);
            // The outlet is the centre of the pour cell, and its DrainID the NerinID the
            // watershed got when it was stored.
            const auto centre = Centre(*pour / lattice.cols, *pour % lattice.cols);
            EXPECT_DOUBLE_EQ(outlet->Shape().AsPoint().x, centre.x);
            EXPECT_DOUBLE_EQ(outlet->Shape().AsPoint().y, centre.y);
            // The kind of a test point is stored as its description, so this shows that the text
            // is carried over to the outlet.
            EXPECT_EQ(outlet->Value("Descript").ToString(), points[i].kind);
            const Variant nerinId = watershed->Value("NerinID");
            ASSERT_FALSE(nerinId.IsNull());
            EXPECT_EQ(outlet->Value("DrainID").ToLong(), nerinId.ToLong());
            // The insert reports false for a number already in the set, so two watersheds with the
            // same NerinID fail here.
            EXPECT_TRUE(identifiers.insert(nerinId.ToLong()).second);
            // Exactly the cells of the plain search.
            auto* shape = geos.Read(watershed->Shape());
            EXPECT_EQ(geos.Validity(shape), "Valid Geometry");
            auto* expected =
                geos.Cells(lattice, Upstream(*pour / lattice.cols, *pour % lattice.cols));
            // The limit allows for rounding only. One missing or extra cell adds a full cell area,
            // a thousand times the limit: with cells of 30 by 30 that is 900 against 0.9.
            EXPECT_LT(geos.Area(geos.SymmetricDifference(shape, expected)), 1e-3 * cellArea);
            pourCells[*pour] = name;
        }
        // Watersheds along a stream nest: one whose pour cell lies in another's watershed lies
        // inside it.
        int nested = 0;
        for (const auto& [cell, name] : pourCells)
            for (const std::int64_t up : Upstream(cell / lattice.cols, cell % lattice.cols))
                if (up != cell && pourCells.count(up)) {
                    // The watershed at the upstream cell is the inner one. The difference holds
                    // what sticks out of the outer one and must be next to nothing.
                    auto* inner = geos.Read(byName.at(pourCells.at(up))->Shape());
                    auto* outer = geos.Read(byName.at(name)->Shape());
                    EXPECT_LT(geos.Area(geos.Difference(inner, outer)), 1e-3 * cellArea);
                    ++nested;
                }
        // Keeps the nesting check from passing without having compared anything, as it would if no
        // pour cell lay upstream of another.
        EXPECT_GT(nested, 5);
        // The map by name holds one row for each name, so a watershed stored twice shows up only
        // in the row count.
        EXPECT_EQ(watersheds->RowCount(), processed);
        counts = {processed, failed, skipped};
    }

    // Processed, failed and skipped, in this order, as ExpectWatersheds last found them.
    std::tuple<std::int64_t, std::int64_t, std::int64_t> counts;
};

TEST_F(BatchWshDelineation, EveryOpenPointGetsTheWatershedOfItsPourCell)
{
    const auto points = MakeBatchPoints();
    Run("clsBatchWshDelineation");
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    ExpectWatersheds(points);
    const auto [processed, failed, skipped] = counts;
    // The lower bounds make sure that the points exercise both outcomes; without them a terrain
    // that failed nearly everything could still pass.
    EXPECT_GT(processed, 80);
    EXPECT_GT(failed, 20);
    // The inner find gives the first line break and the outer one the second, so the comparison
    // covers the headline and the line of counts. Without a failure there is no second break and
    // the whole text is compared.
    EXPECT_EQ(messages[0].substr(0, messages[0].find('\n', messages[0].find('\n') + 1)),
              "Batch watershed delineation successfully completed!\n" + std::to_string(processed) +
                  " point(s) processed, " + std::to_string(failed) + " failed and " +
                  std::to_string(skipped) + " skipped (BatchDone<>0).");
    // One line per failed point names it and why.
    EXPECT_EQ(std::count(messages[0].begin(), messages[0].end(), '\n'), 1 + failed);

    // A second run finds nothing open and adds nothing.
    Run("clsBatchWshDelineation");
    // The first run left each open point at 1 or -1, so all 200 are now skipped, the failed ones
    // included. With no failure lines, the text ends after the counts.
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Batch watershed delineation successfully completed!\n0 point(s) "
                              "processed, 0 failed and 200 skipped (BatchDone<>0)."});
    EXPECT_EQ(ClassOfLayer("Watershed")->RowCount(), processed);
    EXPECT_EQ(ClassOfLayer("WatershedPoint")->RowCount(), processed);
}

// The rows of the classes a run writes, and the batch marks: what a run that does not finish
// must leave as they were.
struct Snapshot {
    std::int64_t watersheds = 0, outlets = 0;
    // Point name to BatchDone as text, with "Null" for a null value, so that a null turned into 0
    // counts as a change.
    std::map<std::string, std::string> marks;
    bool operator==(const Snapshot&) const = default;
};

// The first parameter puts the outputs in PostGIS instead of a GeoPackage; the second interrupts
// the run with Esc instead of a failing store.
class BatchWshDelineationUnit : public BatchWshDelineation,
                                public testing::WithParamInterface<std::tuple<bool, bool>>
{
  protected:
    // Takes row counts of the two output classes and the mark of each batch point. Equal snapshots
    // show that no rows were added or lost and no mark moved; shapes are not compared.
    Snapshot Take()
    {
        Snapshot snapshot;
        snapshot.watersheds = ClassOfLayer("Watershed")->RowCount();
        snapshot.outlets = ClassOfLayer("WatershedPoint")->RowCount();
        for (const auto& [name, row] : ByField(*ClassOfLayer("BatchPoint"), "Name"))
            snapshot.marks[name] =
                row->Value("BatchDone").IsNull() ? "Null" : row->Value("BatchDone").ToString();
        return snapshot;
    }
    platform::gdb::testing_support::TestWorkspaces workspaces;
    bool postgis = false;
    std::string outputs;
};

// Esc after some points, or a store that fails, leaves the watersheds, their points and the
// batch marks as they were, with the outputs in the document's GeoPackage or in PostGIS (the
// batch points stay in the GeoPackage).
TEST_P(BatchWshDelineationUnit, AnUnfinishedRunLeavesEveryClassAsItWas)
{
    const auto [inPostgis, escape] = GetParam();
    postgis = inPostgis;
    outputs = workspaces.Path(postgis ? platform::gdb::WorkspaceKind::MultiUserDatabase
                                      : platform::gdb::WorkspaceKind::PersonalGeodatabase,
                              "outputs");
    // An empty path means that no store of this kind is available, so the case is skipped and not
    // failed.
    if (outputs.empty())
        GTEST_SKIP() << "no PostgreSQL server for the tests (QV_TEST_PG)";
    {
        // A target location has its identifier tables, as the framework makes them.
        std::string ids, keys;
        ASSERT_TRUE(Manager()->pUtils()->CreateUniqueIdTables(
            gdb::Workspace::Create(outputs), ids, keys, "LAYERKEY", "NERINID", "LAYERNAME"));
    }
    // Set before the first run, so that both runs write to this store, which is also the one made
    // to fail later.
    namedDialog->outputLocation = outputs;
    MakeBatchPoints(40, 21);
    // A first run on part of the points, so that the outputs hold features already.
    {
        auto batch = ClassOfLayer("BatchPoint");
        batch->GetWorkspace()->StartEditing();
        auto cursor = batch->Update();
        while (const auto row = cursor->NextRow())
            if (row->OID() > 12 && !row->Value("BatchDone").IsNull() &&
                row->Value("BatchDone").ToLong() == 0) {
                row->SetValue("BatchDone", Variant(7));
                cursor->UpdateRow(*row);
            }
        // Releases the cursor before the edit session on the same workspace is closed.
        cursor.reset();
        batch->GetWorkspace()->StopEditing(true);
    }
    Run("clsBatchWshDelineation");
    ASSERT_NE(Messages().at(0).find("successfully completed"), std::string::npos)
        << Messages().at(0);
    // There must be earlier watersheds for the second run to endanger; with empty outputs, a run
    // that wiped the classes would go unnoticed.
    ASSERT_GT(ClassOfLayer("Watershed")->RowCount(), 3) << Messages().at(0);
    {
        auto batch = ClassOfLayer("BatchPoint");
        auto cursor = batch->Update();
        // Sets the hidden points back to 0, so that the second run has work to do. Points that the
        // first run marked 1 or -1 keep their marks.
        while (const auto row = cursor->NextRow())
            if (!row->Value("BatchDone").IsNull() && row->Value("BatchDone").ToLong() == 7) {
                row->SetValue("BatchDone", Variant(0));
                cursor->UpdateRow(*row);
            }
    }
    // Taken after the marks are put back, since this is the state that the interrupted run has to
    // restore.
    const Snapshot before = Take();
    if (escape) {
        // The escape is scheduled before the run starts and takes effect inside its loop.
        // Cancelling shows no message at all, unlike an error.
        app().GetCancelTracker().ScheduleEscape(9);
        Run("clsBatchWshDelineation");
        EXPECT_EQ(Messages(), std::vector<std::string>{});
    } else {
        // The limit lies above the rows already there: with 5 watersheds it is 9. The second run
        // can thus store some new ones before the failure and has real changes to take back.
        FailInsertsOnceFull(outputs, postgis, ClassOfLayer("Watershed")->Name(),
                            int(before.watersheds) + 4);
        Run("clsBatchWshDelineation");
        const auto messages = Messages();
        // The first message is the error from the store, the second the general failure text that
        // the command returns from Texts.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[0].find("no space left on device"), std::string::npos) << messages[0];
        EXPECT_EQ(messages[1], "Error occurred while batch watershed delineation!");
    }
    EXPECT_EQ(Take(), before);
    // The raster environment that the worker sets for its run must be gone again, even though the
    // worker was left through an exception.
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
}

// Combines both flags into four cases, with names such as GeoPackageEsc and PostGISFailingStore.
INSTANTIATE_TEST_SUITE_P(Stores, BatchWshDelineationUnit,
                         testing::Combine(testing::Bool(), testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "PostGIS"
                                                                        : "GeoPackage") +
                                    (std::get<1>(info.param) ? "Esc" : "FailingStore");
                         });

// Inputs that cannot be used: an error naming the layer and why, and nothing written.
struct BadInput {
    // Used as the name of the test case, so it must be unique and hold just letters, digits or
    // underscores.
    std::string what;
    // Receives the fixture after the batch points are made and before the command runs, and may
    // change a file or replace a layer.
    std::function<void(BatchWshDelineation&)> spoil;
    std::string expected; ///< in the first message
};

class BatchWshDelineationBadInput : public BatchWshDelineation,
                                    public testing::WithParamInterface<BadInput>
{
};

TEST_P(BatchWshDelineationBadInput, IsNamedAndNothingIsWritten)
{
    MakeBatchPoints(30, 4);
    // Comes before the marks are read, because it may replace the batch points. The comparison
    // then starts from the spoiled state.
    GetParam().spoil(*this);
    std::map<std::string, std::string> before;
    for (const auto& [name, row] : ByField(*ClassOfLayer("BatchPoint"), "Name"))
        before[name] =
            row->Value("BatchDone").IsNull() ? "Null" : row->Value("BatchDone").ToString();
    Run("clsBatchWshDelineation");
    const auto messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find(GetParam().expected), std::string::npos) << messages[0];
    // The command may stop before the output layer is created, so a missing Watershed layer is
    // accepted; if there is one, it must be empty.
    if (const auto watersheds = ClassOfLayer("Watershed")) {
        EXPECT_EQ(watersheds->RowCount(), 0);
    }
    std::map<std::string, std::string> after;
    for (const auto& [name, row] : ByField(*ClassOfLayer("BatchPoint"), "Name"))
        after[name] =
            row->Value("BatchDone").IsNull() ? "Null" : row->Value("BatchDone").ToString();
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchWshDelineationBadInput,
    testing::Values(
        BadInput{"GridThatDoesNotOpen",
                 [](BatchWshDelineation& t) {
                     // Cuts the file to 100 bytes. The layer is still in the map with its path, so
                     // the failure comes from opening the raster and not from a missing layer.
                     std::filesystem::resize_file(t.OutputGridPath("FlowDirGrid"), 100);
                 },
                 "FlowDirGrid"},
        BadInput{"StreamsOnAnotherLattice",
                 [](BatchWshDelineation& t) {
                     auto shifted = t.streams;
                     auto g = shifted.Geometry();
                     // Moves the origin by 15 map units and leaves the values and the cell size
                     // alone, so the position of the cells is the only difference. The file is
                     // then written again under the path that the layer already uses.
                     g.originX += 15;
                     shifted.SetGeometry(g);
                     platform::raster::RasterDataset::Create(
                         t.OutputGridPath("StreamGrid"), shifted,
                         platform::raster::SpatialReference::FromEpsg(32613).wkt);
                 },
                 "The stream grid StreamGrid does not lie on the cells of the flow-direction "
                 "grid FlowDirGrid."},
        BadInput{"PointsInAnotherSystem",
                 [](BatchWshDelineation& t) {
                     // The new reference has to be set before the points are made again, so that
                     // BatchPoint is in WGS 84 while the grids keep their projected system.
                     t.reference = std::make_shared<const geo::SpatialReference>(
                         geo::SpatialReference::FromEpsg(4326));
                     t.MakeBatchPoints(30, 4);
                 },
                 "The layer BatchPoint is in WGS 84, not in"},
        BadInput{"ConfiguredFieldMissing",
                 [](BatchWshDelineation& t) {
                     // Replaces BatchPoint by a class with the configured fields except SnapOn.
                     auto batch =
                         t.NewClass("BatchPoint", geo::GeometryType::Point,
                                    {gdb::Field::Make("Name", gdb::FieldType::String, 25),
                                     gdb::Field::Make("Descript", gdb::FieldType::String, 25),
                                     gdb::Field::Make("BatchDone", gdb::FieldType::SmallInteger)});
                     auto feature = batch->CreateFeature();
                     // The point is open and lies on a cell of the grid, so nothing but the
                     // missing field can be the reason for the refusal.
                     feature->SetShape(geo::Geometry::MakePoint(t.Centre(5, 5)));
                     feature->SetValue("BatchDone", Variant(0));
                     feature->Store();
                 },
                 "The field SnapOn is not a field of the layer BatchPoint."}),
    [](const auto& info) { return info.param.what; });

} // namespace
} // namespace tools::watershed
