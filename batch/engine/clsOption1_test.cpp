#include "batch/engine/BatchTestFixture.h"
#include "platform/gdb/Cursor.h"
#include "platform/testkit/Dem.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <geos_c.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace batch::engine
{
namespace
{

namespace fs = std::filesystem;
namespace geo = platform::geometry;
namespace raster = platform::raster;
using tools::terrain::testing_support::AtCell;
using tools::terrain::testing_support::CellX;
using tools::terrain::testing_support::CellY;

constexpr const char* kThreshold = "12";
constexpr const char* kDone = "Batch Terrain Preprocessing completed successfully!";
const std::vector<std::string> kGrids = {"AgreeDEM",    "WalledDEM",  "NerinDEM", "FlowDirGrid",
                                         "FlowAccGrid", "StreamGrid", "LinkGrid", "CatchmentGrid"};
const std::vector<std::string> kClasses = {"Catchment", "DrainageLine", "AdjointCatchment",
                                           "DrainagePoint"};

// A class as GridID -> shapes (WKT), read without our layers.
using ClassContents = std::map<std::int32_t, std::multiset<std::string>>;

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
        AddFeatures("Sinks", geo::GeometryType::Polygon, {Box(0, 0, 1, 1)});
    }

    void AnswerOption1()
    {
        ui().WhenFormShows("frmOption1")
            .Choose("cboInputs(0)", "RawDEM")
            .Choose("cboInputs(1)", "AgreeStream")
            .Choose("cboInputs(2)", "OuterWall")
            .Choose("cboInputs(3)", "InnerWall")
            .Choose("cboInputs(4)", "Breach")
            .Choose("cboInputs(5)", "Sinks")
            .Select("optNumCells")
            .Type("txtNumberofCells", kThreshold)
            .Press("cmdOK");
    }

    // The chain by the single commands, with the batch's numbers.
    void RunSingleCommands()
    {
        const auto expect = [&](const char* command, const std::string& message) {
            SCOPED_TRACE(command);
            Run(command);
            ASSERT_EQ(Messages(), std::vector<std::string>{message});
        };
        ui().WhenFormShows("frmDEMAgree").Choose("cboInputs(1)", "AgreeStream").Press("cmdOK");
        expect("clsDEMAgree", "DEM Reconditioning (AGREE) processing successfully completed!");
        ui().WhenFormShows("frmBuildWalls")
            .Choose("cboInputs(0)", "AgreeDEM")
            .Choose("cboInputs(1)", "OuterWall")
            .Choose("cboInputs(2)", "InnerWall")
            .Choose("cboInputs(3)", "Breach")
            .Press("cmdOK");
        expect("clsBuildWalls", "Build Walls operation successfully completed!");
        ui().WhenFormShows("frmFillSink")
            .Choose("cboInputs(0)", "WalledDEM")
            .Choose("cboInputs(1)", "Sinks")
            .Press("cmdOK");
        expect("clsFillSinks", "Fill sinks operation successfully completed!");
        ui().WhenFormShows("frmInputs").Choose("CboInputs(1)", "OuterWall").Press("cmdOK");
        expect("clsFlowDirection", "Flow direction operation successfully completed!");
        expect("clsFlowAccumulation", "Flow accumulation operation successfully completed!");
        ui().WhenFormShows("frmStreamThreshold")
            .Run("enter the threshold",
                 [](platform::ui::Form& form) {
                     form.GetControl("txtNumberofCells").SetText(kThreshold);
                 })
            .Press("cmdOK");
        expect("clsStreamDefinition", "Stream definition operation successfully completed!");
        expect("clsStreamSegmentation", "Stream segmentation operation successfully completed!");
        expect("clsWatershedDelineation",
               "Catchment grid delineation operation successfully completed!");
        expect("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
        expect("clsStreamSegmentlinePro", "Drainage line processing successfully completed!");
        expect("clsAggregatedWatershed", "Computing Adjoint Catchment successfully completed!");
        expect("clsDrainagePoint", "Drainage Point processing successfully completed!");
    }

    std::shared_ptr<platform::gdb::FeatureClass> OutputClass(const std::string& name)
    {
        const auto layer = MapLayer(name);
        if (!layer)
            return nullptr;
        return platform::gdb::Workspace::Open(layer->Source().workspace)
            ->OpenFeatureClass(layer->Source().dataset);
    }

    ClassContents Contents(platform::gdb::FeatureClass& featureClass)
    {
        ClassContents contents;
        const int gridId = featureClass.FindField("GridID");
        auto cursor = featureClass.Search();
        while (const auto row = cursor->NextRow())
            contents[row->Value(gridId).ToLong()].insert(row->Shape().ToWkt());
        return contents;
    }
};

TEST_F(AgreeWallFill, OneRunGivesWhatTheSingleCommandsGiveInTurn)
{
    RunSingleCommands();
    std::map<std::string, raster::AnyGrid> grids;
    std::map<std::string, fs::path> paths;
    for (const auto& name : kGrids) {
        paths[name] = OutputGrid(name).Path();
        grids[name] = OutputGrid(name).Read();
    }
    std::map<std::string, ClassContents> classes;
    std::string workspace;
    for (const auto& name : kClasses) {
        if (const auto layer = MapLayer(name))
            workspace = layer->Source().workspace;
        const auto featureClass = OutputClass(name);
        ASSERT_TRUE(featureClass) << name;
        classes[name] = Contents(*featureClass);
        if (name != "AdjointCatchment")
            ASSERT_FALSE(classes[name].empty()) << name;
    }
    // The single commands' outputs leave the map and the disk, as before a fresh start.
    for (const auto& name : kGrids)
        ForgetOutput(name);
    for (const auto& name : kClasses)
        if (const auto layer = MapLayer(name)) {
            const auto source = layer->Source();
            app().Document()->FocusMap()->DeleteLayer(layer);
            platform::gdb::Workspace::Open(source.workspace)->DeleteDataset(source.dataset);
        }

    AnswerOption1();
    RunBatch("clsOption1");
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    for (const auto& name : kGrids) {
        SCOPED_TRACE(name);
        const auto batch = raster::RasterDataset::Open(paths[name]);
        EXPECT_EQ(batch.Read(), grids[name]);
        // Grids are not shown: the relief is the one raster the run adds to the map.
        EXPECT_FALSE(MapLayer(name));
    }
    for (const auto& name : kClasses) {
        SCOPED_TRACE(name);
        auto featureClass = platform::gdb::Workspace::Open(workspace)->OpenFeatureClass(name);
        ASSERT_TRUE(featureClass);
        EXPECT_EQ(Contents(*featureClass), classes[name]);
    }
}

} // namespace
} // namespace batch::engine
