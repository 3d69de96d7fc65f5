/*
 * Connects the Build Walls form and its map layers to the wall computation in steps::BuildWalls.
 * Run puts the configured numbers into the form and starts the driver; Worker later takes the
 * numbers from the form, not from the members, so what the user typed counts. Worker checks and
 * reads the layers first, then computes, then writes WalledDEM. Exceptions on the way become an
 * error number in its one catch block.
 */
#include "tools/terrain/clsBuildWalls.h"

#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/com/Variant.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "tools/terrain/TerrainSteps.h"
#include "tools/terrain/modTerrain.h"

#include <cmath>
#include <limits>

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;
namespace raster = platform::raster;
using platform::geometry::GeometryType;

constexpr const char* kSource = "BuildWallsWk";
constexpr const char* kNoLayers = "Problem with the input layers,Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

// The features of a wall layer, or nothing when the layer is not given; a layer without
// features, or of a kind the wall cannot take, is refused with the wall's text.
std::optional<modTerrain::LayerFeatures>
WallFeatures(const std::shared_ptr<framework::QvLayer>& definition, const std::string& gridWkt,
             bool ringsAsLines, std::initializer_list<GeometryType> kinds, const std::string& wall)
{
    // An empty optional means that no such wall is wanted, which is allowed. A layer that was
    // given but holds nothing usable throws below, so it is not dropped silently.
    if (!definition || !definition->pLayer())
        return std::nullopt;
    auto features =
        modTerrain::ReadLayerFeatures(*definition->pLayer(), gridWkt, ringsAsLines, kSource);
    if (features.count == 0 || std::find(kinds.begin(), kinds.end(), features.type) == kinds.end())
        modTerrain::Raise(20003, kSource,
                          "Problem with input layer for " + wall + ": " + definition->Name() + ".");
    return features;
}

} // namespace

LayerRequest clsBuildWalls::Request() const
{
    // The lists run in parallel: the same position in each describes the same tag. ExtWallPoly is
    // position 1 counted from 0, which is also its cboInputs index in the form. A new tag needs an
    // entry in every list.
    LayerRequest request;
    request.tags = "DEM,ExtWallPoly,IntWallFeature,BreachLine,WalledDEM";
    request.inputs = "1,1,1,1,0";
    request.creation = "0,0,0,0,1";
    request.layerTypes = "1,0,0,0,1";
    request.shapeTypes = "7,4,7,3,7";
    // Each wall layer may be left out on its own, so Worker has to check that at least one wall
    // was given.
    request.allowNull = "False, True ,True, True, True";
    return request;
}

DriverTexts clsBuildWalls::Texts() const
{
    return {"Build Walls", "BuildWalls", "Build Walls operation successfully completed!",
            "Error occurred while building walls!"};
}

void clsBuildWalls::Run()
{
    // A missing or non-numeric setting falls back to no buffer and a height of 10000.
    m_wallBuffer = ParameterNumber(FunctionParam("WallBufferNumCells")).value_or(0);
    m_breachBuffer = ParameterNumber(FunctionParam("BreachLineBufferNumCells")).value_or(0);
    m_wallHeight = ParameterNumber(FunctionParam("WallHeight")).value_or(10000);
    auto& form = LoadedForm();
    form.txtWallHeight.SetText(platform::com::FormatDouble(m_wallHeight));
    form.txtWallBuffer.SetText(platform::com::FormatDouble(m_wallBuffer));
    form.txtBreachLineBuffer.SetText(platform::com::FormatDouble(m_breachBuffer));
    Driver(false);
}

std::int32_t clsBuildWalls::Worker(framework::QvProgWorkMgr& manager,
                                   const std::shared_ptr<framework::QvLayers>& layers,
                                   const std::string& title)
{
    std::int32_t status = 0;
    modTerrain::RasterRun run(Application().get());
    try {
        modTerrain::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto dem = modTerrain::OpenInputRaster(*layers, "DEM", kSource, kBadLayers);
        const auto outer = modTerrain::LayerOf(*layers, "ExtWallPoly");
        const auto inner = modTerrain::LayerOf(*layers, "IntWallFeature");
        // Breach lines alone are not enough: they only take walls away, so an outer or an inner
        // wall must be there.
        if (!(outer && outer->pLayer()) && !(inner && inner->pLayer()))
            modTerrain::Raise(20003, kSource,
                              "Problem with internal/external wall layers,Operation cancelled!");
        const auto& environment = run.SetEnvironment(manager, dem);
        const auto breach = modTerrain::LayerOf(*layers, "BreachLine");
        run.Busy();
        // Unlike the buffers, which count as 0 when their text is no number, the height has no
        // fallback here and stops the run.
        const auto height = ParameterNumber(Form().txtWallHeight.Text());
        if (!height)
            modTerrain::Raise(20003, kSource, "Please enter a numeric value for the wall height.");
        const double cell = dem.CellSizeX();
        // The form gives the buffer in cells, the computation wants map units. With 30 m cells, 2
        // gives 60 m, and so does -2, since the sign is dropped.
        const double wallBuffer =
            std::abs(ParameterNumber(Form().txtWallBuffer.Text()).value_or(0) * cell);
        const double breachBuffer =
            std::abs(ParameterNumber(Form().txtBreachLineBuffer.Text()).value_or(0) * cell);

        // Every layer is read, and refused, before anything is computed.
        const std::string wkt = dem.GetSpatialReference().wkt;
        // Inner polygons are read with their rings as lines, because the wall follows the
        // boundary; outer polygons keep their area, which decides what is inside.
        const auto innerFeatures = WallFeatures(
            inner, wkt, true, {GeometryType::Point, GeometryType::Polyline, GeometryType::Polygon},
            "Inner Wall");
        const auto outerFeatures =
            WallFeatures(outer, wkt, false, {GeometryType::Polygon}, "Outer Wall");
        const auto breachFeatures =
            WallFeatures(breach, wkt, false, {GeometryType::Polyline}, "Breach Line");
        const std::string demLayer = modTerrain::LayerOf(*layers, "DEM")->pLayer()->Name();
        steps::WallInput walls;
        // These pointers refer to the optionals above, which must stay alive and unchanged until
        // BuildWalls returns. Null stands for a wall that is not given.
        walls.inner = innerFeatures ? &*innerFeatures : nullptr;
        walls.outer = outerFeatures ? &*outerFeatures : nullptr;
        walls.breach = breachFeatures ? &*breachFeatures : nullptr;
        walls.outerLayerName = outer && outer->pLayer() ? outer->pLayer()->Name() : std::string();
        walls.height = *height;
        walls.wallBuffer = wallBuffer;
        walls.breachBuffer = breachBuffer;
        auto walled = steps::BuildWalls(modTerrain::ReadInputCells(dem, demLayer, kSource),
                                        dem.Name(), walls, environment, kSource);

        // The environment comes from the result, not from the DEM: with an outer wall the output
        // covers other rows and columns than the input.
        status = modTerrain::WriteOutputGrid(*Application(), *layers, "WalledDEM", walled.grid,
                                             walled.environment, "walltemp",
                                             "FromBuildWalls: pRasterIsNothing");
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain
