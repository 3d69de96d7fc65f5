/*
 * Gives each adjoint catchment its longest flow path, using the catchment paths already computed.
 * The path of greatest LengthDown with its midpoint inside the adjoint catchment supplies only a
 * start point; the line itself is traced anew from there over the D8 grid and clipped to the
 * polygon. Worker checks and reads the layers in the grid's system, traces in parallel batches,
 * gathers the shapes in memory and opens the edit only after the last one. Chosen depends on the
 * order in which ReadCatchmentPaths leaves the paths, and hands out pointers into that vector.
 * Failures raised on the way end in Worker's catch, which turns them into the returned status.
 */
#include "tools/terrain/clsAdjointLongestFP.h"

#include "basin/common/PathCandidates.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowPath.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/geometry/ClipAlongFlow.h"
#include "platform/geometry/PreparedGeometry.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/modTerrain.h"

#include <algorithm>
#include <limits>

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;
namespace geometry = platform::geometry;
using platform::com::Variant;

constexpr const char* kSource = "LongestFlowPathAdjCatchmentWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

// A catchment path as a candidate: where it starts, where its midpoint lies, and its length.
struct CatchmentPath {
    // Breaks ties between equal lengths in Chosen and names the path in an error message.
    std::int64_t objectId = 0;
    // The stored field value, not a length measured here; it is only compared with the values of
    // other paths.
    double lengthDown = 0;
    // The seed of the new trace, so it has to be in the grid's coordinates.
    geometry::Point start;
    // Decides which adjoint catchment the path belongs to; its x is the sort key of the list.
    geometry::Point midpoint;
};

// The catchment paths with a LengthDown (a path without one is no candidate), in the grid's
// system, ordered by the x of their midpoints so that those inside an envelope are found by
// bisection.
std::vector<CatchmentPath> ReadCatchmentPaths(const platform::host::Layer& layer,
                                              const std::string& lengthField,
                                              const std::string& gridWkt)
{
    std::vector<CatchmentPath> paths;
    // Declared outside the try so that the field check can stand between the two try blocks: its
    // 20002 is then not caught and reworded as the 20003 of an unusable layer.
    std::shared_ptr<platform::gdb::FeatureClass> featureClass;
    try {
        featureClass = shell::modQuellithFunctions::FeatureClassOfLayer(layer);
    } catch (const std::exception& e) {
        modTerrain::Raise(20003, kSource,
                          "The layer " + layer.Name() + " cannot be used: " + e.what());
    }
    const int length = featureClass->FindField(lengthField);
    if (length < 0)
        modTerrain::Raise(20002, kSource,
                          "The field " + lengthField + " is not a field of " +
                              featureClass->Name() + ".");
    try {
        const modTerrain::ShapeProjection inGridSystem(featureClass->GetSpatialReference(),
                                                       gridWkt);
        auto cursor = featureClass->Search();
        while (const auto row = cursor->NextRow()) {
            // Rows that cannot compete are dropped before projection: no length, no shape, or a
            // shape that is not a polyline and so gives no start and midpoint along a line.
            const Variant value = row->Value(length);
            if (value.IsNull() || value.IsEmpty() || row->Shape().IsEmpty() ||
                row->Shape().Type() != geometry::GeometryType::Polyline)
                continue;
            // Projected before the points are taken, because the midpoint is compared with adjoint
            // polygons in the grid's system and the start is looked up on the grid.
            const auto shape = inGridSystem(row->Shape(), row->OID());
            paths.push_back(
                {row->OID(), value.ToDouble(), shape.FirstPoint(), shape.PointAlong(0.5, true)});
        }
    } catch (const std::exception& e) {
        modTerrain::Raise(20003, kSource,
                          "The layer " + layer.Name() + " cannot be used: " + e.what());
    }
    // std::sort does not keep the order of equal x values; the object id rule in Chosen keeps the
    // outcome independent of that.
    std::sort(paths.begin(), paths.end(), [](const CatchmentPath& a, const CatchmentPath& b) {
        return a.midpoint.x < b.midpoint.x;
    });
    return paths;
}

