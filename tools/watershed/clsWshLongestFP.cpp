/*
 * Sets up the longest flow path command: the layers it asks for, its texts and the step that makes
 * one area's path. Worker fills a PathWork and hands it to modLongestPath::PathWorker, giving it a
 * prepare function that takes the run and returns a second function for the single area. That
 * second function traces on the run's flow directions and either returns the traced path or raises
 * an error, so a missing path is reported as an error.
 */
#include "tools/watershed/clsWshLongestFP.h"

#include "basin/common/LongestFlowPathTrace.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modLongestPath.h"

namespace tools::watershed
{

namespace
{

namespace common = basin::common;
namespace geo = platform::geometry;
constexpr const char* kSource = "LongestFlowpathWk";

} // namespace

shell::LayerRequest clsWshLongestFP::Request() const
{
    // The comma lists are parallel and read by position: the third entries 0, 2, 0 and 3 of
    // inputs, creation, layerTypes and shapeTypes all belong to LongestFlowPath. A tag added to
    // one list needs an entry in each of the others.
    shell::LayerRequest request;
    request.tags = "DrainageArea,FlowDirGrid,LongestFlowPath";
    request.inputs = "1,1,0";
    request.creation = "0,0,2";
    request.layerTypes = "0,1,0";
    request.shapeTypes = "4,7,3";
    request.featureTypes = "1,1,1";
    request.names = "DrainageArea,FlowDirGrid,LongestFlowPath";
    request.descriptions = "DrainageArea,FlowDirGrid,Longest Flow Path";
    request.aliases = "DrainageArea,FlowDirGrid,LongestFlowPath";
    request.fieldDefinitions = {
        "DrainageArea, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "LongestFlowPath, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID"};
    return request;
}

shell::DriverTexts clsWshLongestFP::Texts() const
{
    return {"Longest Flow path", "LongestFlowpathWp",
            "Longest flow path computation successfully completed!",
            "Error occurred while Longest flow path computation!"};
}

std::int32_t clsWshLongestFP::Worker(framework::QvProgWorkMgr& manager,
                                     const std::shared_ptr<framework::QvLayers>& layers,
                                     const std::string& title)
{
    modLongestPath::PathWork work;
    work.source = kSource;
    work.areaTag = "DrainageArea";
    work.rangeText = "Computing longest flow path.";
    work.drainageArea = true;
    work.restoreSelection = true;
    // The returned function keeps references to run and manager, so both must live as long as it
    // is called.
    work.prepare = [&](modLongestPath::AreaRun& run) {
        return [&run, &manager](const modLongestPath::Area& area) -> geo::Geometry {
            common::TraceGrids grids;
            // The grids are asked for only at a debug level above 0; otherwise the trace gets a
            // null pointer and grids stays as constructed.
            const auto trace = common::TraceLongestFlowPath(
                run.FlowDirections(), area.shape, &manager, common::TraceGrid::Whole, true,
                &run.Cells(), manager.iProgDebug() > 0 ? &grids : nullptr, &run.Inlets(manager));
            // Shown before the outcome is judged, so the grids of a failed trace can be looked at
            // too.
            run.ShowTraceGrids(manager, grids);
            const std::string id = area.nerinId.ToString();
            switch (trace.outcome) {
            case common::TraceOutcome::Traced:
                return trace.path;
            case common::TraceOutcome::Failed:
                throw platform::Error(trace.errorNumber, kSource, trace.errorDescription);
            case common::TraceOutcome::NoPath:
                shell::modWorker::Raise(20003, kSource,
                                        "No flow path could be traced from the inlet of the "
                                        "drainage area with NerinID " +
                                            id + "!");
            // Catches each outcome not named above and reports it as a missing inlet cell; a new
            // outcome needs its own case to get its own text.
            default:
                shell::modWorker::Raise(20003, kSource,
                                        "No inlet cell was found on the boundary of the drainage "
                                        "area with NerinID " +
                                            id + "!");
            }
        };
    };
    return modLongestPath::PathWorker(*Application(), manager, layers, title, work);
}

} // namespace tools::watershed
