/*
 * Runs a chain of grid operators, each fed by the grids before it, to find the boundary cell with
 * the longest way down inside a watershed, and then follows the flow from that cell. The grids
 * pass from step to step as local values, while the inlet cells take a detour through a temporary
 * shapefile: they are stored, read back in object-id order, and the first one starts the trace.
 * Adding points must come before asking for the first, which answers for the latest addition only.
 * The step number is set ahead of each stage's work, so an exception caught at the end reports the
 * stage it came from.
 */
#include "basin/common/LongestFlowPathTrace.h"

#include "basin/common/ErrorParts.h"
#include "basin/common/PathCandidates.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsSup.h"
#include "framework/common/QvError.h"
#include "framework/modUtils.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowLength.h"
#include "platform/analysis/FlowPath.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/ClipAlongFlow.h"
#include "platform/host/Application.h"
#include "platform/sys/SystemFolders.h"
#include "platform/sys/TemporaryFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace basin::common
{

namespace
{

namespace analysis = platform::analysis;
namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace raster = platform::raster;

// The framework's GIS helper, else one of the call's own (a caller without the framework).
framework::QvUtilsGen& UtilsOf(framework::QvProgWorkMgr* manager,
                               std::optional<framework::QvUtilsGen>& own)
{
    // A manager that has no helper is treated like no manager at all.
    if (manager && manager->pUtils())
        return *manager->pUtils();
    // Built on first use and kept in the caller's optional, so the returned reference is good only
    // as long as that optional lives.
    if (!own)
        own.emplace();
    return *own;
}

std::string TemporaryFolder(framework::QvProgWorkMgr* manager)
{
    if (manager && manager->pUtilsSup())
        return manager->pUtilsSup()->ReturnTempPath();
    return framework::modUtils::ReturnTempPath();
}

void Fail(std::int32_t number, const std::string& description)
{
    // Always throws, so the code after a call runs only when the check before it has passed.
    // Inside the trace the exception becomes a Failed outcome; from an InletPoints built by a
    // caller it reaches that caller.
    throw platform::Error(number, "TraceLongestFlowPath", description);
}

std::int64_t DataCellCount(const raster::AnyGrid& grid)
{
    // The visit runs the same loop for whichever cell type the grid holds. The count is 64 bits
    // wide, as the cell index is.
    return std::visit(
        [](const auto& g) {
            std::int64_t count = 0;
            for (std::int64_t i = 0; i < g.CellCount(); ++i)
                if (!g.IsNoData(i))
                    ++count;
            return count;
        },
        grid);
}

geometry::Geometry LineOf(const analysis::Polyline& vertices)
{
    geometry::Path path;
    path.reserve(vertices.size());
    // The vertex order is kept, since it carries the flow direction: the first vertex is the inlet
    // end.
    for (const auto& v : vertices)
        path.push_back({v.x, v.y});
    return geometry::Geometry::MakePolyline({std::move(path)});
}

} // namespace

// The order matters: the folder must be open before a free name can be looked for, and the name
// must be bare before the class and the file path are made from it. Throws when the folder cannot
// be opened or no name is found.
InletPoints::InletPoints(framework::QvProgWorkMgr* manager, const std::string& wkt) : m_wkt(wkt)
{
    // The fallback helper is a member and not a local, and it is declared ahead of the workspace,
    // so it outlives the workspace opened through it.
    auto& utils = UtilsOf(manager, m_ownUtils);
    std::string folder = TemporaryFolder(manager);
    const std::intptr_t window =
        manager && manager->pApp() ? manager->pApp()->hWnd() : std::intptr_t(0);
    m_workspace = utils.OpenShapeFileWorkSpace(folder, window);
    if (!m_workspace)
        Fail(platform::errors::kGeneric,
             "The temporary folder " + folder + " cannot be opened as a shapefile folder.");
    m_name = utils.GetUniqueFeatureClassName(m_workspace, "InPntTemp");
    if (m_name.empty())
        Fail(platform::errors::kGeneric, "No free name for the inlet points in " + folder + ".");
    // The free name may come with its extension. It is cut off because ".shp" is appended for the
    // file path below and the destructor deletes the dataset by the bare name: "InPntTemp3.shp"
    // becomes "InPntTemp3".
    if (m_name.size() > 4 && m_name.substr(m_name.size() - 4) == ".shp")
        m_name.resize(m_name.size() - 4);
    auto reference = std::make_shared<const geometry::SpatialReference>(
        wkt.empty() ? geometry::SpatialReference::Unknown()
                    : geometry::SpatialReference::FromWkt(wkt));
    // Add sets POINTID and GRID_CODE by these names, so a change here must be made there too.
    std::vector<gdb::Field> fields{
        gdb::Field::MakeOid("FID"),
        gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, reference),
        gdb::Field::Make("POINTID", gdb::FieldType::Integer),
        gdb::Field::Make("GRID_CODE", gdb::FieldType::Integer)};
    m_class = m_workspace->CreateFeatureClass(m_name, gdb::Fields(std::move(fields)));
    m_file = (std::filesystem::path(folder) / (m_name + ".shp")).string();
    // Recording the file is not essential to the trace, so a failure here is swallowed. The
    // emptied path then tells the destructor that there is no record to take back.
    try {
        platform::sys::RegisterTemporary(m_file);
    } catch (const std::exception&) {
        m_file.clear(); // a folder outside the private one: nothing to record
    }
}

