/*
 * Runs the flow direction command on a small valley and compares its output with the platform's
 * FlowDirection operator applied to the same stored input. What is tested is therefore the command
 * around the operator: masking by the wall, storing the grid, cleaning up and reporting, not the
 * directions themselves. Each test adds NerinDEM, except the one about its absence, sets up its
 * special condition, calls Run and then reads the messages and the map. A test that runs the
 * command twice must clear the output layer and deal with the stored file in between.
 */
#include "platform/analysis/FlowDirection.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/raster/Grid.h"
#include "platform/sys/SystemFolders.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace tools::terrain
{
namespace
{

using platform::raster::Grid;

class FlowDirectionCommand : public testing_support::TerrainCommandTest
{
  protected:
    // A valley running south with a pit in the middle, so that the directions have every kind
    // of cell the operator knows.
    Grid<float> Dem() const
    {
        // The pit is the 15 at row 2, col 2: its lowest neighbour is the 16 south of it, so no
        // neighbour lies lower. The rest of the middle column falls southwards to 10.
        return Grid<float>::FromRows({{30, 25, 20, 25, 30},
                                      {28, 22, 18, 22, 28},
                                      {26, 20, 15, 20, 26},
                                      {24, 18, 16, 18, 24},
                                      {22, 16, 12, 16, 22},
                                      {20, 14, 10, 14, 20}},
                                     -9999.0f);
    }
};

TEST_F(FlowDirectionCommand, WritesTheDirectionsOfTheSurfaceAndReportsSuccess)
{
    AddGrid("NerinDEM", Dem());
    Run("clsFlowDirection");

    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Flow direction operation successfully completed!"});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Flow Direction");
    const auto written = OutputGrid("FlowDirGrid");
    // The expected side reads the input back from its file, so both sides start from the cells as
    // they were stored.
    EXPECT_EQ(
        platform::analysis::AsFlowDirection(platform::analysis::GridRef(written.Read())),
        platform::analysis::FlowDirection(platform::analysis::GridRef(
            platform::raster::RasterDataset::Open(Folder() / "input" / "NerinDEM.tif").Read())));
    // The run's temporary grids are gone; the output lives beside the document.
    EXPECT_EQ(written.Path().string().rfind(Folder().string(), 0), 0u) << written.Path();
    // Looks for grids by their extension only, so other files in the temporary folder do not fail
    // the test.
    for (const auto& entry : std::filesystem::directory_iterator(platform::sys::TempPath()))
        EXPECT_NE(entry.path().extension(), ".tif") << entry.path();
}

// The wall must cut the directions and not the surface: a cell beside the wall keeps the direction
// it has in the full grid, even if that points outside.
TEST_F(FlowDirectionCommand, KeepsTheDirectionsInsideTheOuterWallOnly)
{
    namespace gdb = platform::gdb;
    namespace geo = platform::geometry;
    AddGrid("NerinDEM", Dem());
    // The wall encloses the three western columns (the grid starts at x 500000, 30 m cells).
    const auto reference =
        std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
    const std::string path = (Folder() / "walls.gpkg").string();
    auto walls = gdb::Workspace::Create(path)->CreateFeatureClass(
        "ExtWallPoly",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, reference)}));
    // The feature is stored before the layer that names its file joins the map. A wall layer
    // without features would make the run fail with a message about the outer wall.
    auto wall = walls->CreateFeature();
    // Three columns of 30 m reach from x 500000 to 500090, and six rows reach from y 4000000 down
    // to 3999820, so the polygon covers cols 0 to 2 over the full height. The ring ends on its
    // first point.
    auto shape = geo::Geometry::MakePolygon({{{500000, 3999820},
                                              {500090, 3999820},
                                              {500090, 4000000},
                                              {500000, 4000000},
                                              {500000, 3999820}}});
    shape.SetSpatialReference(reference);
    wall->SetShape(shape);
    wall->Store();
    app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
        platform::host::LayerKind::Feature, "ExtWallPoly",
        platform::host::DataSource{path, "ExtWallPoly", "GeoPackage"}));

    Run("clsFlowDirection");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Flow direction operation successfully completed!"});
    const auto masked = platform::analysis::AsFlowDirection(
        platform::analysis::GridRef(OutputGrid("FlowDirGrid").Read()));
    // Computed without the wall, as the measure for the cells inside it.
    const auto full = platform::analysis::FlowDirection(platform::analysis::GridRef(
        platform::raster::RasterDataset::Open(Folder() / "input" / "NerinDEM.tif").Read()));
    for (std::int64_t row = 0; row < full.Rows(); ++row)
        for (std::int64_t col = 0; col < full.Cols(); ++col) {
            SCOPED_TRACE(testing::Message() << row << "," << col);
            // Cols 0 to 2 lie inside the wall. Outside it the cells must hold no data, rather than
            // some direction value.
            if (col < 3) {
                EXPECT_EQ(masked(row, col), full(row, col));
            } else {
                EXPECT_TRUE(masked.IsNoData(row, col));
            }
        }
}

