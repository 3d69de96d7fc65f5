/*
 * Ties the flow path parameter command to the shared modFlowPathParams code, with the Z values of
 * the lines as the source of elevations.
 */
#include "tools/watershed/clsFlowPathParameters3D.h"

#include "platform/host/Application.h"
#include "tools/watershed/modFlowPathParams.h"

namespace tools::watershed
{

shell::LayerRequest clsFlowPathParameters3D::Request() const
{
    return modFlowPathParams::Request(modFlowPathParams::ElevationSource::Line);
}

shell::DriverTexts clsFlowPathParameters3D::Texts() const
{
    return {"Flow Path Parameters from 3D Line", "FlowpathParameters3DWp",
            "Flow path parameters computation successfully completed!",
            "Error occurred while flow path parameters computation!"};
}

std::int32_t clsFlowPathParameters3D::Worker(framework::QvProgWorkMgr& manager,
                                             const std::shared_ptr<framework::QvLayers>& layers,
                                             const std::string& title)
{
    // Line has to be passed here as in Request; a different source would make the worker look for
    // layers that were not asked for.
    return modFlowPathParams::Worker(*Application(), manager, layers, title,
                                     modFlowPathParams::ElevationSource::Line);
}

} // namespace tools::watershed
