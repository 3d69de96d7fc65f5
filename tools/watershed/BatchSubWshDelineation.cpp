/*
 * Turns the batch points still waiting (BATCHDONE 0) into subwatershed polygons and matching pour
 * points, using a flow direction grid and a stream grid. Worker first writes one pour point
 * feature per usable batch point, then burns their object ids into a seed grid, so that the id
 * travels through the watershed zones and the polygons' GRIDCODE back to the point it came from.
 * That link carries the NerinID to the point and the name to the polygon. Edits made through
 * RunEdits stay pending until Commit, and temporary classes are dropped by ScratchClasses on the
 * way out.
 */
#include "tools/watershed/BatchSubWshDelineation.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/Watershed.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modWatershed.h"

#include <map>
#include <optional>
#include <set>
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

constexpr const char* kSource = "BatchSubWshDelineationWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kOperation = "BatchSubWshDelineation";

// A batch point copied out of its row, so that the search cursor can be closed before the same
// table is edited. The name and description are later written to the pour point, and oid finds the
// row again when its BATCHDONE is set.
struct BatchPoint {
    std::int64_t oid = 0;
    geo::Geometry shape;
    Variant name, description, snapOn;
};

// The temporary classes of a run in the scratch geodatabase, deleted whichever way it ends.
class ScratchClasses
{
  public:
    explicit ScratchClasses(std::shared_ptr<gdb::Workspace> workspace)
        : m_workspace(std::move(workspace))
    {
    }
    ~ScratchClasses()
    {
        // Names are listed here even if the step that should have created the class failed, so the
        // deletion has to cope with a name that has no class behind it.
        for (const auto& name : m_names)
            shell::modWorker::DeleteClassQuietly(m_workspace, name);
    }
    // A copy would delete the same classes a second time, and too early, when the first of the two
    // objects went out of scope.
    ScratchClasses(const ScratchClasses&) = delete;
    ScratchClasses& operator=(const ScratchClasses&) = delete;
    // Reserves a free class name built on the stem and records it before the caller creates
    // anything under it, so a conversion that breaks off halfway is still cleaned up. The name is
    // returned by value because a later push_back may move the stored strings.
    std::string Name(const std::string& stem)
    {
        m_names.push_back(shell::modWorker::FreeTemporaryClassName(m_workspace, stem));
        return m_names.back();
    }
    const std::shared_ptr<gdb::Workspace>& Workspace() const { return m_workspace; }

  private:
    std::shared_ptr<gdb::Workspace> m_workspace;
    std::vector<std::string> m_names;
};

} // namespace

void BatchSubWshDelineation::OnCreated()
{
    // The tolerance is held as a number of cells; Worker turns it into map units once the cell
    // size of the grid is known.
    m_snapCells = modWatershed::SnapToleranceOf(FunctionParam("SnapToleranceNumCells"));
}

// The comma-separated lists run in parallel: position n in each describes the layer at position n
// in tags. A layer added or moved in one list must be added or moved in all of them, and the tags
// must match those Worker looks up.
shell::LayerRequest BatchSubWshDelineation::Request() const
{
    shell::LayerRequest request;
    request.tags = "FlowDirGrid,StreamGrid,BatchPoint,Subwatershed,SubwatershedPoint";
    request.inputs = "1,1,1,0,0";
    request.creation = "0,0,0,8,8";
    request.layerTypes = "1,1,0,0,0";
    request.shapeTypes = "7,7,1,4,1";
    request.names = "FlowDirGrid,StreamGrid,BatchPoint,Subwatershed,SubwatershedPoint";
    request.descriptions =
        "Flow Direction Grid,StreamGrid,Batch Point,Subwatershed,Subwatershed Point";
    request.aliases = request.names;
    // The first two items of an entry are the layer tag and the field tag. Worker asks for fields
    // by these tags through FieldName, so renaming a tag here breaks the lookup there.
    request.fieldDefinitions = {
        "BatchPoint, BATCHDONE, 1, 0, 1, 0, 1, BatchDone, BatchDone, BatchDone",
        "BatchPoint, SNAPON, 1, 0, 1, 0, 1, SnapOn, SnapOn, SnapOn",
        "BatchPoint, NAME, 1, 4, 25, 0, 1, Name, Name, Name",
        "BatchPoint, DESCRIPTION, 1, 4, 25, 0, 1, Descript, Descript, Description",
        "Subwatershed, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "SubwatershedPoint, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "SubwatershedPoint, NAME, 0, 4, 25, 0, 1, Name, Name, Name",
        "SubwatershedPoint, DESCRIPTION, 0, 4, 25, 0, 1, Descript, Descript, Description",
        "Subwatershed, NAME, 0, 4, 25, 0, 1, Name, Name, Name",
        "Subwatershed, GRIDCODE, 0, 1, 8, 0, 1, GRIDCODE, GRIDCODE, GRIDCODE"};
    return request;
}

