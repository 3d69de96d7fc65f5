/*
 * Describes the flow accumulation command to its base class, with the layers it asks for and the
 * texts it reports, and leaves the work to modTerrain::AccumulationWorker.
 */
#include "tools/terrain/clsFlowAccumulation.h"

#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

LayerRequest clsFlowAccumulation::Request() const
{
    // The lists match by position: the first entries describe FlowDirGrid, an input that must be
    // given, the second FlowAccGrid, which the run creates.
    LayerRequest request;
    request.tags = "FlowDirGrid, FlowAccGrid ";
    request.inputs = "1, 0";
    request.creation = "0, 1";
    request.layerTypes = "1,1";
    request.shapeTypes = "7,7";
    request.allowNull = "False, True";
    return request;
}

DriverTexts clsFlowAccumulation::Texts() const
{
    return {"Flow Accumulation", "FlowAccumulation",
            "Flow accumulation operation successfully completed!",
            "Error occurred during flow accumulation!"};
}

std::int32_t clsFlowAccumulation::Worker(framework::QvProgWorkMgr& manager,
                                         const std::shared_ptr<framework::QvLayers>& layers,
                                         const std::string& title)
{
    return modTerrain::AccumulationWorker(
        Application().get(), manager, layers, title,
        {"FlowAccumulationWk", "", "FlowAccGrid", "FromFlowAccumulation: pRasterIsNothing"});
}

} // namespace tools::terrain
