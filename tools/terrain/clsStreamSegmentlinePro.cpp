/*
 * Turns the stream links into the line layer DrainageLine, using the flow directions to trace
 * them. Worker aligns both grids to the direction grid, lets DrainageLines create the features and
 * passes the threshold tag of LinkGrid on to the lines. FindNextDownstreamIDSameFCWk is a separate
 * entry that works on an existing DrainageLine layer and needs no raster. Both methods report
 * errors through the same handler and return its status.
 */
#include "tools/terrain/clsStreamSegmentlinePro.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/FlowDirection.h"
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

namespace analysis = platform::analysis;

constexpr const char* kSource = "DrainageLineProcWk";
constexpr const char* kNoLayers = "Problem with the input layers,Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

} // namespace

LayerRequest clsStreamSegmentlinePro::Request() const
{
    // The two grids are required inputs and DrainageLine is created as a vector layer, which is
    // why its type entries differ from theirs. Each list keeps the order of the tags.
    LayerRequest request;
    request.tags = "LinkGrid,FlowDirGrid,DrainageLine";
    request.inputs = "1,1,0";
    request.creation = "0,0,1";
    request.layerTypes = "1,1,0";
    request.shapeTypes = "7,7,3";
    request.names = "LinkGrid,FlowDirGrid,DrainageLine";
    request.descriptions = "Stream Link Grid, Flow Direction Grid ,Drainage Line ";
    request.aliases = "Stream Link Grid, Flow Direction Grid, Drainage Line ";
    // Each definition starts with the tag of the layer it belongs to, followed by the field. The
    // tag must match the one in the request above.
    request.fieldDefinitions = {
        "DrainageLine, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "DrainageLine, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID",
        "DrainageLine, NEXTDOWNID, 0, 1, 8, 0, 1, NextDownID, NextDownID, NextDownID",
        "DrainageLine, FROMNODE, 0, 1, 8, 0, 1, FROM_NODE, FROM_NODE, FROM_NODE",
        "DrainageLine, TONODE, 0, 1, 8, 0, 1, TO_NODE, TO_NODE, TO_NODE"};
    return request;
}

DriverTexts clsStreamSegmentlinePro::Texts() const
{
    return {"Drainage Line Processing", "DrainageLineProcWp",
            "Drainage line processing successfully completed!",
            "Error occurred while drainage line processing!"};
}

std::int32_t clsStreamSegmentlinePro::Worker(framework::QvProgWorkMgr& manager,
                                             const std::shared_ptr<framework::QvLayers>& layers,
                                             const std::string& title)
{
    // Held in a local variable declared before the raster run, so the pointer given to the run
    // stays valid until the run has ended.
    const auto app = Application();
    auto& utils = shell::Quellith9Context::Instance().Utils();
    std::int32_t status = 0;
    modTerrain::RasterRun run(app.get());
    try {
        modTerrain::OpenVectorWorker(*app, manager, layers, title, kSource);
        const auto links = modTerrain::InputRaster(*layers, "LinkGrid", kSource, kBadLayers);
        // Taken from the links because the lines are derived from them, so they carry the
        // threshold that the streams were defined with.
        const std::string threshold =
            modTerrain::LayerOf(*layers, "LinkGrid")->GetTagValue("Threshold");
        const auto directions =
            modTerrain::InputRaster(*layers, "FlowDirGrid", kSource, kBadLayers);
        // The direction grid sets the environment; the links are then aligned to it, since tracing
        // needs the link and the direction of the same cell.
        const auto& environment = run.SetEnvironment(manager, directions);
        const auto output = modTerrain::LayerOf(*layers, "DrainageLine");
        // Checked before the grids are read, so a missing target layer stops the run early. The
        // calls below dereference it without another test.
        if (!output)
            modTerrain::Raise(20003, kSource, kBadLayers);

        run.Busy();
        const auto linkGrid = modTerrain::ReadAligned(links, environment);
        // The aligned grid is a temporary that is converted in place, which avoids a second copy
        // of the directions.
        const auto codes = analysis::AsFlowDirectionInPlace(
            modTerrain::ReadAligned(directions, environment), directions.Name());
        // The lines take their spatial reference from LinkGrid, although the cell layout comes
        // from FlowDirGrid.
        status = steps::DrainageLines(*app, manager, utils, linkGrid, codes,
                                      links.GetSpatialReference().wkt, threshold, *output, kSource)
                     .status;
        output->SetTagValue("Threshold", threshold);
        // There may be no open document or active map; the lines are stored either way and just
        // the redraw is skipped.
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

// Fills in the downstream identifiers for lines that already exist, so DrainageLine has to be
// processed first. It uses its own error source, which tells its errors apart from those of
// Worker.
std::int16_t clsStreamSegmentlinePro::FindNextDownstreamIDSameFCWk(
    framework::QvProgWorkMgr& manager, const std::shared_ptr<framework::QvLayers>& layers,
    const std::string& title)
{
    constexpr const char* kStepSource = "FindNextDownstreamIDSameFCWk";
    std::int16_t status = 0;
    try {
        modTerrain::CheckLayers(layers, kStepSource, kNoLayers, kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto lines = modTerrain::LayerOf(*layers, "DrainageLine");
        // A missing layer gets its own number and text here, unlike the 20003 that Worker raises
        // for the same layer.
        if (!lines)
            modTerrain::Raise(20002, kStepSource,
                              "Problem with the field definition,Operation cancelled!");
        steps::NextDownstreamIds(*Application(), shell::Quellith9Context::Instance().Utils(),
                                 *lines, kStepSource);
        return 0;
    } catch (...) {
        // The handler returns a 32-bit status, which is narrowed to the 16-bit type of this
        // method.
        status = static_cast<std::int16_t>(
            modTerrain::ReportWorkerError(std::current_exception(), title, status));
    }
    return status;
}

} // namespace tools::terrain