shell::DriverTexts BatchSubWshDelineation::Texts() const
{
    return {"Batch Subwatershed Delineation", "BatchSubWatershedDelineation", "",
            "Error occurred while batch subwatershed delineation!"};
}

// Returns 0 after a completed run and 20000 when there was nothing to delineate; exceptions, a
// cancel by the user included, are turned into a status by the catch at the end. The order
// matters: pour points are stored first because their object ids become the zone values, and
// BATCHDONE is set to 1 only once a polygon has been matched.
std::int32_t BatchSubWshDelineation::Worker(framework::QvProgWorkMgr& manager,
                                            const std::shared_ptr<framework::QvLayers>& layers,
                                            const std::string& title)
{
    const auto app = Application();
    auto& utils = shell::Quellith9Context::Instance().Utils();
    std::int32_t status = 0;
    // Cleared first, so that a run that stops early does not leave the text of the previous one.
    m_resultText.clear();
    try {
        shell::modWorker::OpenVectorWorker(*app, manager, layers, title, kSource);
        const int previousCursor = app->GetMouseCursor().Current();
        app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
        const auto flowDirRaster =
            shell::modWorker::InputRaster(*layers, "FlowDirGrid", kSource, kBadLayers);
        const auto streamRaster =
            shell::modWorker::InputRaster(*layers, "StreamGrid", kSource, kBadLayers);
        auto& batchLayer = modWatershed::DefinitionOf(*layers, "BatchPoint", kSource, kBadLayers);
        auto& subLayer = modWatershed::DefinitionOf(*layers, "Subwatershed", kSource, kBadLayers);
        auto& pointLayer =
            modWatershed::DefinitionOf(*layers, "SubwatershedPoint", kSource, kBadLayers);
        const auto batchPoints = modWatershed::FeatureClassOf(batchLayer);
        const auto subsRead = modWatershed::FeatureClassOf(subLayer);
        const auto pointsRead = modWatershed::FeatureClassOf(pointLayer);
        using modWatershed::FieldName;
        // The field names are resolved from their tags before any feature is written, and the rest
        // of the run uses these strings rather than the tags.
        const std::string doneField = FieldName(batchLayer, *batchPoints, "BATCHDONE", kSource);
        const std::string snapField = FieldName(batchLayer, *batchPoints, "SNAPON", kSource);
        const std::string nameField = FieldName(batchLayer, *batchPoints, "NAME", kSource);
        const std::string descriptionField =
            FieldName(batchLayer, *batchPoints, "DESCRIPTION", kSource);
        const std::string drainIdField = FieldName(pointLayer, *pointsRead, "DRAINID", kSource);
        const std::string pointNameField = FieldName(pointLayer, *pointsRead, "NAME", kSource);
        const std::string pointDescriptionField =
            FieldName(pointLayer, *pointsRead, "DESCRIPTION", kSource);
        const std::string nerinIdField = FieldName(subLayer, *subsRead, "NERINID", kSource);
        const std::string subNameField = FieldName(subLayer, *subsRead, "NAME", kSource);
        const std::string codeField = FieldName(subLayer, *subsRead, "GRIDCODE", kSource);

        const functions::DelineationGrids grids =
            functions::ReadDelineationGrids(flowDirRaster, streamRaster);
        // Point coordinates go to the grid's CellAt unprojected, and polygons made from the grid
        // are copied into the target, so the three classes are checked against the reference of
        // the grids first.
        for (const auto& [featureClass, definition] :
             {std::pair{batchPoints.get(), &batchLayer}, std::pair{subsRead.get(), &subLayer},
              std::pair{pointsRead.get(), &pointLayer}})
            modWatershed::CheckSameReference(*featureClass, *definition, *grids.reference,
                                             flowDirRaster.Name(), kSource);
        app->GetStatusBar().SetMessage(0, "Performing batch subwatershed delineation ..");
        utils.Try2RegisterAsVersioned(subsRead.get(), true);

        shell::modWorker::RasterRun run(app.get());
        // The environment is taken from the flow direction raster; the seed grid and the temporary
        // zone raster are later made with it, which keeps them on the cells of the direction grid.
        run.SetEnvironment(manager, flowDirRaster);

        // Points marked 1 (done) or -1 (failed) by an earlier run are not picked up again; setting
        // BATCHDONE back to 0 makes them eligible. The inner block ends the cursor's life before
        // marking starts.
        std::vector<BatchPoint> open;
        {
            const auto filter = gdb::QueryFilter::Where(gdb::Where::Equals(doneField, Variant(0)));
            auto cursor = batchPoints->Search(&filter, false);
            while (const auto row = cursor->NextRow())
                open.push_back({row->OID(), row->Shape(), row->Value(nameField),
                                row->Value(descriptionField), row->Value(snapField)});
        }
        // Counts all batch points, whatever their mark, so that the result text can tell how many
        // were left out of this run.
        const std::int64_t total = batchPoints->RowCount();
        if (open.empty()) {
            const auto done = batchLayer.Fields()->GetQvFieldByTagName("BATCHDONE");
            platform::ui::MsgBox("There are no features with " + done->Alias() + "=0 in " +
                                     batchLayer.Name() + ".\nNo delineation will be performed.",
                                 platform::ui::kOkOnly, title);
            app->GetMouseCursor().SetCursor(previousCursor);
            return 20000;
        }
        // A reference into grids, which therefore has to live as long as lattice is used.
        const raster::GridGeometry& lattice = grids.directions.Geometry();
        // The longer side of the cell is the measure: 5 cells of 30 by 20 map units give a
        // distance of 150.
        const double snapDistance =
            double(m_snapCells) * std::max(lattice.cellWidth, lattice.cellHeight);

        // The identifiers are the run's own (AssignNerinIDGridID): no numbering on first store.
        modWatershed::RunEdits edits(*app, false);
        const auto subwatersheds = edits.Writable(*subLayer.pLayer());
        const auto points = edits.Writable(*pointLayer.pLayer());
        const auto marks = edits.Writable(*batchLayer.pLayer());
        auto& cancel = app->GetCancelTracker();
        cancel.Reset();
        // Raising rather than returning lets a cancel leave from any depth, through the same catch
        // as an error, with the edits uncommitted.
        const auto checkEscape = [&] {
            if (!cancel.Continue())
                shell::modWorker::Raise(20000, kSource,
                                        std::string(shell::modConst::kMsgCancelledByUser));
        };

        // 14. One pour point per usable batch point, on the centre of its cell; of points that
        // end in one cell the first (lowest object id) takes it.
        std::map<std::int64_t, std::int64_t> batchOfPour; // pour point object id -> batch point
        std::map<std::int64_t, std::int64_t> pourOfCell;  // cell -> pour point object id
        std::map<std::int64_t, std::string> failures;     // batch point -> why
        std::vector<analysis::VectorPoint> pours;
        // Writes BATCHDONE: 1 for a delineated point, -1 for one that failed. The change belongs
        // to the pending edits and lasts only if they are committed.
        const auto mark = [&](std::int64_t oid, std::int16_t value) {
            const auto row = marks->GetRow(oid);
            row->SetValue(doneField, Variant(value));
            row->Store();
        };
        for (const BatchPoint& batch : open) {
            checkEscape();
            std::optional<geo::Point> at;
            if (!batch.shape.IsEmpty())
                at = batch.shape.AsPoint();
            // An empty shape or a point off the lattice becomes cell -1, -1, which the Contains
            // test then turns down before IsNoData reads the grid.
            const auto [row, col] = (at ? lattice.CellAt(at->x, at->y) : std::nullopt)
                                        .value_or(platform::raster::GridCell{-1, -1});
            if (!at || !grids.directions.Contains(row, col) ||
                grids.directions.IsNoData(row, col)) {
                failures[batch.oid] = "The point lies outside " + flowDirRaster.Name() +
                                      " or on a cell of it without value.";
                mark(batch.oid, -1);
                continue;
            }
            geo::Point pour = *at;
            // A SnapOn that is not 1, Null included, does not snap.
            const bool snap =
                !batch.snapOn.IsNull() && batch.snapOn.IsNumeric() && batch.snapOn.ToDouble() == 1;
            // A point already on a stream cell (value 1) stays where it is. If no stream cell is
            // found within the snap distance, the pour point also stays at the batch point and is
            // delineated from there.
            if (snap && grids.streams(row, col) != 1) {
                std::int16_t found = 0;
                const auto snapped =
                    functions::SnapPourPointToStream(*at, grids, snapDistance, found);
                if (snapped)
                    pour = *snapped;
            }
            // Should the snapped position have no cell, the cell of the batch point, already known
            // to be valid, is used instead.
            const auto [pourRow, pourCol] =
                lattice.CellAt(pour.x, pour.y).value_or(platform::raster::GridCell{row, col});
            // Row and column are folded into one key, unique within the grid: with 100 columns,
            // row 3 and column 7 give 307.
            const std::int64_t cell = pourRow * lattice.cols + pourCol;
            // A seed cell can hold a single object id, so a second point there would lose its
            // zone. The test comes after snapping, since two points lying apart can snap to the
            // same stream cell.
            if (const auto taken = pourOfCell.find(cell); taken != pourOfCell.end()) {
                failures[batch.oid] = "Its pour point falls in the cell of the batch point " +
                                      std::to_string(batchOfPour.at(taken->second)) + ".";
                mark(batch.oid, -1);
                continue;
            }
            // The feature is stored before its object id is used as a key. For example, batch
            // point 12 stored as pour point 301 gives batchOfPour[301] = 12; cells draining to it
            // get the value 301, and so does the GRIDCODE of its polygon.
            auto feature = points->CreateFeature();
            feature->SetShape(geo::Geometry::MakePoint(
                {lattice.CellCenterX(pourCol), lattice.CellCenterY(pourRow)}));
            feature->SetValue(pointNameField, batch.name);
            feature->SetValue(pointDescriptionField, batch.description);
            feature->Store();
            pourOfCell[cell] = feature->OID();
            batchOfPour[feature->OID()] = batch.oid;
            // The seed sits at the same cell centre as the stored feature, so the rasterised id
            // lands in the cell that was checked above.
            pours.push_back(
                {{lattice.CellCenterX(pourCol), lattice.CellCenterY(pourRow)}, 0, feature->OID()});
        }
        // Reached when all waiting points failed; without seeds there is nothing for the watershed
        // operation to trace.
        if (pours.empty()) {
            // The failed marks are kept, as a run that delineated nothing else has done.
            edits.Commit(kOperation);
            platform::ui::MsgBox("No delineation was performed. Check the extent of the input "
                                 "grids.",
                                 platform::ui::kOkOnly, title);
            app->GetMouseCursor().SetCursor(previousCursor);
            return 20000;
        }

        // 17. One watershed operation over all pour points: each cell takes the object id of
        // the first pour point down its flow.
        app->GetStatusBar().SetMessage(0, "Delineating subwatersheds ..");
        const auto environment = run.Environment();
        // The cells are given the object id of the pour point, not a running number; the matching
        // loop relies on this to find the point from the polygon.
        const raster::AnyGrid seeds =
            analysis::PointsToRaster(pours, analysis::FeatureValue::ObjectId, environment);
        const auto zones =
            analysis::Watershed(grids.directions, analysis::GridRef(seeds, "the pour points"));
        const auto zoneRaster = shell::modWorker::TemporaryRaster(zones, environment, "subwsh");

        // 18.-19. Polygons of the zones, one (possibly of several parts) per pour point.
        app->GetStatusBar().SetMessage(0, "Converting the subwatershed grid into polygons..");
        // Declared ahead of the polygon and dissolve results, so that on leaving the scope those
        // handles are released before the classes behind them are deleted.
        ScratchClasses scratch(shell::modWorker::TemporaryGeodatabase());
        const std::string polygonName = scratch.Name("SubWshTemp");
        const auto polygons =
            functions::ConvertRasterToPolygons(zoneRaster, scratch.Workspace(), polygonName, false);
        if (!polygons)
            shell::modWorker::Raise(kErrGeneralFailure, kSource,
                                    "Could not convert the subwatershed grid into polygons!");
        app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
        app->GetStatusBar().SetMessage(0, "Dissolving subwatershed Polygon ..");
        const std::string dissolvedName = scratch.Name("subwatershedDissolve");
        // One zone can come out of the conversion as several polygons with the same GRIDCODE.
        // Dissolving on that field joins them, and the minimum of equal codes is the code itself,
        // so the pour point id survives.
        const auto dissolved = functions::DissolveFeatureLayer(
            *shell::modWorker::FeatureLayerOn(polygons), scratch.Workspace(), "GRIDCODE",
            "Dissolve.Shape,Minimum.GRIDCODE", dissolvedName);
        if (!dissolved)
            shell::modWorker::Raise(kErrGeneralFailure, kSource, "Could not dissolve the Polygon!");
        // The last chance to cancel before polygons are copied into the target layer; the long
        // steps above do not check by themselves here.
        checkEscape();

        // 20.-22. The polygons into Subwatershed, each with a new NerinID.
        std::string subName = subLayer.Name();
        std::shared_ptr<gdb::Workspace> target = subwatersheds->GetWorkspace();
        const auto dissolvedClass = functions::FeatureClassOfLayer(*dissolved);
        const std::int64_t polygonCount = dissolvedClass->RowCount();
        // The copy goes on past the features the target refuses; a subwatershed not stored
        // ends the run, which then writes nothing.
        if (utils.CopyFeatureClassWithData(app.get(), dissolvedClass, subLayer.TargetDatasets(),
                                           subName, target, 1) < polygonCount)
            shell::modWorker::Raise(kErrGeneralFailure, kSource,
                                    "Could not store the subwatersheds in " + subLayer.Name() +
                                        "!");
        std::shared_ptr<gdb::Table> numbered = subwatersheds;
        // Must run before the matching loop, which copies the NerinID of each polygon into the
        // DRAINID of its point.
        const std::int32_t assigned =
            functions::AssignNerinIDGridID(app.get(), subLayer, numbered, "");
        if (assigned == 20000)
            shell::modWorker::Raise(20000, kSource,
                                    std::string(shell::modConst::kMsgCancelledByUser));
        if (assigned != 0)
            shell::modWorker::Raise(kErrGeneralFailure, kSource,
                                    "Could not populate NerinID and GridID!");

        // 25.-27. Each pour point takes the NerinID of its subwatershed, each subwatershed the
        // name of its point.
        std::int64_t processed = 0;
        {
            // The cursor has no filter and so also meets subwatersheds that were in the layer
            // before this run. Those without a code, or with one that is not a pending pour point,
            // are passed over unchanged.
            auto cursor = subwatersheds->Update(nullptr, false);
            while (const auto polygon = cursor->NextRow()) {
                checkEscape();
                const Variant code = polygon->Value(codeField);
                if (code.IsNull())
                    continue;
                const std::int64_t pourOid = code.ToLong();
                if (!batchOfPour.count(pourOid))
                    continue;
                // The point is read again by the id found in the polygon. Its name was copied from
                // the batch point, so the polygon receives the batch point's name through it.
                const auto point = points->GetRow(pourOid);
                point->SetValue(drainIdField, polygon->Value(nerinIdField));
                point->Store();
                polygon->SetValue(subNameField, point->Value(pointNameField));
                // The conversion's rings pass twice through a corner where cells of one zone
                // touch only there; stored, the polygon is made valid.
                polygon->SetShape(polygon->Shape().Simplify());
                cursor->UpdateRow(*polygon);
                ++processed;
                // Keeps the map to the unmatched points; a further polygon with the same code
                // would be skipped and not counted twice.
                batchOfPour.erase(pourOid);
            }
        }
        // A pour point whose cell drains nothing of its own has no subwatershed.
        std::set<std::int64_t> undrained;
        for (const auto& [pourOid, batchOid] : batchOfPour) {
            failures[batchOid] = "Its pour point drains no cell of its own.";
            undrained.insert(batchOid);
        }
        // Three cases: undrained points get -1, points without a failure get 1, and points that
        // failed earlier are left alone, as their -1 is already written.
        for (const BatchPoint& batch : open)
            if (undrained.count(batch.oid))
                mark(batch.oid, -1);
            else if (!failures.count(batch.oid))
                mark(batch.oid, 1);
        // Polygons, points and marks are committed together, so a point is not recorded as done
        // without its subwatershed.
        edits.Commit(kOperation);

        std::vector<std::string> lines;
        // The map is ordered by object id, so the reasons are listed in that order, one line per
        // failed point, such as "12: Its pour point drains no cell of its own."
        for (const auto& [oid, reason] : failures)
            lines.push_back(std::to_string(oid) + ": " + reason);
        // The three counts are delineated, failed and not attempted. With 10 batch points, 6 of
        // them waiting and 4 delineated, they are 4, 2 and 4.
        m_resultText = modWatershed::BatchRunText(
            "Batch subwatershed delineation successfully completed!", processed,
            std::int64_t(open.size()) - processed, total - std::int64_t(open.size()), lines);
        // 31. The grid code was only the link from the polygons to their points.
        if (const auto reopened = modWatershed::FeatureClassOf(subLayer))
            shell::modWorker::DeleteFirstFieldOf(*reopened, {"GRIDCODE", "GRID_CODE"});
        if (const auto document = app->Document())
            if (const auto map = document->FocusMap())
                map->Refresh();
        app->GetMouseCursor().SetCursor(previousCursor);
    } catch (...) {
        status = shell::modWorker::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::watershed
