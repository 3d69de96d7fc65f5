/*
 * Declares the layers and message texts of the catchment grid command and supplies its one grid
 * operation. Worker keeps no run logic of its own: it hands the layer tags, the texts and a
 * callback to modTerrain::TwoGridWorker. That function opens and aligns both grids, runs the
 * callback, writes the result and passes the Threshold tag on.
 */
#include "tools/terrain/clsWatershedDelineation.h"

#include "platform/analysis/FlowDirection.h"
#include "tools/terrain/TerrainSteps.h"
#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

LayerRequest clsWatershedDelineation::Request() const
{
    LayerRequest request;
    // The lists run in parallel: the first two tags are inputs, the third is created.
    request.tags = "FlowDirGrid,LinkGrid,CatchmentGrid";
    request.inputs = "1,1,0";
    request.creation = "0,0,1";
    request.layerTypes = "1,1,1";
    return request;
}

DriverTexts clsWatershedDelineation::Texts() const
{
    return {"Catchment Grid Delineation", "CatchmentGridDelineation",
            "Catchment grid delineation operation successfully completed!",
            "Error occurred while delineating Catchment grid!"};
}

std::int32_t clsWatershedDelineation::Worker(framework::QvProgWorkMgr& manager,
                                             const std::shared_ptr<framework::QvLayers>& layers,
                                             const std::string& title)
{
    namespace analysis = platform::analysis;
    return modTerrain::TwoGridWorker(
        Application().get(), manager, layers, title,
        {"CatchmentGridDelineationWk", "FlowDirGrid", "LinkGrid", "CatchmentGrid",
         "FromCatchmentGridDelineation: pRasterIsNothing",
         [](platform::raster::AnyGrid&& directions, platform::raster::AnyGrid&& links) {
             // The direction grid is moved into the conversion, so nothing may use it afterwards;
             // the link grid is only passed along.
             return platform::raster::AnyGrid(steps::CatchmentGrid(
                 analysis::AsFlowDirectionInPlace(std::move(directions), "FlowDirGrid"), links));
         }});
}

} // namespace tools::terrain
