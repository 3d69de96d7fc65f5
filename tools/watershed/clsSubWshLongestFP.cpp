/*
 * Picks for each subwatershed the longer of two candidate flow paths. Candidate B runs down the
 * whole direction grid from the start of a catchment's longest path and is cut to the
 * subwatershed; candidate A is traced inside the local area only. Worker gives
 * modLongestPath::PathWorker a prepare callback that opens the layers and looks up the fields
 * once, then returns the function applied to each subwatershed. That function goes from outlet
 * point to catchment, builds B, traces A and compares them. Missing points or catchments raise an
 * error, while a missing catchment path only shows a message and leaves A to decide.
 */
#include "tools/watershed/clsSubWshLongestFP.h"

#include "basin/common/LongestFlowPathTrace.h"
#include "basin/common/PathCandidates.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowPath.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/geometry/ClipAlongFlow.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modLongestPath.h"
#include "tools/watershed/modWatershed.h"

#include <optional>

namespace tools::watershed
{

namespace
{

namespace common = basin::common;
namespace analysis = platform::analysis;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;

constexpr const char* kSource = "LongestFlowpathSubWatershedWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

// Being noreturn, it lets the code after a null check use the pointer without an else branch.
[[noreturn]] void Stop(const std::string& text) { shell::modWorker::Raise(20003, kSource, text); }

} // namespace

shell::LayerRequest clsSubWshLongestFP::Request() const
{
    shell::LayerRequest request;
    request.tags =
        "Catchment,SubWatershed,SubWatershedPoint,LongestFlowPathCat,FlowDirGrid,LongestFlowPath";
    request.inputs = "1,1,1,1,1,0";
    request.creation = "0,0,0,0,0,2";
    request.layerTypes = "0,0,0,0,1,0";
    request.shapeTypes = "4,4,1,3,7,3";
    request.featureTypes = "1,1,1,1,1,1";
    request.names = request.tags;
    request.descriptions = "Catchment,SubWatershed,SubWatershedPoint,Longest Flow Path "
                           "Catchment,FlowDirGrid,Longest Flow Path";
    request.aliases = request.tags;
    // Worker relies on these fields: the NERINID of a subwatershed is looked up in the DRAINID of
    // its point, and LENGTHDOWN ranks the catchment paths.
    request.fieldDefinitions = {
        "SubWatershed, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "SubWatershedPoint, DRAINID, 1, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "LongestFlowPathCat, LENGTHDOWN, 1, 1, 8, 0, 1, LengthDown, LengthDown, LengthDown",
        "LongestFlowPath, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID"};
    return request;
}

shell::DriverTexts clsSubWshLongestFP::Texts() const
{
    return {"Longest Flow Path for Subwatersheds", "LongestFlowpathSubWatershedWp",
            "Longest flow path computation successfully completed!",
            "Error occurred while Longest flow path computation!"};
}

std::int32_t clsSubWshLongestFP::Worker(framework::QvProgWorkMgr& manager,
                                        const std::shared_ptr<framework::QvLayers>& layers,
                                        const std::string& title)
{
    modLongestPath::PathWork work;
    work.source = kSource;
    work.areaTag = "SubWatershed";
    work.rangeText = "Computing longest flow path for SubWatersheds.";
    work.prepare = [&](modLongestPath::AreaRun& run) {
        auto& pointLayer =
            modWatershed::DefinitionOf(*layers, "SubWatershedPoint", kSource, kBadLayers);
        const auto points = run.Readable(pointLayer);
        // The tag is resolved to the field's name in this layer, so the query further down does
        // not depend on the field being called DrainID.
        const std::string pointField =
            modWatershed::FieldName(pointLayer, *points, "DRAINID", kSource);
        const auto catchments =
            run.Readable(modWatershed::DefinitionOf(*layers, "Catchment", kSource, kBadLayers));
        auto& pathLayer =
            modWatershed::DefinitionOf(*layers, "LongestFlowPathCat", kSource, kBadLayers);
        const auto catchmentPaths = run.Readable(pathLayer);
        // Looked up once here, so that the loop over candidates can read the length by position.
        const int lengthIndex = catchmentPaths->FindField(
            modWatershed::FieldName(pathLayer, *catchmentPaths, "LENGTHDOWN", kSource));
        // The trace of B follows the whole grid's directions, whatever the extent of the
        // subwatershed before.
        const auto directions =
            analysis::AsFlowDirection(analysis::GridRef(run.Cells(), run.FlowDirections().Name()));

        // This function is called after prepare has returned, so the layer handles, field name and
        // directions are captured by copy. run and manager are captured by reference and have to
        // outlive it.
        return [=, &run, &manager](const modLongestPath::Area& area) -> geo::Geometry {
            const auto byId = gdb::QueryFilter::Where(gdb::Where::Equals(pointField, area.nerinId));
            const auto point = points->Search(&byId, false)->NextRow();
            if (!point)
                Stop("No corresponding SubWatershed point found for SubWatershed!");
            // The catchment is found by position, not by an identifier: it is the first one that
            // the outlet point lies within.
            auto within = gdb::QueryFilter::Spatial(point->Shape(), gdb::SpatialRelation::Within);
            within.geometryField = "SHAPE";
            const auto catchment = catchments->Search(&within, false)->NextRow();
            if (!catchment)
                Stop("No corresponding catchment found for SubWatershed!");

            // B: from the start of the catchment path of greatest LengthDown inside the
            // subwatershed (or crossing it, when none lies inside), down the whole grid and
            // cut to the subwatershed.
            std::optional<geo::Geometry> fromCatchmentPath;
            // found records that a path was met at all, chosen that one had a usable length.
            // Keeping them apart separates the message box below from the error for paths without
            // a valid LengthDown.
            std::shared_ptr<gdb::Row> chosen;
            bool found = false;
            // Crossing paths are searched only when no path lies inside. A path inside with an
            // unusable length still ends the search, so it does not give way to a crossing one.
            for (const auto relation :
                 {gdb::SpatialRelation::Contains, gdb::SpatialRelation::Intersects}) {
                auto filter = gdb::QueryFilter::Spatial(area.shape, relation);
                filter.geometryField = "SHAPE";
                auto cursor = catchmentPaths->Search(&filter, false);
                // Starting at 0 with a strict comparison passes over null, non-numeric, zero and
                // negative lengths, and the first of equal lengths wins. Lengths of null, 120, 300
                // and 300 choose the third row.
                double largest = 0;
                while (const auto candidate = cursor->NextRow()) {
                    found = true;
                    const Variant length = candidate->Value(lengthIndex);
                    if (!length.IsNull() && length.IsNumeric() && length.ToDouble() > largest) {
                        largest = length.ToDouble();
                        chosen = candidate;
                    }
                }
                if (found)
                    break;
            }
            // The run goes on after this message: B stays unset and the path traced in the local
            // area is used.
            if (!found)
                platform::ui::MsgBox("No corresponding longest flow path for catchment found "
                                     "for catchments!",
                                     platform::ui::kOkOnly, "");
            else if (!chosen)
                Stop("No valid LengthDown value found for catchment longest flow paths!");
            else {
                const geo::Point start = chosen->Shape().FirstPoint();
                // One start point goes in, so only the first trace is read below.
                const auto traces = analysis::FlowPath(directions, {{start.x, start.y}});
                geo::Path path;
                for (const auto& v : traces.front())
                    path.push_back({v.x, v.y});
                // A polyline needs two points; a shorter trace leaves B unset, just as if there
                // were no catchment path.
                if (path.size() >= 2) {
                    fromCatchmentPath = geo::ClipAlongFlow(
                        geo::Geometry::MakePolyline({path}), area.shape,
                        common::CoarseOutlineJoin(area.shape, directions.Geometry()));
                    // The polyline was built from bare coordinates, so it takes its spatial
                    // reference from the subwatershed.
                    fromCatchmentPath->SetSpatialReference(area.shape.GetSpatialReference());
                }
            }

            // A: the path traced on the directions clipped to the local area.
            const geo::Geometry localArea = common::LocalArea(area.shape, catchment->Shape());
            // Filled only when the debug level is above 0; otherwise the trace gets a null pointer
            // and this stays empty.
            common::TraceGrids grids;
            const auto traced = common::TraceLongestFlowPath(
                run.FlowDirections(), localArea, &manager, common::TraceGrid::Clipped, false,
                &run.Cells(), manager.iProgDebug() > 0 ? &grids : nullptr, &run.Inlets(manager));
            // Comes before the outcome is checked, so the grids are handed over for a failed trace
            // too.
            run.ShowTraceGrids(manager, grids);
            // A failed trace ends the work with its own error number and text, even when B is
            // available. An outcome that is neither Failed nor Traced falls back to B further
            // down.
            if (traced.outcome == common::TraceOutcome::Failed)
                throw platform::Error(traced.errorNumber, kSource, traced.errorDescription);
            // After this a set optional means a path with geometry, which the fallback and the
            // comparison below count on.
            if (fromCatchmentPath && fromCatchmentPath->IsEmpty())
                fromCatchmentPath.reset(); // a catchment path that does not reach in
            if (traced.outcome != common::TraceOutcome::Traced) {
                if (fromCatchmentPath)
                    return *fromCatchmentPath;
                Stop("No flow path could be traced in the local area of the subwatershed "
                     "with NerinID " +
                     area.nerinId.ToString() + "!");
            }
            // B may still be unset here, so JoinedIsLonger takes the optional itself; it has to
            // answer false in that case, because a true answer dereferences it.
            return common::JoinedIsLonger(fromCatchmentPath, traced.path) ? *fromCatchmentPath
                                                                          : traced.path;
        };
    };
    return modLongestPath::PathWorker(*Application(), manager, layers, title, work);
}

} // namespace tools::watershed
