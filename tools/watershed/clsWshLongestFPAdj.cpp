/*
 * Makes each watershed's path from two candidates and keeps the longer one. Worker first prepares
 * keyed tables for the run, then returns a function that goes from the watershed to its point,
 * from the point to the catchment around it, and from there to the drainage line and the adjoint
 * catchment's stored path. The first candidate joins that stored path to the line's piece in the
 * local area; the second is traced on flow directions clipped to the same area.
 * modLongestPath::PathWorker takes that function through the PathWork.
 */
#include "tools/watershed/clsWshLongestFPAdj.h"

#include "basin/common/LongestFlowPathTrace.h"
#include "basin/common/PathCandidates.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modLongestPath.h"
#include "tools/watershed/modWatershed.h"

#include <cstdio>
#include <optional>
#include <unordered_map>

namespace tools::watershed
{

namespace
{

namespace common = basin::common;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;

constexpr const char* kSource = "LongestFlowpathAdjointMethodWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

// Marked noreturn so that the code after a null check may use the pointer without an else branch.
[[noreturn]] void Stop(const std::string& text) { shell::modWorker::Raise(20003, kSource, text); }

// The key of a field value: numbers by their value, whatever their type, as the query compared
// them.
std::string KeyOf(const Variant& value)
{
    // Seventeen significant digits tell any two different doubles apart, while an integer 12 and a
    // double 12.0 both become "12" and so meet in the same map entry.
    if (value.IsNumeric()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value.ToDouble());
        return text;
    }
    return value.ToString();
}

// A class of the request with one of its fields, and, for lookUp, the first row (in storage
// order) of each value of the field: read once a run, since the areas look rows up by value many
// times.
struct Keyed {
    Keyed(std::shared_ptr<gdb::FeatureClass> featureClass, std::string fieldName, bool lookUp)
        : features(std::move(featureClass)), field(std::move(fieldName))
    {
        // Without lookUp the map stays empty, so First would find nothing; such a Keyed serves
        // only for its class and field name.
        if (!lookUp)
            return;
        auto cursor = features->Search(nullptr, false);
        const int index = features->FindField(field);
        while (const auto row = cursor->NextRow()) {
            const Variant value = row->Value(index);
            // emplace leaves an existing entry alone, which is what keeps the first row: with 12
            // in rows 4 and 9, in that order, the map holds 4. Null values get no entry.
            if (!value.IsNull())
                firstOid.emplace(KeyOf(value), row->OID());
        }
    }
    std::shared_ptr<gdb::FeatureClass> features;
    std::string field;
    std::unordered_map<std::string, std::int64_t> firstOid;
};

// Gives a null pointer both for a Null value and for one that no row has; the caller decides
// whether that is an error. It needs a Keyed built with lookUp. Only the row's id is kept in the
// map, so the row itself is fetched at each call.
std::shared_ptr<gdb::Row> First(const Keyed& keyed, const Variant& value)
{
    if (value.IsNull())
        return nullptr;
    const auto found = keyed.firstOid.find(KeyOf(value));
    return found == keyed.firstOid.end() ? nullptr : keyed.features->GetRow(found->second);
}

} // namespace

shell::LayerRequest clsWshLongestFPAdj::Request() const
{
    // The lists are matched by position over eight tags: the seventh entries, 1 in layerTypes and
    // 7 in shapeTypes, belong to FlowDirGrid. A class that is used through two fields, such as
    // Catchment, has one field definition for each.
    shell::LayerRequest request;
    request.tags = "Catchment,AdjointCatchment,Watershed,WatershedPoint,LongestFlowPathAdjCat,"
                   "DrainageLine,FlowDirGrid,LongestFlowPath";
    request.inputs = "1,1,1,1,1,1,1,0";
    request.creation = "0,0,0,0,0,0,0,2";
    request.layerTypes = "0,0,0,0,0,0,1,0";
    request.shapeTypes = "4,4,4,1,3,3,7,3";
    request.featureTypes = "1,1,1,1,1,1,1,1";
    request.names = request.tags;
    request.descriptions = "Catchment,AdjointCatchment,Watershed,WatershedPoint,Adjoint Catchment "
                           "Longest Flow Path,DrainageLine,FlowDirGrid,Longest Flow Path";
    request.aliases = request.tags;
    request.fieldDefinitions = {
        "Watershed, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "WatershedPoint, DRAINID, 1, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "LongestFlowPathAdjCat, DRAINID, 1, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "AdjointCatchment, GRIDID, 1, 1, 8, 0, 1, GridID, GridID, GridID",
        "AdjointCatchment, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "Catchment, GRIDID, 1, 1, 8, 0, 1, GridID, GridID, GridID",
        "Catchment, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "DrainageLine, DRAINID, 1, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "LongestFlowPath, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID"};
    return request;
}

shell::DriverTexts clsWshLongestFPAdj::Texts() const
{
    return {"Longest Flow Path for Watersheds", "LongestFlowpathAdjointMethodWp",
            "Longest flow path computation successfully completed!",
            "Error occurred while Longest flow path computation!"};
}

std::int32_t clsWshLongestFPAdj::Worker(framework::QvProgWorkMgr& manager,
                                        const std::shared_ptr<framework::QvLayers>& layers,
                                        const std::string& title)
{
    modLongestPath::PathWork work;
    work.source = kSource;
    work.areaTag = "Watershed";
    work.rangeText = "Computing longest flow path for watersheds.";
    work.restoreSelection = true;
    work.prepare = [&](modLongestPath::AreaRun& run) {
        // Resolves the tag's layer definition, opens its class through the run and looks up the
        // real field name, so that the code below never relies on the name in the request.
        const auto keyed = [&](const char* tag, const char* field, bool lookUp = true) {
            auto& definition = modWatershed::DefinitionOf(*layers, tag, kSource, kBadLayers);
            auto features = run.Readable(definition);
            return Keyed{features, modWatershed::FieldName(definition, *features, field, kSource),
                         lookUp};
        };
        const Keyed points = keyed("WatershedPoint", "DRAINID");
        // Catchments are found by location and adjointIds is only read from a row found through
        // adjointGrids, so these three skip the pass over their class.
        const Keyed catchmentIds = keyed("Catchment", "NERINID", false);
        const Keyed catchmentGrids = keyed("Catchment", "GRIDID", false);
        const Keyed adjointGrids = keyed("AdjointCatchment", "GRIDID");
        const Keyed adjointIds = keyed("AdjointCatchment", "NERINID", false);
        const Keyed adjointPaths = keyed("LongestFlowPathAdjCat", "DRAINID");
        const Keyed lines = keyed("DrainageLine", "DRAINID");

        // The Keyed tables are captured by copy because they are locals of prepare and end when it
        // returns; run and manager are captured by reference and must outlive the function.
        return [=, &run, &manager](const modLongestPath::Area& area) -> geo::Geometry {
            const auto point = First(points, area.nerinId);
            if (!point)
                Stop("No corresponding watershed point found for watershed!");
            // The watershed's point, not its polygon, picks the catchment. If the point lies
            // within several, the first row the search returns is used.
            auto within = gdb::QueryFilter::Spatial(point->Shape(), gdb::SpatialRelation::Within);
            within.geometryField = "SHAPE";
            const auto catchment = catchmentIds.features->Search(&within, false)->NextRow();
            if (!catchment)
                Stop("No corresponding catchment found for watershed!");
            const geo::Geometry localArea = common::LocalArea(area.shape, catchment->Shape());

            // B: the drainage line's piece in the local area, joined below the stored path
            // of the adjoint catchment upstream.
            const auto line = First(lines, catchment->Value(catchmentIds.field));
            if (!line)
                Stop("No corresponding drainage line found for watershed!");
            std::optional<geo::Geometry> joined =
                common::DrainageLinePiece(localArea, line->Shape());
            // Without a piece of the line in the local area there is nothing to join to, so the
            // adjoint lookups are left out and only the traced path can count.
            if (joined) {
                const auto adjoint = First(adjointGrids, catchment->Value(catchmentGrids.field));
                // No adjoint catchment is a valid case and leaves the line's piece alone as the
                // candidate, but an adjoint catchment without a stored path stops the run.
                if (adjoint) {
                    const auto stored = First(adjointPaths, adjoint->Value(adjointIds.field));
                    if (!stored)
                        Stop("No corresponding adjoint flow path found for watershed!");
                    joined = common::JoinedPath(stored->Shape(), *joined);
                }
            }

            // A: the path traced on the directions clipped to the local area.
            common::TraceGrids grids;
            const auto traced = common::TraceLongestFlowPath(
                run.FlowDirections(), localArea, &manager, common::TraceGrid::Clipped, false,
                &run.Cells(), manager.iProgDebug() > 0 ? &grids : nullptr, &run.Inlets(manager));
            run.ShowTraceGrids(manager, grids);
            // A failed trace is an error even when a joined path exists; the other outcomes
            // without a path fall back to the joined one.
            if (traced.outcome == common::TraceOutcome::Failed)
                throw platform::Error(traced.errorNumber, kSource, traced.errorDescription);
            if (traced.outcome != common::TraceOutcome::Traced) {
                if (joined)
                    return *joined;
                Stop("No flow path could be traced in the local area of the watershed with "
                     "NerinID " +
                     area.nerinId.ToString() + "!");
            }
            // joined may be empty here, so JoinedIsLonger must answer false for an empty one: its
            // true leads straight to the dereference.
            return common::JoinedIsLonger(joined, traced.path) ? *joined : traced.path;
        };
    };
    return modLongestPath::PathWorker(*Application(), manager, layers, title, work);
}

} // namespace tools::watershed
