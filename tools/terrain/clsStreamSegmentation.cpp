/*
 * Splits the stream grid into links along the flow directions and writes one value per link as
 * LinkGrid. Worker holds no steps of its own for reading, writing or errors: it hands the tags,
 * the error source and a function for the computation to the shared TwoGridWorker.
 */
#include "tools/terrain/clsStreamSegmentation.h"

#include "platform/analysis/FlowDirection.h"
#include "tools/terrain/TerrainSteps.h"
#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

LayerRequest clsStreamSegmentation::Request() const
{
    LayerRequest request;
    request.tags = "FlowDirGrid, StreamGrid, LinkGrid";
    request.inputs = "1,1,0";
    request.creation = "0,0,1";
    request.layerTypes = "1,1,1";
    request.shapeTypes = "7,7,7";
    request.allowNull = "False, False, True";
    return request;
}

DriverTexts clsStreamSegmentation::Texts() const
{
    return {"Stream Segmentation", "StreamSegmentation",
            "Stream segmentation operation successfully completed!",
            "Error occurred while segmenting streams!"};
}

std::int32_t clsStreamSegmentation::Worker(framework::QvProgWorkMgr& manager,
                                           const std::shared_ptr<framework::QvLayers>& layers,
                                           const std::string& title)
{
    namespace analysis = platform::analysis;
    return modTerrain::TwoGridWorker(
        Application().get(), manager, layers, title,
        {"StreamSegmentationWk", "FlowDirGrid", "StreamGrid", "LinkGrid",
         "FromStreamSegmentation: pRasterIsNothing",
         [](platform::raster::AnyGrid&& directions, platform::raster::AnyGrid&& streams) {
             // The function receives the directions first, in the order of the tags above, but
             // StreamSegmentation takes the streams first. The directions are moved and converted
             // in place, so they must not be used again afterwards.
             return platform::raster::AnyGrid(steps::StreamSegmentation(
                 streams, analysis::AsFlowDirectionInPlace(std::move(directions), "FlowDirGrid")));
         }});
}

} // namespace tools::terrain
