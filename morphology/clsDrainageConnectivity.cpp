/*
 * Links pitted drainage areas across their shared boundaries by writing edges and junctions to a
 * network and matching drainage lines. The wrapper gathers the layers and shows the closing
 * message, while the worker does all the editing and returns 0 or an error number. For each
 * boundary the worker finds its DrainConn row, picks the lowest point of the line and, on each
 * side that is an area, follows the flow directions from there to a sink. The edits go into one
 * session that is committed after the last boundary, so a failure or a cancel on the way discards
 * them all. Boundaries on NoData cells are collected in m_unlinked, which the wrapper adds to its
 * message.
 */
#include "morphology/clsDrainageConnectivity.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "morphology/BoundaryGeometry.h"
#include "morphology/Dralith9Context.h"
#include "morphology/MorphologyLayers.h"
#include "morphology/modConst.h"
#include "platform/analysis/FlowPath.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/raster/RasterDataset.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modWatershed.h"

#include <cmath>
#include <exception>

namespace morphology
{
namespace
{

namespace gdb = platform::gdb;
using platform::com::Variant;
using platform::geometry::Geometry;
using platform::geometry::Point;

constexpr const char* kTitle = "Drainage Connectivity Characterization";
constexpr const char* kSource = "DrainageConnectivityWk";

const CommandFace kFace = {"DrainageConnectivityCharacterization",
                           kTitle,
                           kTitle,
                           "Determine connectivity between drainage areas",
                           124,
                           "DrainageAreaConnectivity",
                           true,
                           CommandFace::OnFailure::Propagate};

// The first string names the layer tags, and the worker's definition lambda looks layers up by
// exactly these tags. Each filled string below it holds eight values, one per tag, so a new tag
// needs a value in each of them.
const std::vector<std::string> kLists = {
    "FlowDirGrid,DrainageArea,DrainageBoundary,DrainagePoint,DrainConn,NerinEdge,NerinJunction,"
    "BoundaryDrainageLine",
    "1,1,1,1,1,0,0,0",
    "0,0,0,0,0,9,9,9",
    "1,0,0,0,10,0,0,0",
    "7,4,3,1,7,3,1,3",
    "",
    "False,False,False,False,False,False,False,False",
    "",
    "",
    ""};

// DrainageBoundary asks for NerinID alone. The worker also reads MinElev from it, but through
// FindField, so that a class without that field is still accepted.
const std::vector<std::string> kFieldDefinitions = {
    "DrainageArea, NerinID, 1, 1, 8, 0, 0, NerinID, NerinID, NerinID",
    "DrainageArea, JunctionID, 0, 1, 8, 0, 0, JunctionID, JunctionID, JunctionID",
    "DrainageArea, IsPitted, 1, 0, 4, 0, 1, IsPitted, IsPitted, IsPitted",
    "DrainageBoundary, NerinID, 1, 1, 8, 0, 0, NerinID, NerinID, NerinID",
    "DrainagePoint, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
    "DrainConn, FEATUREID, 1, 1, 8, 0, 1, FeatureID, FeatureID, FeatureID",
    "DrainConn, FEATUREID1, 1, 1, 8, 0, 1, FeatureID1, FeatureID1, FeatureID1",
    "DrainConn, FEATUREID2, 1, 1, 8, 0, 1, FeatureID2, FeatureID2, FeatureID2",
    "DrainConn, ISINCLUDED, 1, 0, 4, 0, 1, IsIncluded, IsIncluded, IsIncluded",
    "DrainConn, ISDONE, 0, 0, 4, 0, 1, IsDone, IsDone, IsDone",
    "BoundaryDrainageLine, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
    "BoundaryDrainageLine, LINKID, 0, 1, 8, 0, 1, LinkID, LinkID, LinkID",
    "NerinEdge, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
    "NerinEdge, REACHCODE, 0, 4, 25, 0, 1, ReachCode, ReachCode, ReachCode",
    "NerinEdge, FLOWDIR, 0, 0, 4, 0, 1, FlowDir, FlowDir, FlowDir",
    "NerinEdge, FTYPE, 0, 4, 25, 0, 1, FType, FType, FType",
    "NerinEdge, EDGETYPE, 0, 0, 4, 0, 1, EdgeType, EdgeType, EdgeType",
    "NerinEdge, ENABLED, 0, 0, 4, 0, 1, Enabled, Enabled, Enabled",
    "NerinJunction, NERINID, 0, 1, 8, 0, 1, NERINID, NERINID, NERINID",
    "NerinJunction, NEXTDOWNID, 0, 1, 8, 0, 1, NextDownID, NextDownID, NextDownID",
    "NerinJunction, FTYPE, 0, 4, 25, 0, 1, FType, FType, FType",
    "NerinJunction, ENABLED, 0, 0, 4, 0, 1, Enabled, Enabled, Enabled",
    "NerinJunction, ANCILLARYROLE, 0, 0, 4, 0, 1, AncillaryRole, AncillaryRole, AncillaryRole",
    "NerinJunction, SCHEMAROLE, 0, 0, 4, 0, 1, SchemaRole, SchemaRole, SchemaRole",
};

// Has to leave by an exception: callers go on to use what they have just tested, such as a found
// layer or an area row, without a second check.
[[noreturn]] void Fail(const std::string& text)
{
    Dralith9Context::Instance().RaiseFrameworkError(20001, kSource, text);
}

// Gives the first row the cursor returns, or null if nothing matches. No order is requested, so
// with duplicate identifiers the choice is up to the table.
std::shared_ptr<gdb::Row> First(gdb::Table& table, const std::string& where)
{
    const auto filter = gdb::QueryFilter::Where(where);
    auto cursor = table.Search(&filter, false);
    return cursor->NextRow();
}

// Searches by x and y alone, so the height carried by a boundary's lowest point plays no part in
// finding a junction there.
std::shared_ptr<gdb::Row> At(gdb::FeatureClass& features, const Point& point)
{
    const auto filter = gdb::QueryFilter::Spatial(Geometry::MakePoint({point.x, point.y}),
                                                  gdb::SpatialRelation::Intersects);
    auto cursor = features.Search(&filter, false);
    return cursor->NextRow();
}

/// A side of a boundary as the closing text names it.
std::string SideName(std::int32_t id)
{
    return id == -1 ? std::string("the outside") : "drainage area " + std::to_string(id);
}

/// The path down the flow directions from a point, over the cells within the envelope (read
/// for this trace alone), as a polyline through the centres of the cells it passes.
Geometry TracePath(const platform::raster::RasterDataset& directions,
                   const platform::geometry::Envelope& envelope, const Point& start)
{
    const auto& g = directions.Geometry();
    // Turns an x into a column index: with an origin of 500000 and cells of 10, x = 500034 gives
    // floor(3.4) = 3. The upper limit is g.cols, one past the last column, so an envelope that
    // starts to the right of the raster yields an empty range instead of the last column.
    const auto col = [&](double x) {
        return std::clamp(std::int64_t(std::floor((x - g.originX) / g.cellWidth)), std::int64_t(0),
                          g.cols);
    };
    // Rows count downward from the top edge, so yMax gives the first row and yMin the last: with a
    // top of 100 and cells of 10, y = 87 lies in row 1.
    const auto row = [&](double y) {
        return std::clamp(std::int64_t(std::floor((g.MaxY() - y) / g.cellHeight)), std::int64_t(0),
                          g.rows);
    };
    // The end index is exclusive. Adding 1 keeps the cell that holds xMax, and the minimum stops
    // the range at the raster's edge: columns 3 to 7 become c0 = 3 and c1 = 8.
    const std::int64_t c0 = col(envelope.xMin), c1 = std::min(g.cols, col(envelope.xMax) + 1);
    const std::int64_t r0 = row(envelope.yMax), r1 = std::min(g.rows, row(envelope.yMin) + 1);
    if (c1 <= c0 || r1 <= r0)
        return {};
    const auto window = platform::raster::ConvertGrid<std::uint8_t>(
        directions.ReadWindow(r0, c0, r1 - r0, c1 - c0));
    // One start point goes in, so the first path is the one wanted. The trace sees the window's
    // cells and no others, which bounds it to the surroundings of the area.
    const auto paths = platform::analysis::FlowPath(window, {{start.x, start.y}});
    platform::geometry::Path path;
    for (const auto& v : paths.front())
        path.push_back({v.x, v.y});
    // An empty result is not an error; the caller then draws a straight line instead.
    if (path.empty())
        return {};
    return Geometry::MakePolyline({path});
}

} // namespace

clsDrainageConnectivity::clsDrainageConnectivity() : MorphologyCommand(kFace) {}

// Runs the worker and turns its status into messages. With isilent = 1 the given application is
// attached first; the closing message box appears with isilent = 0 only. A failed worker is passed
// on through ReportFailure while the return value stays 0; exceptions caught here return what
// ReportWrapperFailure gives.
std::int32_t clsDrainageConnectivity::DrainageConnectivityWp(
    std::int16_t isilent, const std::shared_ptr<platform::host::Application>& pApp)
{
    auto& context = Dralith9Context::Instance();
    context.lastFrameworkError.reset();
    if (isilent == 1)
        AttachApplication(pApp);
    // Read after the application is attached. Without a manager no layers can be requested, so the
    // call ends here.
    const auto manager = context.pProgWorkMgr;
    if (!manager) {
        platform::ui::MsgBox(modConst::kMsgFrameworkNotLoaded);
        platform::host::Application::ReportFailure(modConst::kMsgFrameworkNotLoaded);
        return 0;
    }
    try {
        const auto result = MorphologyLayers::Request(*manager, kLists, kTitle, m_helpTopic,
                                                      kFieldDefinitions, nullptr);
        if (!result)
            context.RaiseFrameworkError(20001, "DrainageConnectivityWp",
                                        "Problem with input themes. Operation cancelled!");
        const auto layers = MorphologyLayers::LayersOf(*result, kTitle);
        if (!layers)
            return 0;
        std::int64_t total = 0, processed = 0;
        // Both counts start at 0 in the caller because the worker assigns the total but only
        // increments the processed count.
        const std::int32_t status =
            DrainageConnectivityWk(*manager, layers, kTitle, total, processed);
        // The text is built after the worker has returned, when m_unlinked holds the boundaries
        // left out. Status 20000 shows no box here but still counts as a failure below.
        if (status != 20000 && isilent == 0)
            platform::ui::MsgBox(status != 0
                                     ? "Error occurred while computing drainage area connectivity!"
                                     : "Drainage area connectivity completed successfully for " +
                                           std::to_string(processed) + " of " +
                                           std::to_string(total) + " feature(s)" + m_unlinked,
                                 platform::ui::kOkOnly, kTitle);
        if (status != 0)
            platform::host::Application::ReportFailure(
                "Error occurred while computing drainage area connectivity!");
        return 0;
    } catch (...) {
        return MorphologyLayers::ReportWrapperFailure(std::current_exception(), kTitle);
    }
}

// Expects lProcessedCount to come in as 0. On success it returns 0 with everything committed; on
// failure it returns the error's number, and the counts may then cover boundaries whose edits were
// discarded.
std::int32_t clsDrainageConnectivity::DrainageConnectivityWk(
    framework::QvProgWorkMgr& pQvProgMgr, const std::shared_ptr<framework::QvLayers>& cQvLayers,
    const std::string& sTitle, std::int64_t& lTotalCount, std::int64_t& lProcessedCount)
{
    using tools::shell::modWorker::LayerOf;
    using tools::watershed::modWatershed::FieldName;
    using tools::watershed::modWatershed::RunEdits;
    auto& context = Dralith9Context::Instance();
    // Cleared first, because the catch block chooses its message by whether a framework error is
    // recorded, and one left from an earlier run would mislead it.
    context.lastFrameworkError.reset();
    m_unlinked.clear();
    AttachApplication(pQvProgMgr.pApp());
    tools::shell::modWorker::RasterRun run(m_app.get());
    run.Busy();
    auto* progress = m_app ? &m_app->GetStatusBar().Progressor() : nullptr;
    // These two live outside the try so that the catch block can drop the session and name the
    // boundary being processed.
    std::optional<RunEdits> edits;
    std::string boundaryId;
    try {
        if (!cQvLayers)
            Fail("Problem with the input layers,Operation cancelled!");
        if (cQvLayers->Count() == 0)
            Fail("Problem with input layers,Operation cancelled!");
        if (pQvProgMgr.iProgDebug() > 0)
            platform::ui::MsgBox(MorphologyLayers::Listing(*cQvLayers), platform::ui::kOkOnly,
                                 sTitle);
        // Accepts a definition that has either a layer or a table, since DrainConn is opened as a
        // table further down. The others are used through their layer.
        const auto definition = [&](const char* tag) {
            auto found = LayerOf(*cQvLayers, tag);
            if (!found || (!found->pLayer() && !found->pTable()))
                Fail("Problem with input layers,Operation cancelled!");
            return found;
        };
        const auto areaDef = definition("DrainageArea");
        const auto boundaryDef = definition("DrainageBoundary");
        const auto pointDef = definition("DrainagePoint");
        const auto connDef = definition("DrainConn");
        const auto edgeDef = definition("NerinEdge");
        const auto junctionDef = definition("NerinJunction");
        const auto lineDef = definition("BoundaryDrainageLine");
        const auto directions =
            tools::shell::modWorker::RasterOfLayer(*definition("FlowDirGrid")->pLayer());

        // The run gives its junctions and edges no identifiers: the manager stays out of it.
        struct QuietIds {
            std::shared_ptr<platform::outside::UniqueIdMgr> ids;
            bool was = false;
            // Puts the manager back to its former state on every way out, exceptions included. If
            // it was already disabled before the run, it stays disabled.
            ~QuietIds()
            {
                if (ids)
                    ids->SetDisabled(was);
            }
        } quiet{platform::outside::FindUniqueIdMgr(*m_app)};
        if (quiet.ids) {
            quiet.was = quiet.ids->Disabled();
            quiet.ids->SetDisabled(true);
        }
        // The network's edges first, through the editor.
        edits.emplace(*m_app);
        const auto edgesClass = edits->Writable(*edgeDef->pLayer());
        pQvProgMgr.pUtils()->Try2RegisterAsVersioned(edgesClass.get(), true);
        const auto junctions = edits->Writable(*junctionDef->pLayer());
        const auto lines = edits->Writable(*lineDef->pLayer());
        const auto conn = MorphologyLayers::WritableTable(*edits, *connDef);
        // These three classes are only read. What the run writes goes to the four opened above:
        // edges, junctions, lines and the connection table.
        const auto areas = edits->Readable(*areaDef->pLayer());
        const auto boundaries = edits->Readable(*boundaryDef->pLayer());
        const auto points = edits->Readable(*pointDef->pLayer());

        // Field names are resolved once, before the loop, and then used for the filters as well as
        // for reading and storing values.
        const std::string aNerin = FieldName(*areaDef, *areas, "NerinID", kSource);
        const std::string aJunction = FieldName(*areaDef, *areas, "JunctionID", kSource);
        const std::string aPitted = FieldName(*areaDef, *areas, "IsPitted", kSource);
        const std::string bNerin = FieldName(*boundaryDef, *boundaries, "NerinID", kSource);
        // Written by the boundary command, Null on a line without a height; not asked for, so
        // that lines of other making still link.
        const int bMinElev = boundaries->FindField("MinElev");
        const std::string pDrain = FieldName(*pointDef, *points, "DrainID", kSource);
        const std::string cFeature = FieldName(*connDef, *conn, "FeatureID", kSource);
        const std::string cOne = FieldName(*connDef, *conn, "FeatureID1", kSource);
        const std::string cTwo = FieldName(*connDef, *conn, "FeatureID2", kSource);
        const std::string cIncluded = FieldName(*connDef, *conn, "IsIncluded", kSource);
        const std::string cDone = FieldName(*connDef, *conn, "IsDone", kSource);
        const std::string lDrain = FieldName(*lineDef, *lines, "DrainID", kSource);
        const std::string lLink = FieldName(*lineDef, *lines, "LinkID", kSource);
        const std::string eReach = FieldName(*edgeDef, *edgesClass, "ReachCode", kSource);
        const std::string eFlow = FieldName(*edgeDef, *edgesClass, "FlowDir", kSource);
        const std::string eType = FieldName(*edgeDef, *edgesClass, "FType", kSource);
        const std::string eEdgeType = FieldName(*edgeDef, *edgesClass, "EdgeType", kSource);
        const std::string eEnabled = FieldName(*edgeDef, *edgesClass, "Enabled", kSource);
        const std::string jNerin = FieldName(*junctionDef, *junctions, "NERINID", kSource);
        const std::string jNext = FieldName(*junctionDef, *junctions, "NextDownID", kSource);
        const std::string jType = FieldName(*junctionDef, *junctions, "FType", kSource);
        const std::string jEnabled = FieldName(*junctionDef, *junctions, "Enabled", kSource);
        const std::string jAncillary =
            FieldName(*junctionDef, *junctions, "AncillaryRole", kSource);
        const std::string jSchema = FieldName(*junctionDef, *junctions, "SchemaRole", kSource);

        // A selection on the boundary layer limits the run to it; an empty selection means all
        // boundaries. The identifiers are collected beforehand, which gives the progress range and
        // leaves no boundary cursor open while the loop edits.
        std::vector<std::int64_t> oids = boundaryDef->pLayer()->Selection();
        if (oids.empty()) {
            auto cursor = boundaries->Search(nullptr, true);
            while (auto row = cursor->NextRow())
                oids.push_back(row->OID());
        }
        lTotalCount = std::int64_t(oids.size());
        if (progress) {
            progress->Show();
            progress->SetMinRange(0);
            progress->SetMaxRange(int(oids.size()));
            progress->SetStepValue(1);
            progress->SetPosition(0);
            progress->SetMessage("Generating drainage link between pitted drainage areas... ");
            m_app->GetStatusBar().SetMessage(
                0, "Generating drainage link between pitted drainage areas...");
        }
        auto& cancel = m_app->GetCancelTracker();
        // Reset before the loop, which asks the tracker ahead of each boundary.
        cancel.Reset();
        const double c = directions.Geometry().cellWidth;
        // A tenth of a cell moves the trace's start off the boundary into the area: with cells of
        // 30 the offset is 3 and oneCell is 900.
        const double inward = c / 10;
        const double oneCell = c * c;

        // Adds a junction unless one already lies at the point. The second side of a boundary
        // therefore reuses the junction its first side made at the lowest point. An existing
        // junction is left as it is, so its type and NextDownID do not change.
        const auto junctionAt = [&](const Point& at, bool sink, bool sinkMark) {
            if (At(*junctions, at))
                return;
            auto junction = junctions->CreateFeature();
            junction->SetShape(Geometry::MakePoint({at.x, at.y}));
            junction->SetValue(jEnabled, Variant(std::int16_t(1)));
            junction->SetValue(jAncillary, Variant(std::int16_t(0)));
            junction->SetValue(jType, Variant(std::string(sink ? "Sink Node" : "Boundary Node")));
            junction->SetValue(jSchema, Variant(std::int16_t(1)));
            if (sink && sinkMark)
                junction->SetValue(jNext, Variant(std::int32_t(-1)));
            junction->Store();
        };
        // Draws one side of a link, from the boundary's lowest point to the area's sink, and
        // stores it as a network edge and as a drainage line. It is called once per area, so a
        // boundary between two areas gets two edges that meet at the lowest point.
        const auto link = [&](const gdb::Row& area, std::int32_t id, const Point& lowest,
                              const Variant& linkId) {
            const Geometry& shape = area.Shape();
            Geometry path;
            // An area as large as one cell is not traced, as there is no path inside it to follow.
            // Both areas are rounded to whole units first, so 900.3 equals a cell of 900 in spite
            // of small coordinate differences.
            if (platform::com::RoundHalfEven(shape.Area()) !=
                platform::com::RoundHalfEven(oneCell)) {
                // The lowest point lies on the edge shared with the neighbour, where the cell
                // below it could belong to either area. Starting from the nearest point of the
                // shrunken shape puts the trace on this area's side.
                const Point s = shape.Buffer(-inward).NearestPosition(lowest).point;
                path = TracePath(directions, shape.GetEnvelope(), s);
                if (!path.IsEmpty() && path.Length() > 0) {
                    const Geometry crossings = shape.RingsAsPolyline().Intersection(
                        path, platform::geometry::Dimension::Points);
                    // The window is the area's envelope, so the path can leave the area and come
                    // back. It is cut at the first crossing beyond its start: crossings at 0, 45
                    // and 80 along the path cut it at 45. Without such a crossing it is kept
                    // whole.
                    double first = -1;
                    for (const Point& p : crossings.Points()) {
                        const double along = path.NearestPosition(p).distanceAlong;
                        if (along > 0 && (first < 0 || along < first))
                            first = along;
                    }
                    if (first > 0)
                        path = path.SubCurve(0, first);
                }
            }
            // Covers the one-cell area and a trace that gave nothing usable. The straight line to
            // the centroid also guarantees two vertices, so setting the last and the first one
            // below cannot hit the same vertex.
            if (path.IsEmpty() || path.PointCount() < 2)
                path = Geometry::MakePolyline({{{lowest.x, lowest.y}, shape.Centroid()}});
            auto vertices = path.Parts().front();
            bool sinkMark = false;
            const Variant junctionId = area.Value(aJunction);
            // Decides where the line ends. Without a JunctionID, a pitted area ends at the
            // drainage point whose DrainID is the area's NerinID, and a new junction there gets
            // NextDownID -1. With a JunctionID the line ends at that junction. If neither is
            // found, or the area is not pitted, the end of the path stays.
            if (junctionId.IsNull()) {
                if (area.Value(aPitted).ToLong() == 1) {
                    sinkMark = true;
                    if (const auto point = First(*points, gdb::Where::Equals(pDrain, Variant(id))))
                        vertices.back() = point->Shape().AsPoint();
                }
            } else if (const auto junction =
                           First(*junctions, gdb::Where::Equals(jNerin, junctionId))) {
                vertices.back() = junction->Shape().AsPoint();
            }
            // The trace begins at a cell centre inside the area; moving its first vertex to the
            // lowest point makes the line touch the boundary.
            vertices.front() = lowest;
            // The lowest point was chosen by its height and brings it along. Clearing z and m on
            // all vertices leaves no line with a height at one end only.
            for (auto& v : vertices)
                v.z = v.m = std::numeric_limits<double>::quiet_NaN();
            auto linkLine = Geometry::MakePolyline({vertices});
            linkLine.SetSpatialReference(shape.GetSpatialReference());
            // The sink end goes first, so if both ends fall on one point, the junction made there
            // is a Sink Node and the second call finds it.
            junctionAt(vertices.back(), true, sinkMark);
            junctionAt(vertices.front(), false, false);
            auto edge = edgesClass->CreateFeature();
            edge->SetShape(linkLine);
            edge->SetValue(eFlow, Variant(std::int16_t(0)));
            edge->SetValue(eType, Variant(std::string("Boundary Link")));
            edge->SetValue(eEdgeType, Variant(std::int16_t(1)));
            edge->SetValue(eEnabled, Variant(std::int16_t(1)));
            edge->SetValue(eReach, Variant(std::to_string(id)));
            edge->Store();
            auto line = lines->CreateFeature();
            line->SetShape(linkLine);
            // LinkID holds the boundary's NerinID and DrainID the area's. Boundary 7 between areas
            // 12 and 40 gives the lines (7, 12) and (7, 40). The edge carries the area's number as
            // text in ReachCode.
            line->SetValue(lLink, linkId);
            line->SetValue(lDrain, Variant(id));
            line->Store();
        };

        std::int64_t counter = 0;
        for (const std::int64_t oid : oids) {
            boundaryId.clear();
            // Cancelling raises an error like any other failure, so boundaries already linked in
            // this run are discarded too.
            if (!cancel.Continue())
                Fail("Operation cancelled by the user!");
            const auto boundary = boundaries->GetRow(oid);
            const Variant nerin = boundary->Value(bNerin);
            if (nerin.IsNull())
                Fail("\r\nNerinID attribute is not defined\r\nfor boundary with OID = " +
                     std::to_string(oid));
            boundaryId = nerin.ToString();
            bool linked = false;
            // Only a connection marked as included counts. A boundary without such a row is passed
            // over without a message but still advances the progress.
            const auto row =
                First(*conn, gdb::Where::Equals(cFeature, nerin) + " AND " +
                                 gdb::Where::Equals(cIncluded, Variant(std::int32_t(1))));
            const auto forLink = [&](const std::string& text) {
                Fail("\r\n" + text + "\r\nfor link = " + boundaryId);
            };
            // A row already marked done is skipped, which keeps a repeated run from adding the
            // same edges again. Null counts as not done.
            if (row && (row->Value(cDone).IsNull() || row->Value(cDone).ToLong() == 0)) {
                const Variant one = row->Value(cOne), two = row->Value(cTwo);
                if (one.IsNull())
                    forLink("FeatureID1 attribute is not defined");
                if (two.IsNull())
                    forLink("FeatureID2 attribute is not defined");
                const std::int32_t ids[2] = {one.ToLong(), two.ToLong()};
                std::shared_ptr<gdb::Row> sides[2];
                bool pitted[2] = {false, false};
                for (int s = 0; s < 2; ++s) {
                    // -1 stands for the outside, which has no area row: its side stays null and
                    // not pitted, and no edge is drawn for it.
                    if (ids[s] == -1)
                        continue;
                    sides[s] = First(*areas, gdb::Where::Equals(aNerin, Variant(ids[s])));
                    if (!sides[s])
                        forLink("Corresponding drainage area feature could not be found ");
                    pitted[s] = sides[s]->Value(aPitted).ToLong() == 1;
                }
                // One pitted side is enough, and then both areas are linked, the one without a pit
                // included. If 12 is pitted and 40 is not, both get an edge; between two areas
                // without pits nothing is drawn and IsDone stays as it was.
                if (pitted[0] || pitted[1]) {
                    // The lowest vertex with a height. A vertex at the mark the boundary command
                    // stores for NoData cells has none, unless the line has no other vertex and
                    // the command found it a height range (a flat at the mark's height); with
                    // neither the line lies on NoData cells only and stays for a run on data
                    // that cover it.
                    std::optional<Point> lowest, marked;
                    for (const Point& p : boundary->Shape().Points())
                        if (boundary->Shape().HasZ() && p.HasZ()) {
                            if (p.z == BoundaryGeometry::kNoElevation)
                                marked = p;
                            else if (!lowest || p.z <= lowest->z)
                                lowest = p;
                        }
                    // A line with only marked vertices counts as NoData if the class has no
                    // MinElev field (index below 0) or its value is Null. If MinElev has a value,
                    // the marked vertex becomes the lowest point instead.
                    const bool onNoData =
                        !lowest && marked && (bMinElev < 0 || boundary->Value(bMinElev).IsNull());
                    if (!lowest && !onNoData)
                        lowest = marked;
                    if (onNoData) {
                        // IsDone is not set on this path, which is what lets a later run take the
                        // boundary up again.
                        m_unlinked += "\r\nThe boundary " + boundaryId + " between " +
                                      SideName(ids[0]) + " and " + SideName(ids[1]) +
                                      " lies on NoData cells only and was not linked.";
                    } else {
                        // Reached when no vertex carries a height at all, as with a plain 2D line.
                        // This ends the whole run.
                        if (!lowest)
                            forLink("Point with minimum elevation could not be established "
                                    "along the boundary ");
                        for (int s = 0; s < 2; ++s)
                            if (ids[s] != -1) {
                                link(*sides[s], ids[s], *lowest, nerin);
                                linked = true;
                            }
                        // Marked after both sides are drawn and within the same edit session, so
                        // the mark and the edges are kept or discarded together.
                        row->SetValue(cDone, Variant(std::int16_t(1)));
                        row->Store();
                    }
                }
            }
            ++counter;
            // Counts boundaries, not edges: a boundary with two areas adds 1.
            if (linked)
                ++lProcessedCount;
            if (progress) {
                progress->Step();
                progress->SetMessage("Generating drainage link  for the link " + boundaryId +
                                     ", now processing " + std::to_string(counter) +
                                     " ... Hit Esc to Cancel");
            }
        }
        // The one commit of the run. The session is closed before the map is redrawn.
        edits->Commit("");
        edits.reset();
        if (m_map)
            m_map->Refresh();
        if (progress)
            progress->Hide();
        return 0;
    } catch (...) {
        const auto error = framework::common::ErrorHandling::TrappedError(std::current_exception());
        // The run's edits are discarded: a rerun starts from the data as they were.
        edits.reset();
        if (progress)
            progress->Hide();
        // An error that did not come from the framework is shown with its number and the current
        // boundary, whose name is empty if the loop had not reached one. A framework error shows
        // its own text, and one that counts as a cancel shows nothing.
        if (!context.lastFrameworkError)
            platform::ui::MsgBox(std::to_string(error.Number()) + ", " + error.Description() +
                                     " for link " + boundaryId,
                                 platform::ui::kOkOnly, sTitle);
        else if (!context.lastFrameworkError->IsCancel())
            platform::ui::MsgBox(context.lastFrameworkError->toString(), platform::ui::kOkOnly,
                                 sTitle);
        return error.Number();
    }
}

} // namespace morphology