// A grid already stored under the output's name is never replaced unasked: the run fails and
// leaves it as it was. A side file left by an earlier grid of the name (its georeference turned)
// goes with that grid: the new one lands where the surface lies.
TEST_F(FlowDirectionCommand, AStoredGridStaysAndAStaleSideFileGoes)
{
    namespace fs = std::filesystem;
    AddGrid("NerinDEM", Dem());
    Run("clsFlowDirection");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Flow direction operation successfully completed!"});
    // The path is taken while the output layer is still in the map, since the layers are cleared
    // next.
    const fs::path stored = OutputGrid("FlowDirGrid").Path();
    const fs::path sideFile = stored.string() + ".aux.xml";
    // Only the file is left of the first run, so the second run meets the stored grid and not a
    // layer of that name.
    app().Document()->FocusMap()->ClearLayers();
    AddGrid("NerinDEM", Dem());
    std::string before;
    {
        // The block closes the file before the next run, so the test holds no open handle on it
        // while the command decides about the name.
        std::ifstream in(stored, std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), {});
    }
    Run("clsFlowDirection");
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "MakePermanentGrid:The raster FlowDirGrid already exists in " +
                               stored.parent_path().string() + ".");
    EXPECT_EQ(messages[1], "Error occurred while computing flow directions!");
    // The refused run adds no layer, not even one for the grid already stored.
    EXPECT_FALSE(MapLayer("FlowDirGrid"));
    {
        std::ifstream in(stored, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    }

    // Only the grid is removed, so the name is free again while a side file can still stand beside
    // it.
    fs::remove(stored);
    // GDAL reads such a file along with the grid of that name. The two terms of 5 turn the grid,
    // so if the file stayed, the new output would not lie on the input.
    std::ofstream(sideFile) << "<PAMDataset><GeoTransform>500000, 30, 5, 4000000, 5, "
                               "-30</GeoTransform></PAMDataset>\n";
    // NerinDEM is still in the map from before the refused run, so it need not be added again.
    Run("clsFlowDirection");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Flow direction operation successfully completed!"});
    EXPECT_FALSE(fs::exists(sideFile));
    const auto input = platform::raster::RasterDataset::Open(Folder() / "input" / "NerinDEM.tif");
    EXPECT_EQ(OutputGrid("FlowDirGrid").Geometry(), input.Geometry());
    // Nothing half-written stays beside it, and the run's temporary grids are gone.
    for (const auto& entry : fs::directory_iterator(stored.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos) << entry.path();
    // Covers the refused run as well as the two that succeeded, since all three used this folder.
    for (const auto& entry : fs::directory_iterator(platform::sys::TempPath()))
        EXPECT_NE(entry.path().extension(), ".tif") << entry.path();
}

TEST_F(FlowDirectionCommand, RefusesTheLayoutViewAndSendsNoRequest)
{
    AddGrid("NerinDEM", Dem());
    app().Document()->SetActiveView(platform::host::ViewKind::PageLayout);
    Run("clsFlowDirection");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Quellith will not run in Layout View. Please "
                                                   "switch back to Map View and try again!"});
    // The refusal must come before the user is asked for layers, so the dialog has not been shown
    // even once.
    EXPECT_EQ(dialog().shown, 0);
    EXPECT_FALSE(MapLayer("FlowDirGrid"));
}

TEST_F(FlowDirectionCommand, CancelledLayerDialogEndsWithoutAnyMessage)
{
    AddGrid("NerinDEM", Dem());
    // A cancel is the user's own choice and not an error, so neither the success text nor the
    // error text may appear.
    dialog().cancel = true;
    Run("clsFlowDirection");
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(MapLayer("FlowDirGrid"));
}

TEST_F(FlowDirectionCommand, MissingSurfaceIsReportedByTheWorkerThenTheDriver)
{
    // The map holds no layers. The worker catches its own error and reports it with its source and
    // number, and the command's general error text follows, so the order of the two messages is
    // part of the test.
    Run("clsFlowDirection");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "FlowDirectionWk:20003:Problem with input layers. Operation cancelled!",
                  "Error occurred while computing flow directions!"}));
    EXPECT_FALSE(MapLayer("FlowDirGrid"));
}

} // namespace
} // namespace tools::terrain
