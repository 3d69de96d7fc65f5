/*
 * Sets up flow accumulation with weights. Request lists the direction grid and the weight grid as
 * required inputs and the accumulation as the output. Worker passes the tags and texts to
 * modTerrain::AccumulationWorker, which does the reading, computing and writing.
 */
#include "tools/terrain/clsWeightFac.h"

#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

LayerRequest clsWeightFac::Request() const
{
    LayerRequest request;
    request.tags = "FlowDirGrid, WeightGrid, WeightedFac";
    request.inputs = "1, 1, 0";
    request.creation = "0, 0 , 1";
    request.layerTypes = "1,1,1";
    request.shapeTypes = "7,7,7";
    request.allowNull = "False, False, True";
    return request;
}

DriverTexts clsWeightFac::Texts() const
{
    return {"Weighted Flow Accumulation", "Weighted Flow Accumulation",
            "Weighted Flow Accumulation operation successfully completed!",
            "Error occurred during Weighted Flow Accumulation!"};
}

std::int32_t clsWeightFac::Worker(framework::QvProgWorkMgr& manager,
                                  const std::shared_ptr<framework::QvLayers>& layers,
                                  const std::string& title)
{
    // The weight tag is what makes this a weighted run: AccumulationWorker opens a second grid
    // only when that tag is not empty.
    return modTerrain::AccumulationWorker(Application().get(), manager, layers, title,
                                          {"WeightedFlowAccumulationWk", "WeightGrid",
                                           "WeightedFac",
                                           "FromWeightedFlowAccumulation: pRasterIsNothing"});
}

} // namespace tools::terrain
