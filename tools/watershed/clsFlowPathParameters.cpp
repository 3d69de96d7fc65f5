/*
 * Ties the flow path parameter command to the shared modFlowPathParams code, with a grid as the
 * source of elevations.
 */
#include "tools/watershed/clsFlowPathParameters.h"

#include "platform/host/Application.h"
#include "tools/watershed/modFlowPathParams.h"

namespace tools::watershed
{

shell::LayerRequest clsFlowPathParameters::Request() const
{
    return modFlowPathParams::Request(modFlowPathParams::ElevationSource::Grid);
}

shell::DriverTexts clsFlowPathParameters::Texts() const
{
    return {"Flow Path Parameters from 2D Line", "FlowpathParametersWp",
            "Flow path parameters computation successfully completed!",
            "Error occurred while flow path parameters computation!"};
}

std::int32_t clsFlowPathParameters::Worker(framework::QvProgWorkMgr& manager,
                                           const std::shared_ptr<framework::QvLayers>& layers,
                                           const std::string& title)
{
    // Has to name the same elevation source as Request, because the layers asked for there are the
    // ones the shared worker finds here.
    return modFlowPathParams::Worker(*Application(), manager, layers, title,
                                     modFlowPathParams::ElevationSource::Grid);
}

} // namespace tools::watershed
