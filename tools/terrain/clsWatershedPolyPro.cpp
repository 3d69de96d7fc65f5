#include "tools/terrain/clsWatershedPolyPro.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"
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
    namespace fns = shell::modQuellithFunctions;
    const auto app = Application();
    auto& utils = shell::Quellith9Context::Instance().Utils();
    std::int32_t status = 0;
    std::shared_ptr<platform::gdb::Workspace> scratch;
    std::string polygonName, dissolveName;
    modTerrain::RasterRun run(app.get());
    try {
        modTerrain::OpenVectorWorker(*app, manager, layers, title, kSource);
        const auto grid = modTerrain::InputRaster(*layers, "CatchmentGrid", kSource, kBadLayers);
        run.SetEnvironment(manager, grid);
        const auto output = modTerrain::LayerOf(*layers, "Catchment");
        if (!output)
            modTerrain::Raise(20003, kSource, kBadLayers);
        std::string location = output->TargetLocation();
        const auto target = utils.OpenVectorWorkSpace(location, app->hWnd());
        scratch = modTerrain::TemporaryGeodatabase();
        if (!target || !scratch)
            modTerrain::Raise(
                20003, kSource,
                "Could not create the Catchment feature class in the target dataset.");

        run.Busy();
        utils.SetMsg("Converting Catchment Grid to Polygon ..");
        polygonName = modTerrain::FreeTemporaryClassName(scratch, "xxtch");
        const auto polygons = fns::ConvertRasterToPolygons(grid, scratch, polygonName, false);
        if (!polygons)
            modTerrain::Raise(20003, kSource, "Could not convert Grid to Polygon!");
        const auto polygonLayer = modTerrain::FeatureLayerOn(polygons);

        utils.SetMsg("Dissolving Catchment Polygon ..");
        dissolveName = modTerrain::FreeTemporaryClassName(scratch, "xxdis");
        const auto dissolvedLayer = fns::DissolveFeatureLayer(
            *polygonLayer, scratch, "GRIDCODE", "Dissolve.Shape,Minimum.GRIDCODE", dissolveName);
        if (!dissolvedLayer)
            modTerrain::Raise(20003, kSource, "Could not dissolve the Polygon!");
        const auto dissolved = fns::FeatureClassOfLayer(*dissolvedLayer);

        const auto created =
            modTerrain::CreateTargetClass(manager, *output, target, grid.GetSpatialReference().wkt);
        if (!created)
            modTerrain::Raise(
                20003, kSource,
                "Could not create the Catchment feature class in the target dataset.");
        // The fields go in through the target's own connection, which copies into it next.
        modTerrain::SetUpTargetClass(*app, *output, created, "GRIDCODE", output->Alias());

        std::string targetName = output->Name();
        auto targetWorkspace = target;
        utils.CopyFeatureClassWithData(app.get(), dissolved, output->TargetDatasets(), targetName,
                                       targetWorkspace, 2);
        const auto written = modTerrain::TargetClass(*output, target);
        if (!written)
            modTerrain::Raise(
                20003, kSource,
                "Could not create the Catchment feature class in the target dataset.");
        modTerrain::DeleteClassQuietly(scratch, polygonName);
        modTerrain::DeleteClassQuietly(scratch, dissolveName);
        output->SetpLayer(modTerrain::FeatureLayerOn(written));

        std::shared_ptr<platform::gdb::Table> table = written;
        status = fns::AssignNerinIDGridID(app.get(), *output, table, "GRIDCODE");
        if (status != 0 && status != 20000)
            modTerrain::Raise(20003, kSource, "Could not populate NerinID and GridID!");
        modTerrain::DeleteFirstFieldOf(*written, {"GRIDCODE", "GRID_CODE"});
        if (const auto source = modTerrain::LayerOf(*layers, "CatchmentGrid"))
            output->SetTagValue("Threshold", source->GetTagValue("Threshold"));
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
        modTerrain::DeleteClassQuietly(scratch, polygonName);
        modTerrain::DeleteClassQuietly(scratch, dissolveName);
    }
    return status;
}

} // namespace tools::terrain
