// Batch Watershed Delineation through the host on the terrain chain's products: each watershed
// against a plain upstream search over the flow directions, checked with GEOS.
#include "tools/watershed/WatershedTestFixture.h"

#include <gtest/gtest.h>

namespace tools::watershed
{
namespace
{

using namespace testing_support;

class BatchWshDelineation : public WatershedTest
{
  protected:
    void SetUp() override
    {
        WatershedTest::SetUp();
        BuildTerrain();
    }

    /// Checks every batch point against what it should give and returns the counts of the run
    /// text: processed, failed, skipped.
    void ExpectWatersheds(const std::vector<TestPoint>& points)
    {
        const auto batch = ByField(*ClassOfLayer("BatchPoint"), "Name");
        const auto watersheds = ClassOfLayer("Watershed");
        const auto outlets = ClassOfLayer("WatershedPoint");
        ASSERT_TRUE(watersheds && outlets);
        const auto byName = ByField(*watersheds, "Name");
        const auto outletByName = ByField(*outlets, "Name");
        std::set<std::int64_t> identifiers;
        Geos geos;
        const double cellArea = lattice.CellArea();
        std::map<std::int64_t, std::string> pourCells; // pour cell -> name, for the nesting
        std::int64_t processed = 0, failed = 0, skipped = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::string name = "P" + std::to_string(i + 1);
            SCOPED_TRACE(name + " " + points[i].kind);
            const Variant done = batch.at(name)->Value("BatchDone");
            if (!points[i].batchDone || *points[i].batchDone != 0) {
                ++skipped;
                EXPECT_EQ(done.IsNull(), !points[i].batchDone);
                if (points[i].batchDone) {
                    EXPECT_EQ(done.ToLong(), *points[i].batchDone);
                }
                EXPECT_EQ(byName.count(name), 0u);
                continue;
            }
            const auto pour = PourCell(points[i], 6 * lattice.cellWidth);
            if (!pour) {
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
            EXPECT_EQ(outlet->Value("Descript").ToString(), points[i].kind);
            const Variant nerinId = watershed->Value("NerinID");
            ASSERT_FALSE(nerinId.IsNull());
            EXPECT_EQ(outlet->Value("DrainID").ToLong(), nerinId.ToLong());
            EXPECT_TRUE(identifiers.insert(nerinId.ToLong()).second);
            // Exactly the cells of the plain search.
            auto* shape = geos.Read(watershed->Shape());
            EXPECT_EQ(geos.Validity(shape), "Valid Geometry");
            auto* expected =
                geos.Cells(lattice, Upstream(*pour / lattice.cols, *pour % lattice.cols));
            EXPECT_LT(geos.Area(geos.SymmetricDifference(shape, expected)), 1e-3 * cellArea);
            pourCells[*pour] = name;
        }
        // Watersheds along a stream nest: one whose pour cell lies in another's watershed lies
        // inside it.
        int nested = 0;
        for (const auto& [cell, name] : pourCells)
            for (const std::int64_t up : Upstream(cell / lattice.cols, cell % lattice.cols))
                if (up != cell && pourCells.count(up)) {
                    auto* inner = geos.Read(byName.at(pourCells.at(up))->Shape());
                    auto* outer = geos.Read(byName.at(name)->Shape());
                    EXPECT_LT(geos.Area(geos.Difference(inner, outer)), 1e-3 * cellArea);
                    ++nested;
                }
        EXPECT_GT(nested, 5);
        EXPECT_EQ(watersheds->RowCount(), processed);
        counts = {processed, failed, skipped};
    }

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
    EXPECT_GT(processed, 80);
    EXPECT_GT(failed, 20);
    EXPECT_EQ(messages[0].substr(0, messages[0].find('\n', messages[0].find('\n') + 1)),
              "Batch watershed delineation successfully completed!\n" + std::to_string(processed) +
                  " point(s) processed, " + std::to_string(failed) + " failed and " +
                  std::to_string(skipped) + " skipped (BatchDone<>0).");
    // One line per failed point names it and why.
    EXPECT_EQ(std::count(messages[0].begin(), messages[0].end(), '\n'), 1 + failed);

    // A second run finds nothing open and adds nothing.
    Run("clsBatchWshDelineation");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Batch watershed delineation successfully completed!\n0 point(s) "
                              "processed, 0 failed and 200 skipped (BatchDone<>0)."});
    EXPECT_EQ(ClassOfLayer("Watershed")->RowCount(), processed);
    EXPECT_EQ(ClassOfLayer("WatershedPoint")->RowCount(), processed);
}

} // namespace
} // namespace tools::watershed