// The candidate of an adjoint catchment: of the paths whose midpoint lies inside it, the one
// of the greatest LengthDown, the lowest object id of equal ones; nothing without one.
const CatchmentPath* Chosen(const std::vector<CatchmentPath>& paths,
                            const geometry::Geometry& adjoint)
{
    // The envelope is a cheap first sieve; the prepared polygon serves the repeated containment
    // tests that remain.
    const auto envelope = adjoint.GetEnvelope();
    const geometry::PreparedGeometry prepared(adjoint);
    // With midpoints at x 10, 20, 30 and 40 and an envelope from 15 to 30, the search starts at
    // 20, looks at 20 and 30, and stops at 40. An unsorted list would make both ends of this
    // window wrong.
    auto from =
        std::lower_bound(paths.begin(), paths.end(), envelope.xMin,
                         [](const CatchmentPath& path, double x) { return path.midpoint.x < x; });
    const CatchmentPath* best = nullptr;
    for (auto path = from; path != paths.end() && path->midpoint.x <= envelope.xMax; ++path) {
        if (path->midpoint.y < envelope.yMin || path->midpoint.y > envelope.yMax)
            continue;
        // Compared before the containment test, so that the costlier test runs only for a path
        // that would win. With a best of length 500 and id 7, a path of length 500 and id 3 goes
        // on to the test, while id 9 is skipped.
        if (best && (path->lengthDown < best->lengthDown ||
                     (path->lengthDown == best->lengthDown && path->objectId > best->objectId)))
            continue;
        // Needed although the envelope matched: a point can lie in the envelope's corner and still
        // be outside the polygon.
        if (prepared.Contains(path->midpoint))
            best = &*path;
    }
    // Points into the caller's vector, so that vector must neither change nor go away while the
    // result is in use.
    return best;
}

// The adjoint catchment a message names.
std::string Named(const modTerrain::PolygonFeature& adjoint)
{
    // Begins with a space because it is appended to a message, as in " (adjoint catchment 12,
    // NerinID 305)". The NerinID is left out when null or empty, which is the very case one of the
    // callers reports.
    std::string text = " (adjoint catchment " + std::to_string(adjoint.objectId);
    if (!adjoint.value.IsNull() && !adjoint.value.IsEmpty())
        text += ", NerinID " + adjoint.value.ToString();
    return text + ")";
}

} // namespace

// The comma lists are matched by position: the nth entry of each belongs to the nth tag. A layer
// added, removed or moved in one list has to be changed in all of them. The tags are also the
// names by which Worker looks the layers up.
LayerRequest clsAdjointLongestFP::Request() const
{
    LayerRequest request;
    request.tags = "FlowDirGrid,AdjointCatchment,LongestFlowPathCat,LongestFlowPathAdjCat";
    request.inputs = "1,1,1,0";
    request.creation = "0,0,0,3";
    request.layerTypes = "1,0,0,0";
    request.shapeTypes = "7,4,3,3";
    request.featureTypes = "1,1,1,1";
    request.names = "FlowDirGrid,AdjointCatchment,LongestFlowPathCat,LongestFlowPathAdjCat";
    request.descriptions = "FlowDirGrid,AdjointCatchment,Catchment Longest Flow Path,Longest Flow "
                           "Path Adjoint Catchment";
    request.aliases = "FlowDirGrid,AdjointCatchment,LongestFlowPathCat,LongestFlowPathAdjCat";
    // Each entry opens with a layer tag and a field key; Worker asks for the same keys (DRAINID,
    // NERINID, LENGTHDOWN) to learn the field names, so the two places must agree.
    request.fieldDefinitions = {
        "LongestFlowPathAdjCat, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "AdjointCatchment, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "LongestFlowPathCat, LENGTHDOWN, 1, 1, 8, 0, 1, LengthDown, LengthDown, LengthDown"};
    return request;
}

DriverTexts clsAdjointLongestFP::Texts() const
{
    return {"Longest Flow Path for Adjoint Catchments", "LongestFlowPathAdjCatchmentWp",
            "Longest flow path computation successfully completed!",
            "Error occurred while Longest flow path computation!"};
}

void clsAdjointLongestFP::Run()
{
    if (const auto app = Application())
        app->DoEvents();
    Driver(false);
}

