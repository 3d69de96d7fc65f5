/*
 * Runs one pass over the batch points whose done field is 0 and stores a watershed and an outlet
 * for each one that can be delineated. Request declares the layers and fields, and Worker looks
 * them up by the same tags and keys before it opens any edits. The open points and both grids are
 * held in memory, so the loop reads from the store just the catchments it needs. A point that
 * fails is noted and marked, while any other error leaves the loop before the single commit at the
 * end. The run text goes through m_resultText to SuccessText.
 */
#include "tools/watershed/clsBatchWshDelineation.h"

#include "basin/params/SupportingData.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modWatershed.h"

#include <optional>
#include <vector>

namespace tools::watershed
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace analysis = platform::analysis;
namespace raster = platform::raster;
namespace functions = shell::modQuellithFunctions;
using platform::com::Variant;
using shell::modConst::kErrGeneralFailure;

constexpr const char* kSource = "BatchWshDelineationWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kOperation = "BatchWshDelineation";

// An open batch point, read before the run writes anything.
struct BatchPoint {
    // Kept so that the loop can fetch the same row again through the writable class and mark it.
    std::int64_t oid = 0;
    geo::Geometry shape;
    // Held as raw Variants because SNAPON may be null or not a number. The value is tested inside
    // the loop, so a bad one fails its own point and not the run.
    Variant name, description, snapOn;
};

// Why a point fails; the run goes on with the next one.
struct PointFailure {
    // Becomes the text after the OID in the failure list, so it has to read as a full sentence. It
    // is thrown inside the inner try of Worker, which turns it into a list entry.
    std::string reason;
};

} // namespace

void clsBatchWshDelineation::OnCreated()
{
    // The tolerance counts cells, not map units. Worker multiplies it by the cell size of the
    // flow-direction grid, so 6 cells of width 10 give a search distance of 60.
    m_snapCells = modWatershed::SnapToleranceOf(FunctionParam("SnapToleranceNumCells"));
}

