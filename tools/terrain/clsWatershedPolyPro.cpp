/*
 * Turns the catchment grid into polygon features. Request names one raster input and one feature
 * class to create together with its two fields, and Worker does the run. Worker opens the vector
 * run, sets the raster environment from the grid, lets steps::CatchmentPolygons fill the class,
 * then copies the Threshold tag and redraws the map. Whatever is thrown on the way ends in one
 * handler that turns it into the returned status.
 */
#include "tools/terrain/clsWatershedPolyPro.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/terrain/TerrainSteps.h"
#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

namespace
{

constexpr const char* kSource = "CatchmentPolyProcWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

} // namespace

LayerRequest clsWatershedPolyPro::Request() const
{
    LayerRequest request;
    request.tags = "CatchmentGrid,Catchment";
    request.inputs = "1,0";
    request.creation = "0,1";
    request.layerTypes = "1,0";
    // Each position describes the same layer in every list: the grid comes first with shape type
    // 7, the polygon class second with shape type 4.
    request.shapeTypes = "7,4";
    request.names = "CatchmentGrid,Catchment";
    request.fieldDefinitions = {"Catchment, NerinID, 0 , 1, 8, 0, 1, NerinID, NerinID, NerinID",
                                "Catchment, GridID, 0, 1, 8, 0, 1, GridID, GridID, GridID"};
    return request;
}

DriverTexts clsWatershedPolyPro::Texts() const
{
    return {"Catchment Polygon Processing", "WatershedPolyProcWp",
            "Catchment polygon processing successfully completed!",
            "Error occurred while Catchment polygon processing!"};
}

std::int32_t clsWatershedPolyPro::Worker(framework::QvProgWorkMgr& manager,
                                         const std::shared_ptr<framework::QvLayers>& layers,
                                         const std::string& title)
{
    const auto app = Application();
    auto& utils = shell::Quellith9Context::Instance().Utils();
    std::int32_t status = 0;
    // Declared outside the try block, so the run object still exists while an error is being
    // reported.
    modTerrain::RasterRun run(app.get());
    try {
        modTerrain::OpenVectorWorker(*app, manager, layers, title, kSource);
        const auto grid = modTerrain::InputRaster(*layers, "CatchmentGrid", kSource, kBadLayers);
        run.SetEnvironment(manager, grid);
        const auto output = modTerrain::LayerOf(*layers, "Catchment");
        // The features need a configured target layer, so a run without one stops with 20003
        // before any polygon work begins.
        if (!output)
            modTerrain::Raise(20003, kSource, kBadLayers);

        run.Busy();
        status = steps::CatchmentPolygons(*app, manager, utils, grid.Read(), grid.Name(),
                                          grid.GetSpatialReference().wkt, *output, output->Alias(),
                                          kSource)
                     .status;
        // The polygons carry the same threshold as the grid they came from; without a source layer
        // the tag is left alone.
        if (const auto source = modTerrain::LayerOf(*layers, "CatchmentGrid"))
            output->SetTagValue("Threshold", source->GetTagValue("Threshold"));
        // Document and focus map are both tested, because a run without an open map has nothing to
        // redraw.
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain
