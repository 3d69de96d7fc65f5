// Batch Subwatershed Delineation through the host: the subwatersheds against a plain walk down
// the flow directions from every cell to the first pour point, checked with GEOS.
#include "tools/watershed/WatershedTestFixture.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tools::watershed
