/*
 * Asks the framework for two grids, the catchment polygons and an output point class, then turns
 * the cells of largest accumulation in each catchment into points. The worker brings both grids
 * onto one environment, leaves the computation and the storing to steps::DrainagePoints, and then
 * shows the result in the map. Problems with the layers are raised as exceptions, which a single
 * handler turns into the returned status.
 */
#include "tools/terrain/clsDrainagePoint.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/gdb/FeatureClass.h"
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

namespace gdb = platform::gdb;

constexpr const char* kSource = "DrainagePointProcWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

} // namespace

LayerRequest clsDrainagePoint::Request() const
{
    // The comma lists run in parallel, so an entry belongs to the tag at the same position.
    // DrainagePoint is fourth and thus has 0 in inputs, 3 in creation, 0 in layerTypes and 1 in
    // shapeTypes. A role added to one list has to be added to all of them at the same place.
    LayerRequest request;
    request.tags = "FlowAccGrid,CatchmentGrid,Catchment,DrainagePoint";
    request.inputs = "1,1,1,0";
    request.creation = "0,0,0,3";
    request.layerTypes = "1,1,0,0";
    request.shapeTypes = "7,7,4,1";
    request.names = "FlowAccGrid,CatchmentGrid,Catchment,DrainagePoint";
    // The first item of a definition names the layer it applies to. The last entry concerns the
    // input Catchment, whose NerinID supplies the DrainID of the points: without that field the
    // command ends with a field definition error.
    request.fieldDefinitions = {"DrainagePoint, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
                                "DrainagePoint, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID",
                                "DrainagePoint, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
                                "Catchment, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID"};
    return request;
}

DriverTexts clsDrainagePoint::Texts() const
{
    return {"Drainage Point Processing", "DrainagePointProcWp",
            "Drainage Point processing successfully completed!",
            "Error occurred while Drainage Point processing!"};
}

void clsDrainagePoint::Run()
{
    // Pending events are handled before the driver starts; without an application this step is
    // skipped.
    if (const auto app = Application())
        app->DoEvents();
    Driver(false);
}

std::int32_t clsDrainagePoint::Worker(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers,
                                      const std::string& title)
{
    const auto app = Application();
    auto& utils = shell::Quellith9Context::Instance().Utils();
    std::int32_t status = 0;
    // Declared outside the try block so that it still exists while the handler reports an error.
    // The environment used below is a reference obtained from it.
    modTerrain::RasterRun run(app.get());
    try {
        modTerrain::OpenVectorWorker(*app, manager, layers, title, kSource);
        run.Busy();
        const auto accumulation =
            modTerrain::InputRaster(*layers, "FlowAccGrid", kSource, kBadLayers);
        const auto zones = modTerrain::InputRaster(*layers, "CatchmentGrid", kSource, kBadLayers);
        const auto output = modTerrain::LayerOf(*layers, "DrainagePoint");
        // The output needs a layer behind its role, not just the role's entry, since the points
        // are written to it.
        if (!output || !output->pLayer())
            modTerrain::Raise(
                20003, kSource,
                "Could not create the DrainagePoint feature class in the target dataset.");
        const auto catchmentLayer = modTerrain::LayerOf(*layers, "Catchment");
        if (!catchmentLayer)
            modTerrain::Raise(20003, kSource, kBadLayers);
        // CatchmentGrid sets the environment and both grids are read aligned to it, so that the
        // same row and column mean the same place in both.
        const auto& environment = run.SetEnvironment(manager, zones);

        status = steps::DrainagePoints(
            *app, utils, modTerrain::ReadAligned(accumulation, environment),
            modTerrain::ReadAligned(zones, environment), environment, *catchmentLayer, *output,
            modTerrain::DebugGrids::Of(manager), kSource);
        // The output joins the map only if its table can be found and is a feature class;
        // otherwise the display is skipped and the status stays as it was.
        if (const auto table = utils.TableOfDefinition(*output))
            if (const auto shown = std::dynamic_pointer_cast<gdb::FeatureClass>(table))
                modTerrain::ShowOutputInMap(*app, *output, shown);
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    } catch (...) {
        // The handler catches everything, so the caller learns of a failure from the status alone.
        // The map is refreshed here too, because an exception skips the refresh at the end of the
        // try block.
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    }
    return status;
}

} // namespace tools::terrain