InletPoints::~InletPoints()
{
    // An exception leaving a destructor would end the program, so a failed deletion stops here.
    try {
        if (m_class && m_workspace) {
            // The object lets go of its class before it asks the workspace to delete the dataset.
            // The record is taken back only after that, so a deletion that throws leaves it in
            // place.
            m_class.reset();
            m_workspace->DeleteDataset(m_name);
        }
        if (!m_file.empty())
            platform::sys::ForgetTemporary(m_file);
    } catch (const std::exception&) {
        // it stays recorded as a temporary of this run
    }
}

void InletPoints::Add(const std::vector<analysis::VectorPoint>& points)
{
    // Only the ids are forgotten; the points of earlier traces stay in the shapefile. First goes
    // by these ids, so it never returns a point of another watershed.
    m_added.clear();
    for (const auto& point : points) {
        auto feature = m_class->CreateFeature();
        feature->SetShape(geometry::Geometry::MakePoint({point.point.x, point.point.y}));
        feature->SetValue("POINTID", platform::com::Variant(std::int32_t(point.objectId)));
        // The conversion drops any fraction. For the trace's own inlets the value is the boundary
        // grid's 1.
        feature->SetValue("GRID_CODE", platform::com::Variant(std::int32_t(point.value)));
        feature->Store();
        m_added.push_back(feature->OID());
    }
}

std::optional<geometry::Point> InletPoints::First()
{
    // Sorted in place, so ids 12, 10, 11 are tried as 10, 11, 12. A row that is missing or has an
    // empty shape is passed over, and nothing is returned when none is left.
    std::sort(m_added.begin(), m_added.end());
    for (const std::int64_t oid : m_added)
        if (const auto feature = m_class->GetRow(oid); feature && !feature->Shape().IsEmpty())
            return feature->Shape().AsPoint();
    return std::nullopt;
}

std::pair<double, double> RoundedAreas(double polygonArea, double cellArea)
{
    // With a cell of 0.25 and a polygon of 0.5 the scale is 4 and the pair is 2 and 1; unscaled,
    // both would round to 0 and look equal. A cell area of 0 keeps the scale at 1 and avoids the
    // division.
    const double scale = cellArea > 0 && cellArea < 1 ? 1 / cellArea : 1;
    return {std::nearbyint(polygonArea * scale), std::nearbyint(cellArea * scale)};
}

