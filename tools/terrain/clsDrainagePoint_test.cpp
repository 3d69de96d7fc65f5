#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/raster/Grid.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tools::terrain
{
namespace
{

using platform::raster::Grid;

// Catchment 1 lies in two separate pieces and reaches its largest accumulation twice.
class CatchmentFeatures : public testing_support::TerrainCommandTest
{
  protected:
    void SetUp() override
    {
        TerrainCommandTest::SetUp();
        AddGrid("CatchmentGrid",
                Grid<std::int32_t>::FromRows({{1, 1, 2}, {2, 2, 2}, {1, 1, 2}}, -2147483648));
        AddGrid("FlowAccGrid",
                Grid<std::int32_t>::FromRows({{5, 3, 0}, {0, 1, 2}, {5, 4, 9}}, -2147483648));
    }

    std::shared_ptr<platform::gdb::FeatureClass> Output(const std::string& name)
    {
        return platform::gdb::Workspace::Open((Folder() / "terrain.gpkg").string())
            ->OpenFeatureClass(name);
    }
};

TEST_F(CatchmentFeatures, OneFeaturePerGridValueAndAPointOnEveryCellOfTheLargestAccumulation)
{
    Run("clsWatershedPolyPro");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Catchment polygon processing successfully completed!"});
    std::map<std::int32_t, std::int32_t> nerinIdOf;
    std::map<std::int32_t, double> areaOf;
    {
        auto cursor = Output("Catchment")->Search();
        while (const auto row = cursor->NextRow()) {
            const std::int32_t gridId = row->Value("GridID").ToLong();
            EXPECT_TRUE(nerinIdOf.emplace(gridId, row->Value("NerinID").ToLong()).second);
            areaOf[gridId] = row->Shape().Area();
        }
    }
    EXPECT_EQ(areaOf, (std::map<std::int32_t, double>{{1, 4 * 900.0}, {2, 5 * 900.0}}));

    Run("clsDrainagePoint");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Drainage Point processing successfully completed!"});
    std::multiset<std::int32_t> gridIds;
    std::set<std::int32_t> nerinIds;
    auto cursor = Output("DrainagePoint")->Search();
    while (const auto row = cursor->NextRow()) {
        const std::int32_t gridId = row->Value("GridID").ToLong();
        gridIds.insert(gridId);
        nerinIds.insert(row->Value("NerinID").ToLong());
        EXPECT_EQ(row->Value("DrainID").ToLong(), nerinIdOf.at(gridId));
    }
    EXPECT_EQ(gridIds, (std::multiset<std::int32_t>{1, 1, 2}));
    EXPECT_EQ(nerinIds.size(), 3u);
}

} // namespace
} // namespace tools::terrain
