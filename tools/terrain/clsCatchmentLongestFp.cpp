/*
 * Finds one longest flow path for each distinct catchment identifier, cuts it to the catchment
 * polygon and stores it as a line with its flow length. Driver settings and texts come first; the
 * work itself is one long method that reads the layers, traces flow from one inlet per catchment,
 * clips the traces in parallel batches and then replaces the old lines in a single edit. Traces
 * pass between the stages in a map keyed by catchment object ID. Catchments that yield no line are
 * gathered in m_withoutPath, which the closing text picks up, so that text must be asked for after
 * the worker has run.
 */
#include "tools/terrain/clsCatchmentLongestFp.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowLength.h"
#include "platform/analysis/FlowPath.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/OutlineFlowLength.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/geometry/ClipAlongFlow.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/modTerrain.h"

#include <unordered_map>
#include <unordered_set>

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;
namespace geometry = platform::geometry;
namespace raster = platform::raster;
using platform::com::Variant;

constexpr const char* kSource = "LongestFlowpathCatWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

// The outline cells of the zones: the cells with one of their 8 neighbours in another zone,
// NoData or beyond the grid (the cells a shrink by one cell removes), each with its zone's value,
// NoData elsewhere. Found from the cells themselves, so that the parts of a zone one cell wide or
// high are outline whatever the cells' width and height.
raster::AnyGrid OutlineCells(const raster::AnyGrid& zones)
{
    // The grid type is resolved once here, so the outline has the same cell type as the zones and
    // zone values are copied without conversion.
    return std::visit(
        [](const auto& z) -> raster::AnyGrid {
            using Grid = std::decay_t<decltype(z)>;
            // Starts as all NoData, so the loop below has to write outline cells only. The zones
            // grid must carry a NoData value, because the optional is dereferenced without a test.
            Grid outline(z.Geometry(), *z.NoData(), *z.NoData());
            const std::int64_t cols = z.Cols();
            const int threads = analysis::ThreadsForWork(z.CellCount());
            // Rows can run side by side without locks: each call reads the unchanged zones and
            // writes cells of its own row only.
            modTerrain::ForEachInParallel(std::size_t(z.Rows()), threads, [&](std::size_t row) {
                const auto r = std::int64_t(row);
                for (std::int64_t c = 0; c < cols; ++c) {
                    if (z.IsNoData(r, c))
                        continue;
                    const auto zone = z(r, c);
                    bool edge = false;
                    // The Contains test has to come first, since it keeps the two reads after it
                    // inside the grid. The centre cell equals itself and so cannot set the flag.
                    // In a block of 3 by 3 cells of zone 5 surrounded by zone 6, the 8 outer cells
                    // become outline and the middle one does not.
                    for (std::int64_t dr = -1; dr <= 1 && !edge; ++dr)
                        for (std::int64_t dc = -1; dc <= 1 && !edge; ++dc)
                            edge = !z.Contains(r + dr, c + dc) || z.IsNoData(r + dr, c + dc) ||
                                   z(r + dr, c + dc) != zone;
                    if (edge)
                        outline(r, c) = zone;
                }
            });
            return outline;
        },
        zones);
}