// Returns 0 when the paths were stored, otherwise the status ReportWorkerError gives. The order is
// check, read, trace, write, so a failure before the write step leaves the output class without
// new features.
std::int32_t clsAdjointLongestFP::Worker(framework::QvProgWorkMgr& manager,
                                         const std::shared_ptr<framework::QvLayers>& layers,
                                         const std::string& title)
{
    const auto app = Application();
    std::int32_t status = 0;
    modTerrain::RasterRun run(app.get());
    auto& progressor = app->GetStatusBar().Progressor();
    try {
        app->DoEvents();
        if (!modTerrain::UniqueIdManagerRuns(*app))
            modTerrain::Raise(20003, kSource, std::string(shell::modConst::kMsgTallyholdNotFound));
        modTerrain::CheckLayers(layers, kSource,
                                "Problem with the input layers,Operation cancelled!", kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        run.Busy();
        const auto directionsDataset =
            modTerrain::OpenInputRaster(*layers, "FlowDirGrid", kSource, kBadLayers);
        const auto adjointLayer = modTerrain::LayerOf(*layers, "AdjointCatchment");
        const auto pathLayer = modTerrain::LayerOf(*layers, "LongestFlowPathCat");
        // Both the definition and its map layer are tested, since both are dereferenced further
        // down.
        if (!adjointLayer || !adjointLayer->pLayer() || !pathLayer || !pathLayer->pLayer())
            modTerrain::Raise(20003, kSource, kBadLayers);
        const auto output = modTerrain::LayerOf(*layers, "LongestFlowPathAdjCat");
        if (!output || !output->pLayer())
            modTerrain::Raise(
                20003, kSource,
                "Could not create the LongestFlowPathAdjCat feature class in the target dataset.");
        const std::string nerinIdName =
            modTerrain::DefinitionFieldName(*adjointLayer, "NERINID", kSource);
        const std::string lengthName =
            modTerrain::DefinitionFieldName(*pathLayer, "LENGTHDOWN", kSource);
        const std::string drainIdName =
            modTerrain::DefinitionFieldName(*output, "DRAINID", kSource);
        const auto adjointPaths =
            shell::modQuellithFunctions::FeatureClassOfLayer(*output->pLayer());
        const auto& environment = run.SetEnvironment(manager, directionsDataset);

        // Every identifier is there before anything is traced.
        const std::string wkt = directionsDataset.GetSpatialReference().wkt;
        // The polygons and the catchment paths are both brought into the grid's system, because
        // Chosen compares their coordinates directly.
        const auto adjoints =
            modTerrain::ReadAllPolygons(*adjointLayer->pLayer(), nerinIdName, wkt, kSource);
        for (const auto& adjoint : adjoints)
            if (adjoint.value.IsNull() || adjoint.value.IsEmpty())
                modTerrain::Raise(20003, kSource,
                                  "NerinID is not assigned to adjoint catchment feature!" +
                                      Named(adjoint));
        const auto paths = ReadCatchmentPaths(*pathLayer->pLayer(), lengthName, wkt);

        // Traced on the whole grid, so that a path runs on to where the flow leaves it.
        const auto directions = analysis::AsFlowDirectionInPlace(
            modTerrain::ReadAligned(directionsDataset, environment), directionsDataset.Name());
        const auto gridReference = modTerrain::ReferenceOfWkt(wkt);
        // The traced shapes are in the grid's system and have to go back into that of the output
        // class; a class without a reference hands over an empty text.
        const auto classReference = adjointPaths->GetSpatialReference();
        const modTerrain::ShapeProjection toClass(
            gridReference, classReference ? classReference->Wkt() : std::string());

        progressor.Show();
        const auto count = std::int64_t(adjoints.size());
        // A single adjoint catchment gets no range or steps; the loop below tests the same
        // condition before it steps.
        if (count > 1) {
            progressor.SetMinRange(0);
            progressor.SetMaxRange(int(count));
            progressor.SetMessage("Computing longest flow path for adjoint catchments.");
            progressor.SetStepValue(1);
            progressor.SetPosition(0);
        }
        modTerrain::ShowStatus(app.get(), "Computing longest flow path..");
        auto& cancel = app->GetCancelTracker();
        // A finished result waiting for the edit, in the output class's system, with the adjoint
        // catchment's NerinID as its DrainID.
        struct NewPath {
            geometry::Geometry shape;
            Variant drainId;
        };
        std::vector<NewPath> written;
        written.reserve(adjoints.size());
        // A batch of adjoint catchments worked out on the threads the grid is worth, then taken
        // in their order: Esc is looked for and a missing path reported there, once per adjoint
        // catchment.
        struct Traced {
            // Null when no path has its midpoint inside; otherwise it points into paths, which
            // stays unchanged for the whole run.
            const CatchmentPath* chosen = nullptr;
            // Has a meaning only when chosen is set: false then says that the trace gave fewer
            // than two points.
            bool onGrid = false;
            geometry::Geometry shape;
        };
        // Also bounds how much is traced between two looks at Esc. With 600 adjoint catchments the
        // batches are 0 to 256, 256 to 512 and 512 to 600, the last using 88 of the 256 slots.
        constexpr std::size_t kBatch = 256;
        // The thread count follows the size of the grid, not the number of adjoint catchments.
        const int threads = analysis::ThreadsForWork(directions.CellCount());
        std::vector<Traced> batch(std::min(kBatch, adjoints.size()));
        std::int64_t i = 0;
        for (std::size_t from = 0; from < adjoints.size(); from += kBatch) {
            const std::size_t to = std::min(from + kBatch, adjoints.size());
            // Each call writes to its own slot and only reads the paths, polygons and directions,
            // so no lock is needed. A missing path or a start off the grid is noted in the slot
            // rather than raised, so the one reported does not depend on thread timing.
            modTerrain::ForEachInParallel(to - from, threads, [&](std::size_t k) {
                const auto& adjoint = adjoints[from + k];
                Traced& traced = batch[k];
                // Slots are reused from batch to batch; without this reset an early return would
                // leave the shape and flag of an earlier adjoint catchment behind.
                traced = {Chosen(paths, adjoint.shape), false, {}};
                if (!traced.chosen)
                    return;
                const auto traces = analysis::FlowPath(
                    directions, {{traced.chosen->start.x, traced.chosen->start.y}});
                // One seed goes in, so the first trace is the one wanted. A line needs at least
                // two points.
                traced.onGrid = !traces.empty() && traces.front().size() >= 2;
                if (!traced.onGrid)
                    return;
                // Clipped on the trace's stretch near the adjoint catchment; kept whole when no
                // piece of it lies inside.
                traced.shape = geometry::ClipAlongFlow(
                    modTerrain::FlowLineShape(
                        modTerrain::TraceNear(traces.front(), adjoint.shape.GetEnvelope()),
                        gridReference),
                    adjoint.shape,
                    basin::common::CoarseOutlineJoin(adjoint.shape, directions.Geometry()));
                // The midpoint of the catchment path lies inside, but the trace is a different
                // line and may miss the polygon. The fallback takes the full trace, not the
                // stretch near the envelope used for clipping.
                if (traced.shape.IsEmpty())
                    traced.shape = modTerrain::FlowLineShape(traces.front(), gridReference);
                else
                    traced.shape.SetSpatialReference(gridReference);
            });
            // Back on the calling thread, where the cancel tracker and the progress bar are used;
            // results are appended in the order the adjoint catchments were read.
            for (std::size_t k = from; k < to; ++k) {
                const auto& adjoint = adjoints[k];
                Traced& traced = batch[k - from];
                // Raised before any edit is open, so there is nothing to undo.
                if (!cancel.Continue())
                    modTerrain::Raise(20000, kSource, "Operation cancelled by the user!");
                if (!traced.chosen)
                    modTerrain::Raise(20003, kSource,
                                      "No corresponding flowpath found for catchments!" +
                                          Named(adjoint));
                if (!traced.onGrid)
                    modTerrain::Raise(20003, kSource,
                                      "The start of the catchment path " +
                                          std::to_string(traced.chosen->objectId) +
                                          " lies on no cell of the flow directions" +
                                          Named(adjoint));
                // The shape is moved out, which is fine because the slot is reset before its next
                // use.
                written.push_back(
                    {toClass(std::move(traced.shape), adjoint.objectId), adjoint.value});
                ++i;
                if (count > 1) {
                    progressor.Step();
                    progressor.SetMessage("Computing longest flow path " + std::to_string(i));
                }
            }
        }

        // One edit operation of the class written, kept only when every path was made.
        auto& utils = shell::Quellith9Context::Instance().Utils();
        // Comes before FindField, so that a class that lacked DrainID is looked up with the field
        // in place. Fields and registration are both settled before the edit scope opens.
        utils.AddMissingFields(*adjointPaths, *output->Fields());
        const int drainIndex = adjointPaths->FindField(drainIdName);
        if (drainIndex < 0)
            modTerrain::Raise(20002, kSource,
                              "Problem with the field definition,Operation cancelled!");
        utils.Try2RegisterAsVersioned(adjointPaths.get(), true);
        {
            shell::WorkspaceEditScope edit(adjointPaths->GetWorkspace());
            auto insert = adjointPaths->Insert(true);
            for (auto& path : written) {
                auto feature = insert->CreateRowBuffer();
                feature->SetShape(std::move(path.shape));
                feature->SetValue(drainIndex, path.drainId);
                insert->InsertRow(*feature);
            }
            // The buffered rows are flushed and the cursor released before Commit, so that the
            // commit covers all of them.
            insert->Flush();
            insert.reset();
            edit.Commit("");
        }
        progressor.Hide();
        modTerrain::ShowOutputInMap(*app, *output, adjointPaths);
    } catch (...) {
        // An exception skips the Hide above, so the bar is hidden here as well. Catching
        // everything keeps exceptions of the work from leaving Worker.
        progressor.Hide();
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    // Runs after success and failure alike; the document or its focus map may be absent.
    if (app->Document() && app->Document()->FocusMap())
        app->Document()->FocusMap()->Refresh();
    return status;
}

} // namespace tools::terrain