shell::LayerRequest clsBatchWshDelineation::Request() const
{
    shell::LayerRequest request;
    // The comma lists below run parallel to this one: the nth entry of each describes the nth tag.
    // Watershed, the sixth, has input 0, creation 2, layer type 0 and shape type 4. A tag added or
    // moved here must be added or moved in all of them.
    request.tags = "FlowDirGrid,StreamGrid,Catchment,AdjointCatchment,BatchPoint,Watershed,"
                   "WatershedPoint";
    request.inputs = "1,1,1,1,1,0,0";
    request.creation = "0,0,0,0,0,2,2";
    request.layerTypes = "1,1,0,0,0,0,0";
    request.shapeTypes = "7,7,4,4,1,4,1";
    request.names = "FlowDirGrid,StreamGrid,Catchment,AdjointCatchment,BatchPoint,Watershed,"
                    "WatershedPoint";
    request.descriptions = "FlowDirectionGrid,StreamGrid,Catchment,AdjointCatchment,BatchPoint,"
                           "Watershed,WatershedPoint";
    request.aliases = request.descriptions;
    // Each entry starts with a layer tag and a field key, and Worker passes the same pairs to
    // FieldName, so a key renamed here must be renamed there too. Key and field name can differ:
    // DESCRIPTION stands for the field Descript.
    request.fieldDefinitions = {
        "Catchment, GRIDID, 1, 1, 8, 0, 1, GridID, GridID, GridID",
        "AdjointCatchment, GRIDID, 1, 1, 8, 0, 1, GridID, GridID, GridID",
        "BatchPoint, BATCHDONE, 1, 0, 1, 0, 1, BatchDone, BatchDone, BatchDone",
        "BatchPoint, SNAPON, 1, 0, 1, 0, 1, SnapOn, SnapOn, SnapOn",
        "BatchPoint, NAME, 1, 4, 25, 0, 1, Name, Name, Name",
        "BatchPoint, DESCRIPTION, 1, 4, 25, 0, 1, Descript, Descript, Description",
        "WatershedPoint, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "WatershedPoint, NAME, 0, 4, 25, 0, 1, Name, Name, Name",
        "WatershedPoint, DESCRIPTION, 0, 4, 25, 0, 1, Descript, Descript, Description",
        "Watershed, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "Watershed, NAME, 0, 4, 25, 0, 1, Name, Name, Name"};
    return request;
}

shell::DriverTexts clsBatchWshDelineation::Texts() const
{
    // The fourth text is shown after the worker's own error message when a run fails; a run
    // cancelled with Esc shows neither.
    return {"Batch Watershed Delineation", "BatchWatershedDelineation", "",
            "Error occurred while batch watershed delineation!"};
}

// Goes from checks to reading to writing. Layers, fields and references are settled before
// RunEdits exists, so unusable input stops the run with nothing to undo. Errors do not leave this
// method: the outer catch hands them to ReportWorkerError and returns the status it gives.
std::int32_t clsBatchWshDelineation::Worker(framework::QvProgWorkMgr& manager,
                                            const std::shared_ptr<framework::QvLayers>& layers,
                                            const std::string& title)
{
    const auto app = Application();
    std::int32_t status = 0;
    // Cleared first, so a run that fails does not keep the text of an earlier success for
    // SuccessText or ResultText.
    m_resultText.clear();
    try {
        shell::modWorker::OpenVectorWorker(*app, manager, layers, title, kSource);
        const auto flowDirRaster =
            shell::modWorker::InputRaster(*layers, "FlowDirGrid", kSource, kBadLayers);
        const auto streamRaster =
            shell::modWorker::InputRaster(*layers, "StreamGrid", kSource, kBadLayers);
        auto& catchmentLayer =
            modWatershed::DefinitionOf(*layers, "Catchment", kSource, kBadLayers);
        auto& adjointLayer =
            modWatershed::DefinitionOf(*layers, "AdjointCatchment", kSource, kBadLayers);
        auto& batchLayer = modWatershed::DefinitionOf(*layers, "BatchPoint", kSource, kBadLayers);
        auto& watershedLayer =
            modWatershed::DefinitionOf(*layers, "Watershed", kSource, kBadLayers);
        auto& pointLayer =
            modWatershed::DefinitionOf(*layers, "WatershedPoint", kSource, kBadLayers);
        // These handles serve the field lookup, the reference check and the reading of the batch
        // points. Writing goes through other handles, taken from RunEdits below.
        const auto catchments = modWatershed::FeatureClassOf(catchmentLayer);
        const auto adjoints = modWatershed::FeatureClassOf(adjointLayer);
        const auto batchPoints = modWatershed::FeatureClassOf(batchLayer);
        const auto watershedsRead = modWatershed::FeatureClassOf(watershedLayer);
        const auto pointsRead = modWatershed::FeatureClassOf(pointLayer);
        using modWatershed::FieldName;
        // FieldName turns a key into the real field name and raises an error naming the field and
        // layer when the class lacks it. Resolving them here keeps a missing field from showing up
        // halfway through the writes.
        const std::string catchmentKey = FieldName(catchmentLayer, *catchments, "GRIDID", kSource);
        const std::string adjointKey = FieldName(adjointLayer, *adjoints, "GRIDID", kSource);
        const std::string doneField = FieldName(batchLayer, *batchPoints, "BATCHDONE", kSource);
        const std::string snapField = FieldName(batchLayer, *batchPoints, "SNAPON", kSource);
        const std::string nameField = FieldName(batchLayer, *batchPoints, "NAME", kSource);
        const std::string descriptionField =
            FieldName(batchLayer, *batchPoints, "DESCRIPTION", kSource);
        const std::string drainIdField = FieldName(pointLayer, *pointsRead, "DRAINID", kSource);
        const std::string pointNameField = FieldName(pointLayer, *pointsRead, "NAME", kSource);
        const std::string pointDescriptionField =
            FieldName(pointLayer, *pointsRead, "DESCRIPTION", kSource);
        const std::string nerinIdField =
            FieldName(watershedLayer, *watershedsRead, "NERINID", kSource);
        const std::string watershedNameField =
            FieldName(watershedLayer, *watershedsRead, "NAME", kSource);

        // Both grids are read once for the whole run.
        const functions::DelineationGrids grids =
            functions::ReadDelineationGrids(flowDirRaster, streamRaster);
        // The loop uses point coordinates directly on the grid lattice and compares them with
        // catchment shapes without projecting. A layer in another reference system would give
        // wrong cells, so it ends the run here.
        for (const auto& [featureClass, definition] :
             {std::pair{catchments.get(), &catchmentLayer},
              std::pair{adjoints.get(), &adjointLayer}, std::pair{batchPoints.get(), &batchLayer},
              std::pair{watershedsRead.get(), &watershedLayer},
              std::pair{pointsRead.get(), &pointLayer}})
            modWatershed::CheckSameReference(*featureClass, *definition, *grids.reference,
                                             flowDirRaster.Name(), kSource);

        const int previousCursor = app->GetMouseCursor().Current();
        app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
        app->GetStatusBar().SetMessage(0, "Performing batch Watershed delineation ..");

        // The open points, read before anything is written.
        std::vector<BatchPoint> open;
        {
            // A null done value does not equal 0, so such a point is skipped just like one marked
            // 1 or -1. A failed point is therefore tried again only after its field is set back to
            // 0.
            const auto filter = gdb::QueryFilter::Where(gdb::Where::Equals(doneField, Variant(0)));
            // The rows are copied out and the cursor ends with this block, so the marks written
            // later cannot disturb a search that is still filtering on the same field.
            auto cursor = batchPoints->Search(&filter, false);
            while (const auto row = cursor->NextRow())
                open.push_back({row->OID(), row->Shape(), row->Value(nameField),
                                row->Value(descriptionField), row->Value(snapField)});
        }
        // Counts rows of any state; the skipped number of the result text is this total less the
        // open points.
        const std::int64_t total = batchPoints->RowCount();

        // Watersheds first: the editor edits their workspace, so each gets its NerinID when it
        // is stored; the marks last.
        modWatershed::RunEdits edits(*app);
        const auto watersheds = edits.Writable(*watershedLayer.pLayer());
        const auto points = edits.Writable(*pointLayer.pLayer());
        const auto marks = edits.Writable(*batchLayer.pLayer());
        const auto catchmentsRead = edits.Readable(*catchmentLayer.pLayer());
        const auto adjointsRead = edits.Readable(*adjointLayer.pLayer());

        shell::modWorker::RasterRun run(app.get());
        run.SetEnvironment(manager, flowDirRaster);
        shell::modWorker::Progress progress(*app);
        progress.Range(static_cast<std::int64_t>(open.size()), "Batch point delineation.");
        const double cellSize = flowDirRaster.CellSizeX();
        auto& cancel = app->GetCancelTracker();
        cancel.Reset();

        const raster::GridGeometry& lattice = grids.directions.Geometry();
        std::int64_t visited = 0, processed = 0;
        std::vector<std::string> failures;
        for (const BatchPoint& batch : open) {
            ++visited;
            // Raised outside the inner try, so it is not taken for a failed point: it ends the
            // whole run before the commit, and points already delineated in this run are dropped
            // as well.
            if (!cancel.Continue())
                shell::modWorker::Raise(20000, kSource,
                                        std::string(shell::modConst::kMsgCancelledByUser));
            // Starts as failed and becomes 1 only after both features are stored, so each failure
            // path below reaches the mark with -1 without setting it.
            std::int16_t done = -1;
            // Holds the watershed first and the pour point second. It is filled by the last
            // statement of the try, so an empty value means that the point failed.
            std::optional<std::pair<geo::Geometry, geo::Geometry>> result;
            try {
                if (batch.shape.IsEmpty())
                    throw PointFailure{"The point has no shape."};
                const geo::Point at = batch.shape.AsPoint();
                const auto cell = lattice.CellAt(at.x, at.y);
                // The lattice gives no cell for a point outside the grid, and this test must come
                // before row and col are used as indexes.
                if (!cell)
                    throw PointFailure{"The point lies outside " + flowDirRaster.Name() + "."};
                const auto [row, col] = *cell;
                if (grids.directions.IsNoData(row, col))
                    throw PointFailure{"The point lies on a cell of " + flowDirRaster.Name() +
                                       " without value."};
                // The row and column come from the flow-direction grid. They fit the stream grid
                // too because both must lie on the same cells; a stream grid on another lattice is
                // refused before the loop.
                const bool onStream = grids.streams(row, col) == 1;
                // Tested for points on a stream as well, although they are not snapped. A null, a
                // text or a 2 fails the point wherever it lies.
                if (batch.snapOn.IsNull() || !batch.snapOn.IsNumeric() ||
                    (batch.snapOn.ToDouble() != 0 && batch.snapOn.ToDouble() != 1))
                    throw PointFailure{"Its " + snapField + " is neither 0 nor 1."};
                // Says whether the pour point is on a stream. It goes into the snapping call as 0,
                // and its value after that call decides below whether the upstream area is joined.
                std::int16_t flag = onStream ? 1 : 0;
                geo::Point pour = at;
                // A point on a stream stays where it is, and so does one off the streams with
                // SNAPON 0, which is then delineated from its own cell.
                if (!onStream && batch.snapOn.ToDouble() == 1) {
                    const auto snapped = functions::SnapPourPointToStream(
                        at, grids, double(m_snapCells) * cellSize, flag);
                    if (!snapped)
                        throw PointFailure{"The point could not be snapped to " +
                                           streamRaster.Name() + "."};
                    pour = *snapped;
                }
                // The catchment that holds the pour point, where snapping took it.
                const geo::Geometry pourShape = geo::Geometry::MakePoint(pour);
                const auto touching =
                    gdb::QueryFilter::Spatial(pourShape, gdb::SpatialRelation::Intersects);
                // Only the first row is used. A pour point on a shared border can intersect more
                // than one catchment, and the order of the search then decides. No row at all
                // selects the whole-grid branch.
                const auto catchment = catchmentsRead->Search(&touching, false)->NextRow();
                functions::PourPointWatershed delineated;
                geo::Geometry watershed;
                if (!catchment) {
                    progress.Message("Delineating batch point " + std::to_string(visited) +
                                     ".. Hit Esc to Cancel");
                    delineated = functions::DelineatePourPoint(
                        grids, pour, analysis::CellWindow::Whole(lattice));
                    watershed = delineated.watershed;
                } else {
                    progress.Message("Delineating batch point from Agg");
                    // The window covers the bounding box of the catchment, which keeps the trace
                    // small but cuts off what drains in from farther upstream. With flag 1 that
                    // part is added from the adjoint catchment, matched through the two GRIDID
                    // fields; with flag 0 the traced area is the result.
                    const geo::Envelope box = catchment->Shape().GetEnvelope();
                    delineated = functions::DelineatePourPoint(
                        grids, pour,
                        analysis::WindowOfExtent(lattice, box.xMin, box.yMin, box.xMax, box.yMax));
                    watershed = flag == 1 ? functions::JoinedWithAdjointCatchment(
                                                delineated, *catchmentsRead, *adjointsRead,
                                                catchmentKey, adjointKey)
                                          : delineated.watershed;
                }
                result = {std::move(watershed), std::move(delineated.pourPoint)};
            } catch (const PointFailure& failure) {
                failures.push_back(std::to_string(batch.oid) + ": " + failure.reason);
            } catch (const platform::Error& error) {
                // A point off the window of the grids or whose pour point lies in no catchment.
                if (error.Number() != platform::errors::kNotFound)
                    throw;
                // Listed like a PointFailure. Errors with another number were rethrown above and
                // reach the outer catch, which ends the run.
                failures.push_back(std::to_string(batch.oid) + ": " + error.Description());
            }
            // Only the delineation may fail a point: a store that fails ends the run.
            if (result) {
                auto feature = watersheds->CreateFeature();
                feature->SetShape(result->first);
                feature->SetValue(watershedNameField, batch.name);
                feature->Store();
                // Read back after Store, since the number does not exist before it. The outlet
                // gets it as its DRAINID, which links the two: a watershed stored as 57 has an
                // outlet with DRAINID 57.
                const Variant nerinId = feature->Value(nerinIdField);
                auto outlet = points->CreateFeature();
                outlet->SetShape(result->second);
                outlet->SetValue(drainIdField, nerinId);
                outlet->SetValue(pointNameField, batch.name);
                outlet->SetValue(pointDescriptionField, batch.description);
                outlet->Store();
                done = 1;
                ++processed;
            }
            // Reached by failed points too, so that every point visited to the end leaves the open
            // state and the next run does not repeat it.
            const auto mark = marks->GetRow(batch.oid);
            mark->SetValue(doneField, Variant(done));
            mark->Store();
            progress.Step("Delineating batch point " + std::to_string(visited) +
                          ".. Hit Esc to Cancel");
        }
        progress.Message("");
        // One commit for the whole batch. Moving it into the loop would leave part of the results
        // behind after Esc or a failed store.
        edits.Commit(kOperation);
        // The three counts add up to the total. With 200 rows, 120 of them open and 90 processed,
        // the text reports 90 processed, 30 failed and 80 skipped.
        m_resultText = modWatershed::BatchRunText(
            "Batch watershed delineation successfully completed!", processed,
            std::int64_t(open.size()) - processed, total - std::int64_t(open.size()), failures);
        app->DoEvents();
        if (const auto document = app->Document())
            if (const auto map = document->FocusMap())
                map->Refresh();
        app->GetMouseCursor().SetCursor(previousCursor);
    } catch (...) {
        // Also receives the cancellation raised in the loop. m_resultText is still empty when the
        // error comes from the steps before the commit.
        status = shell::modWorker::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::watershed
