#include "tools/terrain/clsFlowDirection.h"

#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/terrain/TerrainSteps.h"
#include "tools/terrain/modTerrain.h"

#include <optional>

namespace tools::terrain
{

namespace
{

constexpr const char* kSource = "FlowDirectionWk";
constexpr const char* kNoLayers = "Problem with the input layers. Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers. Operation cancelled!";

} // namespace

LayerRequest clsFlowDirection::Request() const
{
    LayerRequest request;
    request.tags = "NerinDEM,ExtWallPoly,FlowDirGrid";
    request.inputs = "1,1,0";
    request.creation = "0,0,1";
    request.layerTypes = "1,0,1";
    request.shapeTypes = "7,4,7";
    request.allowNull = "False,True,True";
    return request;
}

DriverTexts clsFlowDirection::Texts() const
{
    return {"Flow Direction", "FlowDirection", "Flow direction operation successfully completed!",
            "Error occurred while computing flow directions!"};
}

std::int32_t clsFlowDirection::Worker(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers,
                                      const std::string& title)
{
    std::int32_t status = 0;
    modTerrain::RasterRun run(Application().get());
    try {
        modTerrain::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto surface = modTerrain::InputRaster(*layers, "NerinDEM", kSource, kBadLayers);
        const auto wall = modTerrain::LayerOf(*layers, "ExtWallPoly");
        const auto& environment = run.SetEnvironment(manager, surface);
        // The steepest drops of a geographic grid are over its cells' lengths on the ground.
        if (surface.Geometry().IsGeographic())
            shell::Quellith9Context::Instance().Utils().SetMsg(
                surface.Name() +
                " is a geographic grid: distances between its cells are measured on its "
                "ellipsoid.");

        // The wall polygons are read before the directions, so that a layer that cannot be
        // used stops the run before its longest step.
        std::optional<modTerrain::LayerFeatures> wallPolygons;
        if (wall && wall->pLayer()) {
            wallPolygons = modTerrain::ReadLayerFeatures(
                *wall->pLayer(), surface.GetSpatialReference().wkt, false, kSource);
            if (wallPolygons->count == 0)
                modTerrain::Raise(20003, kSource,
                                  "Problem with input layer for Outer Wall: " + wall->Name() + ".");
        }

        run.Busy();
        // The DEM is read for the directions alone, which keep their working state in its cells
        // and let it go before the result is written.
        const auto readDem = [&] { return modTerrain::ReadAligned(surface, environment); };
        const platform::raster::AnyGrid directions = steps::FlowDirection(
            readDem(), readDem, wallPolygons ? &*wallPolygons : nullptr, environment);

        status = modTerrain::WriteOutputGrid(*Application(), *layers, "FlowDirGrid", directions,
                                             environment, "fdrtemp",
                                             "FromFlowDirection: pRasterIsNothing");
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain
