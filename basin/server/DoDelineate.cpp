// The DELINEATE request: the watershed of a point of the study area, delineated in its
// cataloging unit's own data and joined with the units upstream of it on the units' network,
// stored as a pour point and one or two watershed records.
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "basin/params/operations/LFPathOp.h"
#include "basin/server/RequestSupport.h"
#include "basin/server/ServerState.h"
#include "basin/server/frmSocket.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/raster/RasterDataset.h"
#include "platform/sys/Clock.h"
#include "platform/sys/OutputRun.h"
#include "platform/sys/Path.h"

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

namespace basin::server
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using params::NumberText;
using platform::com::Variant;

// Answers a delineation request from the clicked point to the stored records. The point picks a
// unit, the unit's name picks a folder with its grids and catchments, and there the point is
// snapped, checked for exclusion and delineated. Only then does an edit session open, in which the
// pour point and local watershed are stored, the network is traced upstream and a global record is
// added if units were found. An expected stop leaves by throwing RequestEnd with its reply, while
// other exceptions give the general failure reply. The step number kept in the server state tells
// the log how far the request came.
constexpr const char* kSource = "DoDelineate";

} // namespace

// Takes x and y in the web map's reference if needProjection is set, otherwise in the focus map's.
// The program manager and the unit, watershed and point classes in the state are used without a
// test for null, so they must be set before the call.
std::string frmSocket::DoDelineate(double x, double y, bool needProjection)
{
    ServerState& state = *m_state;
    const ServerSettings& settings = state.settings;
    auto& utils = *state.progMgr->pUtils();
    // Collects diagnostic text, not the answer: a successful request returns the records' text
    // instead. Some early ends do send it, so what is appended here can reach the client.
    std::string reply;
    state.iStep = 0;
    // The number is shared through the state, and the last handler prints it as LinePosition. A
    // new stage needs its marker set before its work starts.
    const auto step = [&](std::int16_t marker) { state.iStep = marker; };
    const auto log = [&](const std::string& text) { LogMessage(text, -1); };
    // A timed line carries the time mark; at debug level 3 the mark moves on after it.
    const auto timed = [&](const std::string& text) {
        LogMessage(text, state.dTimeMark);
        if (state.iDebug == 3)
            state.dTimeMark = platform::sys::Timer();
    };
    // Debug levels are compared for equality and do not build on each other: level 4 does not
    // bring the lines of level 3.
    const auto debug3 = [&](const std::string& text) {
        if (state.iDebug == 3)
            timed(text);
    };
    // Taken before any projection, so the messages quote the coordinates as the client sent them.
    const std::string xText = NumberText(x), yText = NumberText(y);
    try {
        state.iDebug = state.progMgr->iProgDebug();
        // The exclusion check only ever clears this flag, so without the reset one refused point
        // would refuse later ones too.
        state.excludePass = true;
        step(1);
        const auto mapReference = MapReference(state);
        geo::Geometry point = geo::Geometry::MakePoint({x, y});
        point.SetSpatialReference(mapReference);
        step(2);
        if (needProjection) {
            step(3);
            const auto webMap = WebMapReference(state, log);
            step(4);
            // The map's reference set above must be replaced first. Otherwise the projection would
            // start and end in the same system and leave the coordinates unmoved.
            point.SetSpatialReference(webMap);
            point = point.Projected(mapReference);
            if (state.iDebug == 1)
                log("before prj:" + xText + ", " + yText + "\r\nafter prj: " +
                    NumberText(point.AsPoint().x) + "," + NumberText(point.AsPoint().y));
        }
        if (state.iDebug == 3) {
            log("StartDelineation/ChkDataLocation");
            state.dTimeMark = platform::sys::Timer();
        }

        // The cataloging unit under the point.
        step(5);
        std::string unit;
        // No record leaves the name empty, which means outside the study area. A record without a
        // name is a fault in the data and ends the request here with the failure reply, so the two
        // cases are not confused.
        if (const auto record = FirstIntersecting(*state.unitClass, point)) {
            const Variant name = record->Value(state.unitNameIndex);
            unit = name.IsNull() || name.IsEmpty() ? std::string() : name.ToString();
            if (unit.empty()) {
                const std::string text = "GetIndexName Error: Name field \"" + state.unitNameField +
                                         "\" is null in layer CUPolygon.";
                log(text);
                throw RequestEnd{kFailedReply};
            }
        }
        debug3("LocationFound");
        if (unit.empty()) {
            log("Point:x=" + xText + " and y=" + yText + " is not in the study area.");
            throw RequestEnd{"WARNING= Point: x:" + xText + " and y:" + yText +
                             " is not in the study area."};
        }
        // The name comes from data: it may only name one folder of the data path.
        if (!platform::sys::IsPlainPathComponent(unit))
            throw platform::Error(platform::errors::kInvalidArgument, kSource,
                                  "The unit name " + unit +
                                      " of CUPolygon is not the name of "
                                      "one folder in " +
                                      settings.dataPath);

        // The unit's data.
        step(6);
        // No separator is added between the two, so the data path must end with one: "/data/" and
        // "Lower" lead to "/data/Lower/Lower.gpkg".
        const std::string unitFolder = settings.dataPath + unit;
        // Only an existing database is opened: a look-up must not make one.
        const std::string database = unitFolder + "/" + unit + ".gpkg";
        // With an error code the test does not throw; a path that cannot be examined counts as no
        // database.
        std::error_code noFile;
        const auto unitWorkspace = std::filesystem::is_regular_file(database, noFile)
                                       ? utils.OpenFeatureWorkspace(database)
                                       : nullptr;
        // Both stay null without a database. That ends the request only later, when the catchment
        // is needed, so a missing grid or an exclusion is reported first.
        std::shared_ptr<gdb::FeatureClass> catchments, adjoints;
        if (unitWorkspace) {
            catchments = utils.GetpFeatureClassInWorkspace(unitWorkspace, settings.catchment);
            adjoints = utils.GetpFeatureClassInWorkspace(unitWorkspace, settings.adjointCatchment);
        }
        debug3("FeatureWorkspaceCreated");
        debug3("Cat, AdjCat Loaded");
        step(7);
        // A folder that does not open as a raster workspace gives the general no-data reply, while
        // a single missing grid is named in a warning.
        if (!utils.OpenRasterWorkspace(unitFolder)) {
            timed(unitFolder + " is not a raster workspace");
            throw RequestEnd{kNoDataReply};
        }
        debug3("RasterWorkspaceCreated");
        // An empty setting is treated like a grid that is not found, so both required grids are
        // present from here on.
        const auto openGrid = [&](const std::string& name) {
            auto grid = name.empty() ? std::nullopt : utils.OpenRasterDataset(name, unitFolder);
            if (!grid)
                throw RequestEnd{"WARNING=Grid " + name + " not found in " + unitFolder + "."};
            return *grid;
        };
        const platform::raster::RasterDataset flowDir = openGrid(settings.flowDirGrid);
        debug3("Fdir RasterDataset loaded");
        const platform::raster::RasterDataset streams = openGrid(settings.streamGrid);
        // Filled only if the setting names a grid other than the stream grid, ignoring case and
        // outer blanks. If that grid does not open, this stays empty and the snap falls back to
        // the stream grid.
        std::optional<platform::raster::RasterDataset> snapGrid;
        const std::string snapName = params::Trim(settings.snapStreamGrid);
        if (!snapName.empty() &&
            params::Upper(snapName) != params::Upper(params::Trim(settings.streamGrid)))
            snapGrid = utils.OpenRasterDataset(snapName, unitFolder);
        debug3("StreamLayerRelatedDataLoaded");

        // On a stream cell, or snapped onto one.
        step(8);
        const geo::Point at = point.AsPoint();
        // A point for which the flow direction grid returns nothing cannot be delineated, even if
        // it lies in a unit's polygon.
        if (!params::IdentifyRaster(flowDir, at.x, at.y))
            throw RequestEnd{kNoDataReply};
        // Any value other than the text "NoData" makes the cell a stream cell; the value itself
        // does not matter.
        const auto streamValue = params::IdentifyRaster(streams, at.x, at.y);
        std::int16_t onStream = streamValue && *streamValue != "NoData" ? 1 : 0;
        // A point already on a stream gets a distance of zero, which skips the snap. Off the
        // stream, a tolerance of 5 cells of width 10 gives 50 map units.
        const double snapCells = onStream ? 0.0 : double(settings.snapToleranceNumCells);
        // Distances in map units of the grid, in double: a cell narrower than one map unit
        // (a geographic grid) still snaps and searches.
        const double cellWidth = flowDir.CellSizeX();
        const double snapDistance = snapCells * cellWidth;
        step(9);
        // Stays the requested point when no snap is tried or none succeeds; the delineation then
        // runs with onStream at 0.
        geo::Geometry finalPoint = point;
        // The snap and the local watershed work in scratch folders of their own, removed when
        // they end: no output of the request, they stay out of its run.
        std::optional<platform::sys::OutsideRun> scratchWork;
        scratchWork.emplace();
        if (snapDistance != 0) {
            ScratchFolder scratch;
            std::string location = scratch.Location();
            const auto workspace = utils.OpenVectorWorkSpace(location);
            if (!workspace && state.iDebug == 4)
                params::modConst::AppendWithBreak(reply, location + " is not a workspace.");
            std::int16_t snapped = 0;
            // Both the returned point and the flag are needed: the move is accepted only if the
            // flag is 1 as well.
            const auto moved =
                params::modConst::SnapToGrid(*state.progMgr, point, snapGrid ? *snapGrid : streams,
                                             snapDistance, workspace, snapped, reply);
            if (moved && snapped == 1) {
                finalPoint = *moved;
                finalPoint.SetSpatialReference(mapReference);
                // After a snap to the stream grid itself the point is on a stream by definition,
                // hence the fixed "1". After a snap to the separate grid the stream grid is asked
                // again, since the two need not cover the same cells.
                const auto snappedValue =
                    snapGrid ? params::IdentifyRaster(streams, finalPoint.AsPoint().x,
                                                      finalPoint.AsPoint().y)
                             : std::optional<std::string>("1");
                onStream = snappedValue && *snappedValue != "NoData" ? 1 : 0;
            }
        }

        // The exclusion check.
        step(10);
        std::string reasons;
        if (state.excludeReady) {
            // An error in this look-up is logged and drops the reasons, but does not end the
            // request by itself. A code 1 read before the error still does.
            try {
                std::vector<std::string> found;
                auto filter =
                    gdb::QueryFilter::Spatial(finalPoint, gdb::SpatialRelation::Intersects);
                filter.geometryField = state.excludeClass->ShapeFieldName();
                auto cursor = state.excludeClass->Search(&filter, false);
                while (const auto record = cursor->NextRow()) {
                    // Reasons are collected whatever the code, because those that do not exclude
                    // are passed to the client with the records.
                    found.push_back(record->ValueText(state.excludeReasonIndex));
                    const Variant code = record->Value(state.excludeCodeIndex);
                    // Only a numeric 1 excludes. Null, empty and text values do not, not even the
                    // text "1".
                    if (code.Type() != platform::com::VariantType::String && !code.IsNull() &&
                        !code.IsEmpty() && code.ToDouble() == 1)
                        state.excludePass = false;
                }
                // The first entry is recognised by its address, not its text, so equal reasons
                // still get their separator: "A" and "A" become "A;A".
                for (const auto& text : found)
                    reasons += (&text == &found.front() ? "" : ";") + text;
            } catch (const std::exception&) {
                const auto error =
                    framework::common::ErrorHandling::TrappedError(std::current_exception());
                log("Check Exclude Error " + std::to_string(error.Number()) + " " +
                    error.Description());
                reasons.clear();
            }
            // Thrown after the inner try block, so its handler cannot take the refusal for a
            // failed look-up.
            if (!state.excludePass)
                throw RequestEnd{"WARNING=" + reasons};
        }
        step(11);

        // The local watershed.
        step(12);
        if (state.iDebug == 4) {
            const OutputFields names =
                ResolveOutputFields(state, *state.watershedClass, *state.pointClass);
            const auto at = [](const gdb::FeatureClass& features, const std::string& field) {
                return std::to_string(field.empty() ? -1 : features.GetFields().FindField(field));
            };
            const auto& points = *state.pointClass;
            const auto& watersheds = *state.watershedClass;
            params::modConst::AppendWithBreak(
                reply, "<br>" + at(points, names.pointDrainId) + "," + at(points, names.pointName) +
                           "," + at(watersheds, names.nerinId) + "," + at(watersheds, names.name) +
                           "," + at(watersheds, names.description) + names.description);
        }
        const std::string layerName = state.watershedClass->AliasName();
        const std::string workspacePath = state.watershedClass->GetWorkspace()->PathName();
        if (state.iDebug == 4) {
            const auto definition =
                state.layers ? state.layers->GetQvLayerByTagName("GlobalWatershed") : nullptr;
            params::modConst::AppendWithBreak(
                reply, workspacePath + "," + layerName + "," +
                           (definition ? definition->TargetDatasets() : std::string()));
        }
        if (!catchments)
            throw platform::Error(platform::errors::kNotFound, kSource,
                                  "The catchments " + settings.catchment + " of " + unitFolder +
                                      " do not open.");
        // Uses the snapped point, which may lie in another catchment than the one that was
        // clicked.
        const auto catchment = FirstIntersecting(*catchments, finalPoint);
        if (!catchment) {
            params::modConst::AppendWithBreak(reply, "No catchment containing the point is found.");
            throw RequestEnd{reply};
        }
        step(13);
        // A named object, so that it lives through the call below. The extent handed to it is that
        // of the one catchment holding the point.
        AnalysisDefault environment(state, flowDir, catchment->Shape().GetEnvelope());
        const auto delineated = params::modConst::WshDelineateFromPointAndAggWsh(
            *state.progMgr, nullptr, "", flowDir, streams, finalPoint, nullptr, catchments,
            adjoints, "GRIDID", "GRIDID", 0, onStream, reply);
        step(14);
        // Ends the time outside the request's run. It must come before the edit session, so that
        // the records count as output of the request.
        scratchWork.reset();
        if (state.iDebug == 3) {
            timed("DelineationCompleted.");
            params::modConst::AppendWithBreak(
                reply, "nFeaturesReturned=" + std::to_string(delineated ? delineated->Count() : 0));
        }
        if (!delineated) {
            params::modConst::AppendWithBreak(reply, "Problem delineating Catchment!");
            throw RequestEnd{reply};
        }
        // The results come by key from a general collection, so a missing value and an empty shape
        // are both checked, here and for the point.
        const auto watershed = params::GeometryOf(delineated->GetValue("PourWSh"));
        step(15);
        if (!watershed || watershed->IsEmpty()) {
            params::modConst::AppendWithBreak(reply, "No delineated watershed returned!");
            throw RequestEnd{reply};
        }
        auto pour = params::GeometryOf(delineated->GetValue("PourPnt"));
        step(16);
        if (!pour || pour->IsEmpty()) {
            params::modConst::AppendWithBreak(reply, "No delineated point returned!");
            throw RequestEnd{reply};
        }

        // The records, in one edit session that is saved only when the request succeeds.
        step(17);
        // Nothing is kept until Commit at the very end, so each throw from here on, including a
        // failed trace, abandons the records already stored.
        RequestEdit edit(state, kSource);
        const OutputFields fields = ResolveOutputFields(state, *edit.watersheds, *edit.points);
        // One stamp serves the pour point, the local watershed and the global one, which ties the
        // records of a request together by name.
        const std::string stamp = NameStamp();
        geo::Geometry pourShape = *pour;
        auto outlet = edit.points->CreateFeature();
        outlet->SetShape(pourShape);
        SetIfPresent(*outlet, fields.pointName, Variant(stamp));
        SetIfPresent(*outlet, fields.pointDescription, Variant(unit + "P"));
        outlet->Store();

        auto local = edit.watersheds->CreateFeature();
        local->SetShape(*watershed);
        // From here on the collected text is read only by the log line of a failed trace; it no
        // longer reaches the client.
        params::modConst::AppendWithBreak(reply, "afterfeaturecreated.");
        SetIfPresent(*local, fields.name, Variant(stamp));
        // Without units upstream this record is itself the global watershed, hence "GW" and the
        // flag of 1 from the start.
        SetIfPresent(*local, fields.description, Variant(unit + "GW"));
        SetIfPresent(*local, fields.globalWshd, Variant(std::int32_t{1}));
        local->Store();
        // Read only after the first Store, since nothing here sets that field. The value is then
        // copied into the drain id, which takes the second Store.
        Variant drainId = ValueIfPresent(*local, fields.nerinId);
        SetIfPresent(*local, fields.drainId, drainId);
        local->Store();
        step(18);
        step(19);
        // The pour point was stored before the watershed had its id, so it is completed and stored
        // again.
        SetIfPresent(*outlet, fields.pointDrainId, drainId);
        outlet->Store();

        // The units upstream of the pour point on the units' network.
        step(20);
        std::vector<std::int64_t> unitIds;
        // The local shape comes first and the upstream units follow, so this list is one longer
        // than the list of ids.
        std::vector<geo::Geometry> parts{local->Shape()};
        {
            // Lives for this block only, which spans both the trace and the reading of the
            // selection it leaves.
            SelectableLayers selectable(state.focusMap.get());
            const double searchDistance = cellWidth * settings.searchToleranceNumCells;
            const geo::Geometry area = pourShape.Buffer(searchDistance);
            // With no network edge within the search distance the trace is skipped, and the
            // watershed stands alone. That is a normal result, whereas a trace that fails ends the
            // request.
            if (state.edgeClass && FirstIntersecting(*state.edgeClass, area)) {
                step(21);
                // Upstream only: the units the water comes from, never those it flows on to.
                if (!state.network || !state.relationship || !state.junctionLayer ||
                    params::lfpath::TraceNetworkFromPoint(*state.app, state.network,
                                                          pourShape.AsPoint(), 0, 0,
                                                          searchDistance) != 0) {
                    log("From DoDelineate:" + reply +
                        "<BR>ErrorOccurred on FindFlowElements. LinePosition=21");
                    throw RequestEnd{kFailedReply};
                }
                step(22);
                // The junctions as the relationship opens them, so that their rows relate.
                const auto junctions = state.relationship->DestinationClass();
                std::set<std::int64_t> seen;
                // The trace hands over its result as the selection of the junction layer, so
                // nothing may change that selection in between.
                for (const std::int64_t id : state.junctionLayer->Selection()) {
                    step(23);
                    // A selected id without a row in the relationship's class is passed over and
                    // does not end the request.
                    const auto junction = junctions ? junctions->GetRow(id) : nullptr;
                    if (!junction)
                        continue;
                    // A unit reached through two junctions is joined once.
                    for (const auto& related : state.relationship->RelatedObjects(*junction))
                        if (related && seen.insert(related->OID()).second) {
                            unitIds.push_back(related->OID());
                            parts.push_back(related->Shape());
                        }
                }
            }
        }
        step(24);
        std::string related;
        // Ids 12 and 345 become "12,345"; with no units the text stays empty.
        for (const auto id : unitIds)
            related += (related.empty() ? "" : ",") + std::to_string(id);
        if (!fields.relatedOids.empty()) {
            // A list cut short by the field's width would name the wrong units.
            const auto& field =
                edit.watersheds->GetFields()[edit.watersheds->FindField(fields.relatedOids)];
            // A length of 0 sets no limit. For "12,345" a field of 6 characters is enough, while
            // one of 5 ends the request instead of storing a shortened list.
            if (field.length > 0 && related.size() > std::size_t(field.length))
                throw platform::Error(
                    platform::errors::kInvalidArgument, kSource,
                    "The " + std::to_string(unitIds.size()) + " units upstream do not fit in the " +
                        std::to_string(field.length) + " characters of " + fields.relatedOids);
            local->SetValue(fields.relatedOids, Variant(related));
            local->Store();
        }
        // With no units upstream the reply gives the same record as OID and MOID.
        std::int64_t moid = local->OID();

        if (!unitIds.empty()) {
            step(25);
            // Also receives the local record and the pour point, not just the shapes, because a
            // separate global record changes the local one's role.
            moid = StoreGlobalWatershed(edit, fields, *local, *outlet, parts, stamp, unit, drainId);
            step(26);
        }

        step(27);
        if (state.app)
            state.app->DoEvents();
        // The id was read from another field. If the watersheds have no drain id field, the reply
        // must not report one that was never stored there.
        if (fields.drainId.empty())
            drainId = Variant::Null();
        // Built before the commit, so an error while composing the reply leaves no records behind,
        // and a failed commit is never answered with their ids.
        const std::string records =
            RecordsReply(local->OID(), moid, layerName, workspacePath, unit, drainId, reasons);
        edit.Commit();
        debug3("Parameters Saved");
        return records;
    } catch (const RequestEnd& end) {
        // This handler has to stand before the general one, which would turn each expected end
        // into the failure reply.
        return end.reply;
    } catch (...) {
        const auto error =
            framework::common::ErrorHandling::TrappedError(std::current_exception(), kSource);
        // The error's number, text and step go to the log only; the client gets the fixed failure
        // reply.
        log("From DoDelineate ErrHandler:" + std::to_string(error.Number()) + ", " +
            error.Description() + " LinePosition=" + std::to_string(state.iStep));
        return kFailedReply;
    }
}

} // namespace basin::server
