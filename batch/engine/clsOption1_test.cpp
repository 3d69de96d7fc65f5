#include "batch/engine/BatchTestFixture.h"
#include "platform/testkit/Dem.h"

#include <gtest/gtest.h>

namespace batch::engine
{
namespace
{

namespace geo = platform::geometry;
using tools::terrain::testing_support::AtCell;

constexpr const char* kDone = "Batch Terrain Preprocessing completed successfully!";

class AgreeWallFill : public testing_support::BatchTest
{
  protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        AddGrid("RawDEM", platform::testkit::FractalDem(40, 32, 11));
        AddFeatures("AgreeStream", geo::GeometryType::Polyline,
                    {Line({AtCell(16.2, 3.1), AtCell(15.7, 20.4), AtCell(10.3, 35.6)})});
        AddFeatures("OuterWall", geo::GeometryType::Polygon, {Box(2, 2, 29, 37)});
        AddFeatures("InnerWall", geo::GeometryType::Polyline,
                    {Line({AtCell(24.5, 8.2), AtCell(24.5, 30.6)})});
        AddFeatures("Breach", geo::GeometryType::Polyline,
                    {Line({AtCell(16.2, 0.4), AtCell(16.2, 4.6)})});
        AddFeatures("Sinks", geo::GeometryType::Polygon, {Box(8, 8, 10, 10)});
    }

    void RunOption1()
    {
        ui().WhenFormShows("frmOption1")
            .Choose("cboInputs(0)", "RawDEM")
            .Choose("cboInputs(1)", "AgreeStream")
            .Choose("cboInputs(2)", "OuterWall")
            .Choose("cboInputs(3)", "InnerWall")
            .Choose("cboInputs(4)", "Breach")
            .Choose("cboInputs(5)", "Sinks")
            .Select("optNumCells")
            .Type("txtNumberofCells", "40")
            .Press("cmdOK");
        RunBatch("clsOption1");
    }
};

TEST_F(AgreeWallFill, OneRunMakesEveryOutput)
{
    RunOption1();
    EXPECT_EQ(Messages(), std::vector<std::string>{kDone});
    for (const char* name : {"ShadedRelief", "DrainagePoint", "DrainageLine", "Catchment"})
        EXPECT_TRUE(MapLayer(name)) << name;
}

} // namespace
} // namespace batch::engine
