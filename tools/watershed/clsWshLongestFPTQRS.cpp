/*
 * Computes a longest flow path for each drainage area from start cells chosen with two stream
 * thresholds. Worker settles everything that needs the user first: whether earlier paths are
 * cleared, whether many areas are to be run, and the thresholds from the form. It then reads the
 * grids whole and, for each area, cuts them to the polygon, finds start cells, traces down the
 * flow directions and stores the longest trace in an edit session of its own. Areas without a
 * start cell are collected in m_skipped, which SuccessText adds to the closing message. Errors and
 * cancellation both leave by exception and meet in Worker's single catch.
 */
#include "tools/watershed/clsWshLongestFPTQRS.h"

#include "basin/common/LongestFlowPathTrace.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowPath.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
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
#include "tools/watershed/StreamThresholds.h"
#include "tools/watershed/frmFlowPathTQRS.h"
#include "tools/watershed/modTQRS.h"
#include "tools/watershed/modWatershed.h"

#include <cmath>
#include <optional>

namespace tools::watershed
{

namespace
{

namespace analysis = platform::analysis;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace raster = platform::raster;
using platform::com::FormatDouble;
using platform::com::RoundHalfEven;
using platform::com::Variant;
using shell::modConst::kErrGeneralFailure;

constexpr const char* kSource = "LongestFlowpathWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kOperation = "Longest Flow Path";
constexpr const char* kNoReference =
    "Please specify the spatial reference for the Map or Datasets and try again!";
constexpr const char* kNotProjected = "Please specify a spatial reference for the Map or Datasets "
                                      "using a projected coordinate system and try again!";

// Cancelling is raised like an error, so it unwinds the objects of the run and reaches the catch
// at the end of Worker, where it becomes a status.
[[noreturn]] void Cancel()
{
    shell::modWorker::Raise(20000, kSource, std::string(shell::modConst::kMsgCancelledByUser));
}

// One drainage area, read before anything is written.
struct Area {
    geo::Geometry shape;
    Variant nerinId;
};

// Square kilometres per cell of the flow directions, from their reference or the map's.
double SquareKilometresPerCell(platform::host::Application& app,
                               const raster::RasterDataset& directions)
{
    // Optional because it is filled inside the try below and used after it.
    std::optional<geo::SpatialReference> reference;
    std::string wkt = directions.GetSpatialReference().wkt;
    bool fromMap = false;
    // The grid's own reference has precedence; the focus map's is asked for only when the grid has
    // none. A missing document or map leaves the text empty and ends in the same error.
    if (wkt.empty()) {
        const auto document = app.Document();
        const auto map = document ? document->FocusMap() : nullptr;
        wkt = map ? map->SpatialReferenceWkt() : std::string();
        fromMap = true;
    }
    if (wkt.empty())
        shell::modWorker::Raise(kErrGeneralFailure, kSource, kNoReference);
    try {
        reference = geo::SpatialReference::FromWkt(wkt);
    } catch (const std::exception&) {
        // A text that cannot be parsed is reported to the user as a missing reference.
        shell::modWorker::Raise(kErrGeneralFailure, kSource, kNoReference);
    }
    // A map can carry a reference that is merely named Unknown; that counts as none. The test is
    // not applied to a reference from the grid.
    if (fromMap && framework::modUtils::UCase(reference->Name()) == "UNKNOWN")
        shell::modWorker::Raise(kErrGeneralFailure, kSource, kNoReference);
    // Only a projected reference has a linear unit, without which MetresPerUnit could not turn a
    // cell size into metres.
    if (!reference->IsProjected())
        shell::modWorker::Raise(kErrGeneralFailure, kSource, kNotProjected);
    // A cell of 30 with metres as unit gives 30 * 30 / 1,000,000 = 0.0009 square kilometres.
    const double metres = directions.CellSizeX() * reference->MetresPerUnit();
    return metres * metres / 1'000'000.0;
}

// The points of the start cells through "TempInlets<n>" of the private temporary geodatabase,
// a class of the run's own, deleted again.
std::vector<analysis::Vertex> StartPoints(const raster::AnyGrid& cells, const std::string& wkt)
{
    const auto points = analysis::RasterToPoint(cells);
    const auto workspace = shell::modWorker::TemporaryGeodatabase();
    const std::string name = shell::modWorker::FreeTemporaryClassName(workspace, "TempInlets");
    std::vector<analysis::Vertex> starts;
    {
        const auto reference = shell::modWorker::ReferenceOfWkt(wkt);
        auto inlets = workspace->CreateFeatureClass(
            name,
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Point, false, false, reference),
                         gdb::Field::Make("GRID_CODE", gdb::FieldType::Double)}));
        for (const auto& point : points) {
            auto feature = inlets->CreateFeature();
            feature->SetShape(geo::Geometry::MakePoint({point.point.x, point.point.y}));
            feature->SetValue("GRID_CODE", Variant(point.value));
            feature->Store();
        }
        // The starts are read back from the class instead of being taken from points, so they have
        // the coordinates and the order in which the class returns them.
        auto cursor = inlets->Search();
        while (const auto row = cursor->NextRow()) {
            const geo::Point p = row->Shape().AsPoint();
            starts.push_back({p.x, p.y});
        }
    }
    shell::modWorker::DeleteClassQuietly(workspace, name);
    return starts;
}

} // namespace

