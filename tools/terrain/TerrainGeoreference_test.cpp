// The grids of the terrain chain lie where their input lies: the same geotransform, as GDAL reads
// it, for cells of any shape, stored north-up or south-up, projected or geographic.
#include "platform/analysis/Fill.h"
#include "platform/host/Layer.h"
#include "platform/raster/RasterDataset.h"
#include "platform/raster/SpatialReference.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/GdalFile.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace tools::terrain
{
namespace
{

using platform::testkit::GdalFile;

// Each case writes a DEM, runs the chain on it and reads the output files back, so the checks rest
// on what was stored on disk.
class TerrainGeoreference : public testing_support::TerrainCommandTest
{
  protected:
    bool WithFrameworkDialog() const override { return true; }

    /// A filled fractal DEM on the geotransform, written as "NerinDEM" and added to the map.
    void AddDem(const std::array<double, 6>& transform, int epsg)
    {
        // Columns come before rows. The heights are made and filled before the transform is
        // applied, so neither step can depend on the case.
        auto dem = platform::testkit::FractalDem(40, 30, 11);
        platform::analysis::Fill(dem);
        dem.SetGeometry(platform::raster::GridGeometry::FromGeoTransform(transform, 40, 30));
        // The file name must agree with the data source below, which names the folder and the
        // dataset without its extension.
        const auto path = Folder() / "input" / "NerinDEM.tif";
        platform::raster::RasterDataset::Create(
            path, dem, platform::raster::SpatialReference::FromEpsg(epsg).wkt);
        app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Raster, "NerinDEM",
            platform::host::DataSource{(Folder() / "input").string(), "NerinDEM", "GeoTIFF"}));
    }

    GdalFile OutputFile(const std::string& layerName)
    {
        const auto layer = MapLayer(layerName);
        if (!layer)
            return {};
        return GdalFile::Read(std::filesystem::path(layer->Source().workspace) /
                              (layer->Source().dataset + ".tif"));
    }
};

TEST_F(TerrainGeoreference, EveryGridHasTheGeotransformOfTheDem)
{
    struct Case {
        const char* name;
        std::array<double, 6> transform;
        int epsg;
    };
    // The last number is the y step: negative stores the northern row first, so case one runs from
    // 4400020 down to 4400020 - 30 * 10 = 4399720, while the south-up case climbs from 3999100 to
    // 4000000. The geographic case has slightly different x and y steps, so forcing its cells
    // square would show.
    for (const Case& c : {
             Case{"30 m x 10 m", {410985.0, 30.0, 0.0, 4400020.0, 0.0, -10.0}, 32613},
             Case{"south-up", {500000.0, 30.0, 0.0, 3999100.0, 0.0, 30.0}, 32613},
             Case{"5 minutes", {-105.0, 0.083334105, 0.0, 40.0, 0.0, -0.083333333}, 4326},
         }) {
        SCOPED_TRACE(c.name);
        AddDem(c.transform, c.epsg);
        app().GetStatusBar().ClearHistory();
        for (const char* command :
             {"clsFlowDirection", "clsFlowAccumulation", "clsStreamDefinition",
              "clsStreamSegmentation", "clsWatershedDelineation"})
            Run(command);
        // Flow Direction says once that a geographic grid's distances are on its ellipsoid.
        const auto& said = app().GetStatusBar().History();
        // Five commands run but at most one line is expected, so the other four must not repeat
        // it.
        EXPECT_EQ(std::count(said.begin(), said.end(),
                             "NerinDEM is a geographic grid: distances between its cells are "
                             "measured on its ellipsoid."),
                  c.epsg == 4326 ? 1 : 0);
        for (const char* grid :
             {"FlowDirGrid", "FlowAccGrid", "StreamGrid", "LinkGrid", "CatchmentGrid"}) {
            SCOPED_TRACE(grid);
            const GdalFile output = OutputFile(grid);
            EXPECT_EQ(output.cols, 40);
            EXPECT_EQ(output.rows, 30);
            // The six doubles are compared without a tolerance, so an origin or step recomputed
            // with rounding fails.
            EXPECT_EQ(output.geoTransform, c.transform);
        }
        // The next case looks its grids up by the same names, so this case's layers must go first.
        app().Document()->FocusMap()->ClearLayers();
    }
}

} // namespace
} // namespace tools::terrain