// Every ordinary return sets its outcome first; the default, Failed, is what the catch block
// confirms. When cells are given they must belong to this raster, because the lattice, the name
// and the spatial reference are still taken from it.
LongestFlowPathTrace TraceLongestFlowPath(const raster::RasterDataset& flowDirections,
                                          const geometry::Geometry& polygon,
                                          framework::QvProgWorkMgr* manager, TraceGrid grid,
                                          bool clipByPolygon, const raster::AnyGrid* cells,
                                          TraceGrids* grids, InletPoints* inletPoints)
{
    LongestFlowPathTrace result;
    try {
        // 1. The raster's own lattice over the polygon's envelope, for this call only.
        result.step = 1;
        if (polygon.IsEmpty() || polygon.Type() != geometry::GeometryType::Polygon)
            Fail(platform::errors::kInvalidArgument, "The watershed shape is not a polygon.");
        const geometry::Envelope envelope = polygon.GetEnvelope();
        const std::string wkt = flowDirections.GetSpatialReference().wkt;
        auto environment = analysis::AnalysisEnvironment::FromGrid(
            flowDirections.Geometry(), wkt,
            raster::Extent{envelope.xMin, envelope.yMin, envelope.xMax, envelope.yMax});
        environment.outputWorkspace = platform::sys::TempPath();
        // Must be a named local: it holds the environment in place for all operators below and
        // gives it up on each return and on an exception.
        analysis::ScopedDefaultEnvironment scope(environment);
        // The dozen operators of one trace run on the polygon's envelope; on a small one the
        // threads cost more to wake and wait for than they take over, many times per area.
        const auto& lattice = flowDirections.Geometry();
        // Each side is rounded up to whole cells: an envelope of 1000 by 610 on cells of 30 counts
        // as 34 x 21 = 714.
        const double windowCells = std::ceil((envelope.xMax - envelope.xMin) / lattice.cellWidth) *
                                   std::ceil((envelope.yMax - envelope.yMin) / lattice.cellHeight);
        // The cap of 1e15 keeps the conversion to a 64-bit integer in range for a huge envelope.
        const analysis::ThreadCountScope threads(analysis::OperatorThreadCount(
            std::int64_t(std::min(windowCells, 1e15)), std::int64_t(1) << 18));

        // 2. and 4. A polygon of at most one cell has no flow path.
        result.step = 2;
        const double cellArea = flowDirections.CellSizeX() * flowDirections.CellSizeY();
        result.step = 4;
        // Equality counts as one cell: a polygon of 900.4 on cells of 900 rounds to 900 and stops
        // here, before any cells are read.
        const auto [area, cell] = RoundedAreas(polygon.Area(), cellArea);
        if (area <= cell) {
            result.outcome = TraceOutcome::OneCell;
            return result;
        }

        // 6. The directions inside the polygon.
        result.step = 6;
        // Declared at this level because the reference below may point into it, and the trace in
        // step 20 still uses that reference.
        std::optional<raster::AnyGrid> read;
        if (!cells)
            read.emplace(flowDirections.Read());
        const raster::AnyGrid& whole = cells ? *cells : *read;
        // All rings at once: on the polygon's envelope that keeps the cells of every part and
        // none of a hole, without growing one part to reach the others first.
        analysis::VectorPolygon rings;
        for (const auto& ring : polygon.Parts()) {
            auto& vectorRing = rings.rings.emplace_back();
            for (const auto& point : ring)
                vectorRing.points.push_back({point.x, point.y});
        }
        const std::optional<raster::AnyGrid> clipped = analysis::ExtractByPolygon(
            analysis::GridRef(whole, flowDirections.Name()), std::span(&rings, 1));
        // The same cells in a second form: the byte grid feeds the flow length and the clipped
        // trace, while the grid as extracted feeds the mask.
        const raster::Grid<std::uint8_t> clippedDirections =
            analysis::AsFlowDirection(analysis::GridRef(*clipped, flowDirections.Name()));
        if (grids)
            grids->clippedDirections = *clipped;

        // 8. Mask: 1 on every clipped cell with a direction.
        result.step = 8;
        // All directions become the single value 1 so that the shrink sees one zone. On the raw
        // directions, zone 1 would hold only the cells whose direction is 1.
        const raster::AnyGrid mask =
            analysis::SetNull(analysis::IsNull(*clipped), analysis::Constant(1.0, true));

        // 10. Boundary: the mask cells a one-cell shrink removes.
        result.step = 10;
        const std::array<std::int64_t, 1> zone{1};
        const raster::AnyGrid shrunk = analysis::Shrink(mask, 1, zone);
        // Keeps the mask where the shrunk grid has nothing. A block of 5 x 5 cells with NoData
        // around it shrinks to 3 x 3, leaving 25 - 9 = 16 boundary cells; a strip two cells wide
        // vanishes in the shrink and is all boundary.
        const raster::AnyGrid boundary = analysis::Con(analysis::IsNull(shrunk), mask);
        if (grids)
            grids->boundary = boundary;

        // 12. Downstream flow length to where the flow leaves the clipped directions.
        result.step = 12;
        // Measured on the clipped directions, so the way from the outlet on to the raster's edge
        // adds nothing to the length.
        const raster::Grid<double> flowLength =
            analysis::FlowLength(clippedDirections, analysis::FlowLengthDirection::Downstream);
        if (grids)
            grids->flowLength = flowLength;

        // 14. The greatest flow length on the boundary.
        result.step = 14;
        // The boundary is all 1 and thus one zone, however many parts the polygon has. Lengths of
        // 120, 340 and 95 on it give 340 on every boundary cell.
        const raster::AnyGrid maximum =
            analysis::ZonalStatistics(boundary, flowLength, analysis::ZonalStatistic::Maximum);
        if (grids)
            grids->maximumFlowLength = maximum;

        // 16. Inlets: the boundary cells of that length.
        result.step = 16;
        // The maximum has values on the boundary only, so an interior cell that happens to have
        // the same length is not taken as an inlet. Several boundary cells may tie, and all of
        // them pass.
        const raster::AnyGrid equal = analysis::EqualTo(flowLength, maximum);
        const raster::AnyGrid inlets = analysis::Con(equal, boundary);
        if (grids)
            grids->inlet = analysis::Con(equal, maximum);
        // Tested before the points are made, so a watershed without an inlet creates no shapefile
        // of its own.
        if (DataCellCount(inlets) == 0) {
            result.outcome = TraceOutcome::NoInlet;
            return result;
        }

        // 18. The inlet cells as points; the first one starts the trace.
        result.step = 18;
        const std::vector<analysis::VectorPoint> points = analysis::RasterToPoint(inlets);
        // Declared outside the condition below so that the pointer set there stays valid; leaving
        // the try block removes the shapefile.
        std::optional<InletPoints> own;
        // A caller's store in another spatial reference is left alone and one for this call is
        // used instead. Only the local pointer changes.
        if (!inletPoints || inletPoints->Wkt() != wkt)
            inletPoints = &own.emplace(manager, wkt);
        inletPoints->Add(points);
        const std::optional<geometry::Point> start = inletPoints->First();
        if (!start) {
            result.outcome = TraceOutcome::NoInlet;
            return result;
        }
        // Set before the trace, so a NoPath result still tells where it started.
        result.inlet = *start;
        {
            // The block keeps this name apart from the cell area above. A point off the lattice or
            // on NoData leaves the length at 0.
            const auto cell = flowLength.Geometry().CellAt(start->x, start->y);
            if (cell && !flowLength.IsNoData(cell->row, cell->col))
                result.inletFlowLength = flowLength(cell->row, cell->col);
        }

        // 20. Down the flow from the inlet, then, when asked, cut to the polygon.
        result.step = 20;
        std::vector<analysis::Polyline> traces;
        // With a single start, the first trace returned is the only one of interest below.
        const std::vector<analysis::Vertex> starts{{start->x, start->y}};
        if (grid == TraceGrid::Clipped) {
            traces = analysis::FlowPath(clippedDirections, starts);
        } else {
            // One cell beyond the analysis extent, so that a path leaving the watershed near
            // the extent's edge still reaches a cell outside it and is cut on the boundary.
            const double margin =
                std::max(flowDirections.Geometry().cellWidth, flowDirections.Geometry().cellHeight);
            // Given to the one alignment call and not made the default. With an envelope from 0 to
            // 300 and cells of 30, the window runs from -30 to 330.
            const auto around = analysis::AnalysisEnvironment::FromGrid(
                flowDirections.Geometry(), wkt,
                raster::Extent{envelope.xMin - margin, envelope.yMin - margin,
                               envelope.xMax + margin, envelope.yMax + margin});
            const raster::AnyGrid window = analysis::AlignToEnvironment(
                analysis::GridRef(whole, flowDirections.Name()), around);
            traces = analysis::FlowPath(
                analysis::AsFlowDirection(analysis::GridRef(window, flowDirections.Name())),
                starts);
        }
        // A single vertex makes no line.
        if (traces.empty() || traces.front().size() < 2) {
            result.outcome = TraceOutcome::NoPath;
            return result;
        }
        geometry::Geometry path = LineOf(traces.front());
        // The last argument is the gap along the outline that may be bridged, since coarse storage
        // can move the outline's corners slightly off the cells. For a polygon with a spatial
        // reference it is at most a tenth of the longer cell side, 3 on cells of 30.
        if (clipByPolygon)
            path = geometry::ClipAlongFlow(path, polygon,
                                           CoarseOutlineJoin(polygon, flowDirections.Geometry()));
        // Tested again because the cut can leave nothing inside the polygon.
        if (path.IsEmpty() || path.Length() <= 0.0) {
            result.outcome = TraceOutcome::NoPath;
            return result;
        }
        if (polygon.GetSpatialReference())
            path.SetSpatialReference(polygon.GetSpatialReference());
        else if (!wkt.empty())
            path.SetSpatialReference(std::make_shared<const geometry::SpatialReference>(
                geometry::SpatialReference::FromWkt(wkt)));
        // Filled only here, so the other outcomes return an empty path.
        result.path = std::move(path);
        result.outcome = TraceOutcome::Traced;
        return result;
    } catch (const std::exception& e) {
        // By now the locals of the try block are gone: the environment scope has ended and a
        // shapefile of the call's own has been dealt with. The step keeps its last value, which
        // tells the caller where the error arose.
        result.outcome = TraceOutcome::Failed;
        result.errorNumber = ErrorNumberOf(e, platform::errors::kGeneric);
        result.errorDescription = ErrorDescriptionOf(e);
        result.path = {};
        return result;
    }
}

} // namespace basin::common
