/*
 * Copies 3D lines into an output layer with smoothed elevations. Request declares the two layers
 * and the link field, and Worker describes the run in a LineCopyWork whose shape callback smooths
 * one line at a time. The loop over the lines belongs to modLineCopy::Worker.
 */
#include "tools/watershed/clsSmooth3DLine.h"

#include "platform/host/Application.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/watershed/modLineCopy.h"

#include <optional>

namespace tools::watershed
{

shell::LayerRequest clsSmooth3DLine::Request() const
{
    shell::LayerRequest request;
    request.tags = request.names = request.descriptions = request.aliases = "Line3D,SmoothLine3D";
    request.inputs = "1,0";
    request.creation = "0,2";
    request.layerTypes = "0,0";
    request.shapeTypes = "3,3";
    request.featureTypes = "1,1";
    // Line3DID is repeated as linkTag in Worker, and both have to change together.
    request.fieldDefinitions = {
        "Line3D, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "SmoothLine3D, Line3DID, 0, 1, 8, 0, 1, Line3DID, Line3DID, Line3DID"};
    return request;
}

shell::DriverTexts clsSmooth3DLine::Texts() const
{
    return {"Smooth 3D Line", "Smooth3DLineWp", "Smoothing 3D Line successfully completed!",
            "Error occurred while smoothing 3D Lines!"};
}

std::int32_t clsSmooth3DLine::Worker(framework::QvProgWorkMgr& manager,
                                     const std::shared_ptr<framework::QvLayers>& layers,
                                     const std::string& title)
{
    modLineCopy::LineCopyWork work;
    work.source = "Smooth3DLineWk";
    work.inputTag = "Line3D";
    work.outputTag = "SmoothLine3D";
    work.linkTag = "Line3DID";
    work.rangeText = "Smoothing 3D lines.";
    work.statusText = "Smoothing 3D lines..";
    work.stepText = "Smoothing 3D Line";
    work.operationName = "SmoothLine3D";
    // No prepare step is set, because smoothing needs nothing but the line itself.
    work.shape = [](const platform::geometry::Geometry& line,
                    std::string&) -> std::optional<platform::geometry::Geometry> {
        platform::geometry::Geometry smoothed;
        std::string unused;
        // A false result becomes nullopt, which tells the driver that this line has no output
        // shape. The third argument only completes the call; its text is not read.
        if (!shell::modQuellithFunctions::SmoothZCurve(line, smoothed, unused))
            return std::nullopt;
        return smoothed;
    };
    return modLineCopy::Worker(*Application(), manager, layers, title, work);
}

} // namespace tools::watershed