// Constructor and destructor are defined here, where frmFlowPathTQRS is a complete type, as m_form
// needs to destroy the form it owns.
clsWshLongestFPTQRS::clsWshLongestFPTQRS() = default;
clsWshLongestFPTQRS::~clsWshLongestFPTQRS() = default;

shell::LayerRequest clsWshLongestFPTQRS::Request() const
{
    // The lists are parallel by position: the sixth entries 0, 2, 0 and 3 of inputs, creation,
    // layerTypes and shapeTypes describe LongestFlowPath, and the four grids before DrainageArea
    // share the same values.
    shell::LayerRequest request;
    request.tags = request.names = request.aliases =
        "RawDEM,FlowDirGrid,FlowAccGrid,StreamGrid,DrainageArea,LongestFlowPath";
    request.descriptions =
        "Raw DEM,FlowDirGrid,FlowAccGrid,StreamGrid,Drainage Area,Longest Flow Path";
    request.inputs = "1,1,1,1,1,0";
    request.creation = "0,0,0,0,0,2";
    request.layerTypes = "1,1,1,1,0,0";
    request.shapeTypes = "7,7,7,7,4,3";
    request.featureTypes = "1,1,1,1,1,1";
    request.fieldDefinitions = {
        "DrainageArea, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "LongestFlowPath, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID"};
    return request;
}

shell::DriverTexts clsWshLongestFPTQRS::Texts() const
{
    return {"Longest Flow path TQRS Method", "LongestFlowpathWp",
            "Longest flow path computation successfully completed!",
            "Error occurred while Longest flow path computation!"};
}

// Depends on m_skipped as the last Worker run left it, so it is meaningful only after that run.
// With "12" and "Null" in the list, the added line reads "drainage areas with NerinID 12, Null:
// they were skipped."
std::string clsWshLongestFPTQRS::SuccessText(const shell::DriverTexts& texts) const
{
    if (m_skipped.empty())
        return texts.success;
    std::string ids;
    for (const std::string& id : m_skipped)
        ids += (ids.empty() ? "" : ", ") + id;
    const bool one = m_skipped.size() == 1;
    return texts.success + "\nNo start cell of a flow path was found in the drainage area" +
           (one ? "" : "s") + " with NerinID " + ids + ": " +
           (one ? "it was skipped." : "they were skipped.");
}

std::int32_t clsWshLongestFPTQRS::Worker(framework::QvProgWorkMgr& manager,
                                         const std::shared_ptr<framework::QvLayers>& layers,
                                         const std::string& title)
{
    auto& app = *Application();
    std::int32_t status = 0;
    // The list belongs to the command object and outlives a run; without the clearing, a second
    // run would report the areas skipped by the first.
    m_skipped.clear();
    try {
        // 1.-3. The checks and the inputs; each grid is read once for the run.
        shell::modWorker::OpenVectorWorker(app, manager, layers, title, kSource);
        const auto grid = [&](const char* tag) {
            return shell::modWorker::InputRaster(*layers, tag, kSource, kBadLayers);
        };
        // Only the datasets are opened here; their cells are read after the last question, so a
        // cancelled run does not pay for them.
        const raster::RasterDataset dem = grid("RawDEM"), directions = grid("FlowDirGrid"),
                                    accumulation = grid("FlowAccGrid"),
                                    streams = grid("StreamGrid");
        auto& streamLayer = modWatershed::DefinitionOf(*layers, "StreamGrid", kSource, kBadLayers);
        auto& areaLayer = modWatershed::DefinitionOf(*layers, "DrainageArea", kSource, kBadLayers);
        auto& pathLayer =
            modWatershed::DefinitionOf(*layers, "LongestFlowPath", kSource, kBadLayers);
        // These two classes serve for reading and for field names. Rows are written through the
        // class that RunEdits::Writable returns for the edit session.
        const auto areas = modWatershed::FeatureClassOf(areaLayer);
        const auto pathsRead = modWatershed::FeatureClassOf(pathLayer);
        const std::string idField = modWatershed::FieldName(areaLayer, *areas, "NERINID", kSource);
        const std::string drainIdField =
            modWatershed::FieldName(pathLayer, *pathsRead, "DRAINID", kSource);

        // 4. Paths made from another drainage-area layer, or from none said.
        const std::string used = pathLayer.GetTagValue("DrainageArea");
        const std::string& alias = areaLayer.Alias();
        // When this stays false, earlier rows remain, and the loop replaces only those whose
        // DrainID matches a processed area.
        bool clear = false;
        if (used.empty()) {
            const int answer = platform::ui::MsgBox(
                "'DrainageArea' tag is not assigned for " + pathLayer.TagName() +
                    "\nDo you want to use " + alias + " for " + pathLayer.TagName() +
                    "?\n(Yes- Clear all the records(if any), No- Do not clear, Cancel- Cancel the "
                    "operation)",
                platform::ui::kYesNoCancel, title);
            if (answer == platform::ui::kCancel)
                Cancel();
            clear = answer == platform::ui::kYes;
        } else if (framework::modUtils::UCase(used) != framework::modUtils::UCase(alias)) {
            const int answer = platform::ui::MsgBox(
                used + " is being used as " + areaLayer.TagName() + "\nDo you want to use " +
                    alias + " for " + pathLayer.TagName() + " and overwrite the layer " +
                    pathLayer.Alias() + "?\n(Yes- Clear all the records, No- Cancel the operation)",
                platform::ui::kYesNo, title);
            // Here No cancels the run, unlike in the question above, where it means keeping the
            // records: paths of two different layers are not mixed.
            if (answer != platform::ui::kYes)
                Cancel();
            clear = true;
        }
        if (clear) {
            // In an edit session of its own, as a store that versions its data requires.
            modWatershed::RunEdits clearing(app);
            // A null filter deletes all rows of the class.
            clearing.Writable(*pathLayer.pLayer())->DeleteRows(nullptr);
            clearing.Commit(kOperation);
        }

        // 5. The areas to process.
        std::unique_ptr<gdb::Cursor> cursor;
        std::int32_t count = 0;
        std::vector<std::int64_t> selection;
        // A result other than 0 means that the cursor could not be made.
        if (shell::modQuellithFunctions::GetSelectionOrAllCursor(*areaLayer.pLayer(), cursor, count,
                                                                 selection) != 0)
            shell::modWorker::Raise(kErrGeneralFailure, kSource,
                                    "Could not get the selection set for " + areaLayer.Name() +
                                        ",Operation cancelled!");
        std::vector<Area> drainageAreas;
        const int idIndex = areas->FindField(idField);
        while (const auto row = cursor->NextRow())
            drainageAreas.push_back({row->Shape(), row->Value(idIndex)});
        // The areas are now in memory, so the cursor is given up before the dialog opens and
        // before the edit sessions of the loop begin.
        cursor.reset();
        // Any answer but Yes cancels. With one area or none the question is left out.
        if (drainageAreas.size() > 1 &&
            platform::ui::MsgBox("You have more than one drainage area to process. The process "
                                 "may take several minute(s) to complete.\nDo you want to "
                                 "continue?",
                                 platform::ui::kYesNo, title) != platform::ui::kYes)
            Cancel();

        // 6.-7. The units and the thresholds.
        const double dCF = SquareKilometresPerCell(app, directions);
        // In the square units of the grid, to be compared with the area of a polygon; dCF is in
        // square kilometres and serves the form.
        const double cellArea = directions.CellSizeX() * directions.CellSizeY();
        // The form is kept after a completed dialog and used again by the next run; its values are
        // set anew each time.
        if (!m_form)
            m_form = std::make_unique<frmFlowPathTQRS>();
        frmFlowPathTQRS& form = *m_form;
        form.Load();
        form.dCF = dCF;
        const std::string fixed = streamLayer.GetTagValue("Threshold");
        // A numeric Threshold tag fixes the larger threshold to the one recorded for the stream
        // grid. With "5000" and 0.0009 square kilometres a cell, the form shows 5000 cells and 4.5
        // square kilometres.
        const bool bigFixed = platform::com::IsNumericText(fixed);
        // Ties go to the even number: 2.5 becomes 2 and 3.5 becomes 4.
        const auto whole = [](double value) { return FormatDouble(RoundHalfEven(value)); };
        if (bigFixed) {
            const double threshold = Variant(fixed).ToDouble();
            form.txtCellsBig.SetText(whole(threshold));
            form.txtAreaBig.SetText(FormatDouble(threshold * dCF));
            form.txtAreaBig.SetToolTipText("Total drainage area is " +
                                           FormatDouble(threshold * dCF) + " square kilometer");
        } else {
            form.txtAreaBig.SetText("4.5");
            form.txtAreaBig.SetToolTipText("Total drainage area is 4.5 square kilometer");
            // Without a recorded threshold the area is given and the cells follow from it: 4.5 /
            // 0.0009 gives 5000, and the smaller default of 0.45 gives 500.
            form.txtCellsBig.SetText(whole(4.5 / dCF));
        }
        // A fixed threshold is shown but cannot be edited; the smaller one stays open to change in
        // both cases.
        form.txtCellsBig.SetEnabled(!bigFixed);
        form.txtAreaBig.SetEnabled(!bigFixed);
        form.txtAreaSmall.SetText("0.45");
        form.txtCellsSmall.SetText(whole(0.45 / dCF));
        form.txtAreaSmall.SetEnabled(true);
        form.txtCellsSmall.SetEnabled(true);
        // Set before the modal Show, so the run goes on only if the form itself changes it to
        // false; a dialog closed in any other way counts as cancelled.
        form.bCancelled = true;
        form.Show(platform::ui::kModal);
        if (form.bCancelled) {
            form.Unload();
            // form refers to the object that is destroyed here, so it must not be used afterwards;
            // Cancel leaves at once.
            m_form.reset();
            Cancel();
        }
        const auto big = StreamThresholds::WholeCells(form.txtCellsBig.Text());
        const auto small = StreamThresholds::WholeCells(form.txtCellsSmall.Text());
        // The upper limit is the largest 32-bit signed integer, since the larger threshold is cast
        // to that type for FindStartCells. A text that gives no whole number of cells is refused
        // before anything is dereferenced.
        if (!big || !small || *big > 2147483647.0 || *small < 0)
            shell::modWorker::Raise(kErrGeneralFailure, kSource,
                                    "The stream thresholds are no numbers of cells!");
        // Recorded on the stream layer before any area is processed: the next run finds a numeric
        // tag and shows this number as fixed.
        streamLayer.SetTagValue("Threshold", FormatDouble(*big));

        // 8.-9. Progress and the analysis environment of the flow directions.
        shell::modWorker::Progress progress(app);
        const auto total = std::int64_t(drainageAreas.size());
        // The range and the steps in the loop share this condition, so a single area shows only
        // the status bar text.
        if (total > 1)
            progress.Range(total, "Computing longest flow path.");
        app.GetStatusBar().SetMessage(0, "Computing longest flow path..");
        shell::modWorker::RasterRun run(&app);
        // The environment of the whole grid is kept as the base; each area copies it and changes
        // only the extent.
        const auto& base = run.SetEnvironment(manager, directions);
        const raster::AnyGrid wholeDem = dem.Read(), wholeDirections = directions.Read(),
                              wholeAccumulation = accumulation.Read(),
                              wholeStreams = streams.Read();
        auto& utils = shell::Quellith9Context::Instance().Utils();
        utils.Try2RegisterAsVersioned(pathsRead.get(), true);
        auto& cancel = app.GetCancelTracker();
        // Reset just before the loop, so that Continue answers for this run and not for an earlier
        // cancellation.
        cancel.Reset();
        // This is the grid's own reference and may be empty when the cell size was judged by the
        // map's.
        const std::string& wkt = directions.GetSpatialReference().wkt;

        // 10. Each area in an edit session of its own: a failing area rolls back alone, the
        // areas before it stay stored.
        std::int64_t index = 0;
        for (const Area& area : drainageAreas) {
            ++index;
            run.Busy();
            // Belongs to one pass of the loop: leaving the pass without Commit, by an exception or
            // by continue, drops the changes made through it.
            modWatershed::RunEdits edits(app);
            const auto paths = edits.Writable(*pathLayer.pLayer());
            // Checked before the area's rows are touched, so a cancelled run ends between two
            // areas and the paths stored so far remain.
            if (!cancel.Continue())
                Cancel();
            const geo::Envelope envelope = area.shape.GetEnvelope();
            auto environment = base;
            environment.extent =
                raster::Extent{envelope.xMin, envelope.yMin, envelope.xMax, envelope.yMax};
            // Makes the area's environment the default until the end of this pass; operators that
            // are given no environment work on this extent.
            analysis::ScopedDefaultEnvironment scope(environment);
            // The chain's two dozen operators run on the area's envelope; on a small one the
            // threads cost more to wake and wait for than they take over.
            const auto window = environment.Lattice();
            // 1 << 18 is 262,144 cells; a window of 300 by 300 cells has 90,000 and lies below it.
            const analysis::ThreadCountScope threads(
                analysis::OperatorThreadCount(window.CellCount(), std::int64_t(1) << 18));
            // Without an identifier no earlier row can be matched, so nothing is deleted and a
            // further row with a Null DrainID is added at each run that keeps the records.
            const bool identified = !area.nerinId.IsNull() && !area.nerinId.IsEmpty();
            if (identified) {
                // The old path is deleted in the same session that stores the new one, so it is
                // lost only if the new one is committed. If two areas share a NerinID, the later
                // one removes the path of the earlier.
                const auto filter =
                    gdb::QueryFilter::Where(gdb::Where::Equals(drainIdField, area.nerinId));
                paths->DeleteRows(&filter);
            }
            auto feature = paths->CreateFeature();
            feature->SetValue(drainIdField, identified ? area.nerinId : Variant::Null());
            const auto [rounded, cell] = basin::common::RoundedAreas(area.shape.Area(), cellArea);
            // When both rounded areas are equal, the drainage area is about one cell in size and
            // nothing is traced; its row is still stored, with the identifier and no shape.
            if (rounded != cell) {
                // All rings at once, as the plain longest flow path cuts: the cells of every
                // part and none of a hole, on the area's envelope.
                analysis::VectorPolygon rings;
                for (const auto& ring : area.shape.Parts()) {
                    auto& vectorRing = rings.rings.emplace_back();
                    for (const auto& point : ring)
                        vectorRing.points.push_back({point.x, point.y});
                }
                const auto cut = [&](const raster::AnyGrid& whole, const char* name) {
                    return analysis::ExtractByPolygon(analysis::GridRef(whole, name),
                                                      std::span(&rings, 1));
                };
                // The four grids are cut by the same polygon and in the same environment, so a
                // cell has the same position in each of them.
                modTQRS::CutGrids grids{cut(wholeDem, "RawDEM"),
                                        analysis::AsFlowDirection(
                                            analysis::GridRef(cut(wholeDirections, "FlowDirGrid"))),
                                        cut(wholeAccumulation, "FlowAccGrid"),
                                        cut(wholeStreams, "StreamGrid")};
                const auto found = modTQRS::FindStartCells(grids, std::int32_t(*big),
                                                           std::int32_t(*small), environment);
                // Shown before the start cells are checked, so the grids of an area that is then
                // skipped can be examined as well.
                if (const auto debug = shell::modWorker::DebugGrids::Of(manager); debug.on) {
                    for (const auto& [name, shown] :
                         std::vector<std::pair<std::string, raster::AnyGrid>>{
                             {"NerinDEMCut", grids.dem},
                             {"FlowDirCut", grids.directions},
                             {"FlowAccCut", grids.accumulation},
                             {"StreamCut", grids.streams}})
                        shell::modWorker::ShowIntermediateGrid(debug, app, shown, environment, name,
                                                               "\"" + name + "\"");
                    for (const auto& [name, shown] : found.shown)
                        shell::modWorker::ShowIntermediateGrid(debug, app, shown, environment, name,
                                                               "\"" + name + "\"");
                }
                const auto starts = StartPoints(found.cells, wkt);
                if (starts.empty()) {
                    // No path can start here: the area's edits go, it keeps what it had, and
                    // the run goes on with the next.
                    m_skipped.push_back(identified ? area.nerinId.ToString() : "Null");
                    // A skipped area also counts as a step, so the progress still reaches its
                    // total.
                    if (total > 1)
                        progress.Step("Computing longest flow path " + std::to_string(index));
                    continue;
                }
                // Each trace becomes a part of one polyline, since GetLongestPart compares the
                // parts of a single geometry.
                geo::Geometry traces = geo::Geometry::MakePolyline({});
                for (const auto& trace : analysis::FlowPath(grids.directions, starts)) {
                    geo::Path part;
                    for (const auto& vertex : trace)
                        part.push_back({vertex.x, vertex.y});
                    // A trace of one vertex has no length and would make an invalid part.
                    if (part.size() > 1) {
                        traces.StartPart();
                        for (const auto& p : part)
                            traces.AddPoint(p);
                    }
                }
                // If no trace has two vertices there is no longest part, and the row is stored
                // without a shape.
                if (auto longest = shell::modQuellithFunctions::GetLongestPart(traces)) {
                    // The trace carries bare coordinates, so the reference of the output class is
                    // assigned before the shape is set.
                    longest->SetSpatialReference(paths->GetSpatialReference());
                    feature->SetShape(*longest);
                }
            }
            feature->Store();
            if (total > 1)
                progress.Step("Computing longest flow path " + std::to_string(index));
            // Commits this area alone, so an error in a later one cannot undo it.
            edits.Commit(kOperation);
        }

        // 11. The paths are now those of this drainage-area layer.
        pathLayer.SetTagValue("DrainageArea", alias);
    } catch (...) {
        // Reached by errors and by Cancel alike. The objects declared in the try block are already
        // destroyed by now, so an open edit session has ended before the message is shown.
        status = shell::modWorker::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::watershed