// Turns the catchments into analysis polygons, one for one and in the same order. Keep it so: the
// worker uses an inlet's zone as an index into the catchments, and skipping or sorting here would
// give paths to the wrong catchments.
std::vector<analysis::VectorPolygon>
ZonePolygons(const std::vector<modTerrain::PolygonFeature>& catchments)
{
    std::vector<analysis::VectorPolygon> polygons;
    polygons.reserve(catchments.size());
    for (const auto& catchment : catchments) {
        // The object ID serves both as the polygon's value and as its identifier; the user's own
        // identifier, which may be null or repeated, plays no part in the zones.
        analysis::VectorPolygon polygon{{}, double(catchment.objectId), catchment.objectId};
        for (const auto& ring : catchment.shape.Parts()) {
            analysis::VectorRing converted;
            converted.points.reserve(ring.size());
            for (const auto& point : ring)
                converted.points.push_back({point.x, point.y});
            polygon.rings.push_back(std::move(converted));
        }
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

// The grids of the inlet chain, each added to the map as it is made, for a debugging user: the
// outline cells (and where they are not, and are), the flow length downstream, on the outline
// cells, its greatest value in each catchment and the cells that have it.
void ShowInletGrids(const modTerrain::DebugGrids& debug, platform::host::Application& app,
                    const std::vector<analysis::VectorPolygon>& polygons,
                    const raster::Grid<std::uint8_t>& directions,
                    const analysis::AnalysisEnvironment& around)
{
    const auto zones =
        analysis::PolygonsToRaster(polygons, analysis::FeatureValue::ObjectId, around);
    const auto boundary = OutlineCells(zones);
    // Becomes true at the first outline cell, which also ends the scan.
    bool anyOutline = false;
    std::visit(
        [&](const auto& cells) {
            for (std::int64_t i = 0; i < cells.CellCount() && !anyOutline; ++i)
                anyOutline = !cells.IsNoData(i);
        },
        boundary);
    // Without outline cells the three boundary grids are left out, and the mask further down falls
    // back to the whole zones.
    if (anyOutline) {
        modTerrain::ShowIntermediateGrid(debug, app, boundary, around, "lfpbnd", "Boundary");
        const auto isNull = analysis::IsNull(boundary, around);
        modTerrain::ShowIntermediateGrid(debug, app, isNull, around, "lfpnul", "BoundaryIsNull");
        modTerrain::ShowIntermediateGrid(debug, app, analysis::Not(isNull, around), around,
                                         "lfpnnl", "BoundaryNotIsNull");
    }
    raster::Grid<double> lengths =
        analysis::FlowLength(directions, analysis::FlowLengthDirection::Downstream);
    modTerrain::ShowIntermediateGrid(debug, app, lengths, around, "lfpfl", "FlowLength");
    const double noData = *lengths.NoData();
    std::visit(
        [&](const auto& cells) {
            // One running index addresses both grids, so the flow lengths and the zones must share
            // the same lattice. Lengths off the mask become NoData and cannot win the maximum.
            for (std::int64_t i = 0; i < lengths.CellCount(); ++i)
                if (cells.IsNoData(i))
                    lengths[i] = noData;
        },
        anyOutline ? boundary : zones);
    modTerrain::ShowIntermediateGrid(debug, app, lengths, around, "lfpflb", "FlowLengthBoundary");
    const auto maximum =
        analysis::ZonalStatistics(zones, lengths, analysis::ZonalStatistic::Maximum, true, around);
    modTerrain::ShowIntermediateGrid(debug, app, maximum, around, "lfpmax", "MaxFlowLength");
    // Cells that tie for the maximum all appear in this grid. With outline lengths 120, 340 and
    // 340 it shows two cells, while the worker goes on from just one.
    modTerrain::ShowIntermediateGrid(
        debug, app, analysis::Con(analysis::EqualTo(lengths, maximum, around), maximum, around),
        around, "lfpinl", "Inlet");
}

// The path that starts at a catchment's inlet: the trace down the flow and the flow length of
// the inlet, which is the trace's length.
struct InletPath {
    geometry::Geometry trace;
    double length = 0;
};

} // namespace

// Describes the three layers in parallel lists: the same position in each list belongs to the same
// layer, so a layer added or moved must be changed in all of them. The names here and the field
// keys in the definitions are the ones the worker looks up later.
LayerRequest clsCatchmentLongestFp::Request() const
{
    LayerRequest request;
    request.tags = "FlowDirGrid,Catchment,LongestFlowPathCat";
    request.inputs = "1,1,0";
    request.creation = "0,0,2";
    request.layerTypes = "1,0,0";
    request.shapeTypes = "7,4,3";
    request.featureTypes = "1,1,1";
    request.names = "FlowDirGrid,Catchment,LongestFlowPathCat";
    request.descriptions = "FlowDirGrid,Catchment,LongestFlowPathCat";
    request.aliases = "FlowDirGrid,Catchment,LongestFlowPathCat";
    request.fieldDefinitions = {
        "Catchment,NERINID, 1, 3, 12, 2, 1, NerinID, NerinID, NerinID",
        "LongestFlowPathCat,DRAINID, 0, 3, 12, 2, 1, DrainID, DrainID, DrainID",
        "LongestFlowPathCat,LENGTHDOWN, 0, 3, 12, 2, 1, LengthDown, LengthDown, LengthDown"};
    return request;
}

DriverTexts clsCatchmentLongestFp::Texts() const
{
    return {"Longest Flow Path for Catchments", "LongestFlowpathCatWp",
            "Longest flow path computation successfully completed!",
            "Error occurred while Longest flow path computation!"};
}

// Each note in m_withoutPath starts with its own line break, so it can be appended directly; with
// no notes the success text stays as it is.
std::string clsCatchmentLongestFp::SuccessText(const DriverTexts& texts) const
{
    return texts.success + m_withoutPath;
}

void clsCatchmentLongestFp::Run()
{
    // Lets the host handle its waiting events before the driver takes over.
    if (const auto app = Application())
        app->DoEvents();
    Driver(false);
}

// The manager argument is left unnamed because the method called here takes the manager from the
// shared context.
std::int32_t clsCatchmentLongestFp::Worker(framework::QvProgWorkMgr&,
                                           const std::shared_ptr<framework::QvLayers>& layers,
                                           const std::string& title)
{
    return LongestFlowpathCatWk(layers, title);
}

// Returns 0 on success, or the status that ReportWorkerError gives for an exception caught in the
// body. The output class is changed only after all clips are made, so an error or a cancel up to
// then leaves the earlier paths in place.
std::int32_t
clsCatchmentLongestFp::LongestFlowpathCatWk(const std::shared_ptr<framework::QvLayers>& layers,
                                            const std::string&)
{
    const auto app = Application();
    auto& context = shell::Quellith9Context::Instance();
    std::int32_t status = 0;
    // The member outlives a run, so without this a second run would repeat the notes of the first.
    m_withoutPath.clear();
    modTerrain::RasterRun run(app.get());
    auto& progressor = app->GetStatusBar().Progressor();
    try {
        if (!context.pProgWorkMgr)
            modTerrain::Raise(20003, kSource, "Could not find the framework,Operation cancelled!");
        auto& manager = *context.pProgWorkMgr;
        modTerrain::CheckLayers(layers, kSource,
                                "Problem with the input layers,Operation cancelled!", kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, kSource);
        run.Busy();
        const auto directionsDataset =
            modTerrain::OpenInputRaster(*layers, "FlowDirGrid", kSource, kBadLayers);
        const auto catchmentLayer = modTerrain::LayerOf(*layers, "Catchment");
        if (!catchmentLayer || !catchmentLayer->pLayer())
            modTerrain::Raise(20003, kSource, kBadLayers);
        const auto output = modTerrain::LayerOf(*layers, "LongestFlowPathCat");
        if (!output || !output->pLayer())
            modTerrain::Raise(
                20003, kSource,
                "Could not create the LongestFlowPathCat feature class in the target dataset.");
        // The field names are resolved from the layers' definitions under fixed keys, so the code
        // below works with the resolved names and not with the keys.
        const std::string nerinIdName =
            modTerrain::DefinitionFieldName(*catchmentLayer, "NERINID", kSource);
        const std::string drainIdName =
            modTerrain::DefinitionFieldName(*output, "DRAINID", kSource);
        const std::string lengthName =
            modTerrain::DefinitionFieldName(*output, "LENGTHDOWN", kSource);
        const auto paths = shell::modQuellithFunctions::FeatureClassOfLayer(*output->pLayer());
        const auto& environment = run.SetEnvironment(manager, directionsDataset);

        // Every catchment, whatever the map selects, in the grid's system.
        const std::string wkt = directionsDataset.GetSpatialReference().wkt;
        const auto catchments =
            modTerrain::ReadAllPolygons(*catchmentLayer->pLayer(), nerinIdName, wkt, kSource);

        // The catchments' cells: the grid's lattice over the envelope of all of them.
        std::unordered_map<std::int64_t, InletPath> pathOfZone;
        int clipThreads = 1; // those the catchments' cells are worth
        // front() needs at least one catchment. With none, the batch loop and both edit steps have
        // nothing to do and the run still ends normally.
        if (!catchments.empty()) {
            geometry::Envelope envelope = catchments.front().shape.GetEnvelope();
            for (const auto& catchment : catchments)
                envelope.Union(catchment.shape.GetEnvelope());
            // Limits the analysis to the joint envelope, so flow is followed and measured no
            // farther than that. A larger set of catchments can therefore give a longer flow
            // length for the same catchment.
            auto around = analysis::AnalysisEnvironment::FromGrid(
                directionsDataset.Geometry(), wkt,
                raster::Extent{envelope.xMin, envelope.yMin, envelope.xMax, envelope.yMax});
            around.outputWorkspace = environment.outputWorkspace;
            analysis::ScopedDefaultEnvironment scope(around);
            const auto debug = modTerrain::DebugGrids::Of(manager);

            const auto directions = analysis::AsFlowDirectionInPlace(
                modTerrain::ReadAligned(directionsDataset, around), directionsDataset.Name());
            // Clipping threads are chosen by the number of grid cells, not by the number of
            // catchments.
            clipThreads = analysis::ThreadsForWork(directions.CellCount());
            const auto polygons = ZonePolygons(catchments);
            // The debugging grids are display only; the inlets below are worked out separately
            // from the same polygons and directions.
            if (debug.on)
                ShowInletGrids(debug, *app, polygons, directions, around);
            // One inlet per catchment: the first of its outline cells of greatest flow length,
            // downstream to the end of the drainage inside the catchments' envelope.
            const auto inlets = analysis::LongestOutlineFlowStarts(
                directions, analysis::PolygonsToRuns(polygons, around));
            // Turns inlet cell numbers into map points, in the order of the inlets, because the
            // traces are matched to the inlets by position.
            std::vector<analysis::Vertex> starts;
            starts.reserve(inlets.size());
            const auto& lattice = directions.Geometry();
            // Cells are numbered row by row. With 500 columns, cell 1203 gives column 1203 % 500 =
            // 203 and row 1203 / 500 = 2, and the path starts at that cell's centre.
            for (const auto& inlet : inlets)
                starts.push_back({lattice.CellCenterX(inlet.cell % lattice.cols),
                                  lattice.CellCenterY(inlet.cell / lattice.cols)});
            const auto traces = analysis::FlowPath(directions, starts);
            const auto gridReference = modTerrain::ReferenceOfWkt(wkt);
            // A trace runs on to the end of the drainage; only its stretch near its catchment
            // is kept for the clip.
            for (std::size_t k = 0; k < inlets.size(); ++k) {
                // The zone is a position in the polygon list, hence in the catchments, and not an
                // object ID.
                const auto& catchment = catchments[std::size_t(inlets[k].zone)];
                // The length is stored as it was found for the inlet, so trimming the trace here
                // does not alter it. A catchment without an inlet gets no entry, and the loop
                // below reads that absence as having no flow direction.
                pathOfZone[catchment.objectId] = {
                    modTerrain::FlowLineShape(
                        modTerrain::TraceNear(traces[k], catchment.shape.GetEnvelope()),
                        gridReference),
                    inlets[k].length};
            }
        }

        // Each catchment's path, clipped to it: the clips of a batch of catchments made side by
        // side, then taken in the catchments' order, Esc looked for once per catchment.
        struct NewPath {
            // Finished paths wait here until the edit, already in the output class's coordinates.
            geometry::Geometry shape;
            Variant drainId;
            double length;
        };
        std::vector<NewPath> written;
        // Identifiers are compared as doubles, so 7 and 7.0 count as the same. An identifier is
        // entered even if its catchment turns out to have no path, which removes its outdated line
        // as well.
        std::unordered_set<double> replaced; // the DrainIDs whose earlier paths go
        progressor.Show();
        const auto count = std::int64_t(catchments.size());
        if (count > 1) {
            progressor.SetMinRange(0);
            progressor.SetMaxRange(int(count));
            progressor.SetMessage("Computing longest flow path for catchments.");
            progressor.SetStepValue(1);
            progressor.SetPosition(0);
        }
        run.Busy();
        auto& cancel = app->GetCancelTracker();
        const auto classReference = paths->GetSpatialReference();
        // An output class without a spatial reference passes an empty target text.
        const modTerrain::ShapeProjection toClass(modTerrain::ReferenceOfWkt(wkt),
                                                  classReference ? classReference->Wkt()
                                                                 : std::string());
        // The tolerance follows the longer cell side: for cells 30 wide and 20 high it is
        // kJoinCells times 30.
        const double joinDistance =
            geometry::kJoinCells * std::max(directionsDataset.Geometry().cellWidth,
                                            directionsDataset.Geometry().cellHeight);
        // Batches limit how many clips are held at once and how long Esc waits for an answer. 600
        // catchments run as 0 to 255, 256 to 511 and 512 to 599, reusing the same slots.
        constexpr std::size_t kBatch = 256;
        std::vector<geometry::Geometry> clips(std::min(kBatch, catchments.size()));
        std::int64_t j = 0;
        for (std::size_t from = 0; from < catchments.size(); from += kBatch) {
            const std::size_t to = std::min(from + kBatch, catchments.size());
            // Each call writes only its own slot and searches the map with find, which inserts
            // nothing; operator[] could add entries while other threads are reading. Slots are
            // overwritten even when there is no trace, so no clip remains from the batch before.
            modTerrain::ForEachInParallel(to - from, clipThreads, [&](std::size_t k) {
                const auto& catchment = catchments[from + k];
                const auto found = pathOfZone.find(catchment.objectId);
                clips[k] = found == pathOfZone.end()
                               ? geometry::Geometry()
                               : geometry::ClipAlongFlow(found->second.trace, catchment.shape,
                                                         joinDistance);
            });
            // Runs one by one, because which catchment counts as the first with its identifier,
            // and the order of the notes, depend on the sequence.
            for (std::size_t k = from; k < to; ++k) {
                const auto& catchment = catchments[k];
                // Raising here jumps to the handler before the edit below has begun, so no earlier
                // path is lost.
                if (!cancel.Continue())
                    modTerrain::Raise(20000, kSource, "Operation cancelled by the user!");
                const Variant& id = catchment.value;
                // One path per identifier: that of the first catchment that has it.
                const bool first = id.IsNull() || replaced.insert(id.ToDouble()).second;
                const auto found = pathOfZone.find(catchment.objectId);
                auto& clipped = clips[k - from];
                if (first && found != pathOfZone.end() && !clipped.IsEmpty()) {
                    // The reference is set before the shape is moved into the projection. The
                    // length saved is the inlet's full flow length down to the end of the
                    // drainage, so it can exceed the length of the clipped line.
                    clipped.SetSpatialReference(found->second.trace.GetSpatialReference());
                    written.push_back({toClass(std::move(clipped), catchment.objectId), id,
                                       found->second.length});
                } else if (first) {
                    // A path of no length (a catchment of one cell that drains into NoData, say)
                    // is no line: the closing text names the catchment instead.
                    m_withoutPath += "\r\nThe catchment " +
                                     (id.IsNull() ? "with OID " + std::to_string(catchment.objectId)
                                                  : id.ToString()) +
                                     " has no longest flow path: " +
                                     (found == pathOfZone.end()
                                          ? "none of its cells has a flow direction."
                                          : "its flow ends in the cell it starts from, at NoData "
                                            "cells or the edge of the grid.");
                }
                // Also reached for repeated identifiers, so the bar ends at the full count.
                progressor.Step();
                progressor.SetMessage("Computing longest flow path for catchments " +
                                      std::to_string(++j) + ".. Hit Esc to Cancel");
            }
        }

        // One edit operation: the earlier paths of these catchments go, the new ones come.
        auto& utils = context.Utils();
        // Missing fields are added before the lookups, since an absent field would give a negative
        // index and stop the run.
        utils.AddMissingFields(*paths, *output->Fields());
        const int drainIndex = paths->FindField(drainIdName);
        const int lengthIndex = paths->FindField(lengthName);
        if (drainIndex < 0 || lengthIndex < 0)
            modTerrain::Raise(20002, kSource,
                              "Problem with the field definition,Operation cancelled!");
        utils.Try2RegisterAsVersioned(paths.get(), true);
        {
            // An exception before Commit leaves this block without committing the deletions and
            // insertions.
            shell::WorkspaceEditScope edit(paths->GetWorkspace());
            // Deletion must come before insertion: the new rows carry the same identifiers, and
            // this scan would remove them too.
            if (!replaced.empty()) {
                auto cursor = paths->Update();
                while (const auto row = cursor->NextRow()) {
                    const Variant drainId = row->Value(drainIndex);
                    // Lines with a null DRAINID match no identifier and stay.
                    if (!drainId.IsNull() && replaced.count(drainId.ToDouble()))
                        cursor->DeleteRow();
                }
            }
            auto insert = paths->Insert(true);
            for (auto& path : written) {
                auto feature = insert->CreateRowBuffer();
                // The shape is moved out, so the entry in the list is spent after this.
                feature->SetShape(std::move(path.shape));
                feature->SetValue(drainIndex, path.drainId);
                feature->SetValue(lengthIndex, Variant(path.length));
                insert->InsertRow(*feature);
            }
            // Buffered rows are written out and the cursor is released before the edit is
            // committed.
            insert->Flush();
            insert.reset();
            edit.Commit("");
        }
        progressor.Hide();
        modTerrain::ShowOutputInMap(*app, *output, paths);
    } catch (...) {
        // The bar is hidden here as well, because an exception skips the call at the end of the
        // normal route.
        progressor.Hide();
        status = modTerrain::ReportWorkerError(std::current_exception(), kSource, status);
    }
    // Stands outside the try block, so the map is redrawn after a failed or cancelled run too.
    if (app->Document() && app->Document()->FocusMap())
        app->Document()->FocusMap()->Refresh();
    return status;
}

} // namespace tools::terrain
