#pragma once

#include "framework/QvUtilsGen.h"
#include "platform/analysis/Features.h"
#include "platform/geometry/Geometry.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/RasterDataset.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace framework
{
class QvProgWorkMgr;
}
namespace platform::gdb
{
class FeatureClass;
class Workspace;
} // namespace platform::gdb

namespace basin::common
{

/// The grid the path is traced on from the inlet: the whole flow-direction grid (inside the
/// watershed's analysis extent) or the directions clipped to the watershed.
enum class TraceGrid { Whole, Clipped };

/// How a trace ended.
enum class TraceOutcome {
    Traced,  ///< path holds the longest flow path
    OneCell, ///< the polygon is not larger than one cell (step 4)
    NoInlet, ///< the clipped directions leave no inlet cell on the boundary (step 16)
    NoPath,  ///< the trace from the inlet gave no line (or none inside the polygon)
    Failed,  ///< an error stopped it: errorNumber, errorDescription, step
};

/// The result of TraceLongestFlowPath. The callers word their own messages from it.
struct LongestFlowPathTrace {
    TraceOutcome outcome = TraceOutcome::Failed;
    /// The last step reached, for the callers' " lnumber=" texts: 1 analysis environment,
    /// 2 cell area, 4 area test, 6 clip, 8 mask, 10 boundary, 12 flow length, 14 zonal
    /// maximum, 16 inlet cells, 18 inlet points, 20 trace and clip.
    std::int32_t step = 0;
    /// The error of a failed trace (0 and empty otherwise).
    std::int32_t errorNumber = 0;
    std::string errorDescription;
    /// The longest flow path, from the inlet (from-point) to the outlet (to-point), carrying the
    /// polygon's spatial reference (the raster's when the polygon has none); empty unless
    /// Traced.
    platform::geometry::Geometry path;
    /// The centre of the inlet cell the trace started from (Traced and NoPath).
    platform::geometry::Point inlet;
    /// The downstream flow length of the inlet on the clipped directions, in map units.
    double inletFlowLength = 0;
};

/// The intermediate grids of a trace, for showing them on the map: each holds what the trace made
/// of it before it ended (nothing when it ended before that grid).
struct TraceGrids {
    /// The flow directions clipped to the polygon.
    std::optional<platform::raster::AnyGrid> clippedDirections;
    /// The outermost cells of the clipped directions (1), NoData elsewhere.
    std::optional<platform::raster::AnyGrid> boundary;
    /// The downstream flow length on the clipped directions.
    std::optional<platform::raster::AnyGrid> flowLength;
    /// The greatest flow length on the boundary, on the boundary cells.
    std::optional<platform::raster::AnyGrid> maximumFlowLength;
    /// That greatest flow length on the boundary cells that have it (the inlet cells), NoData
    /// elsewhere.
    std::optional<platform::raster::AnyGrid> inlet;
};

/// The inlet points of traces in an "InPntTemp<n>" shapefile of the temporary folder (a free
/// name, recorded as a temporary of the run), removed again when the object goes. A caller that
/// traces many watersheds keeps one for all of them; each trace adds its points.
class InletPoints
{
  public:
    InletPoints(framework::QvProgWorkMgr* manager, const std::string& wkt);
    ~InletPoints();
    InletPoints(const InletPoints&) = delete;
    InletPoints& operator=(const InletPoints&) = delete;

    /// The spatial reference the points are stored in.
    const std::string& Wkt() const noexcept { return m_wkt; }
    /// Stores the points of one trace.
    void Add(const std::vector<platform::analysis::VectorPoint>& points);
    /// The first point of the last Add, in object-id order.
    std::optional<platform::geometry::Point> First();

  private:
    std::string m_wkt;
    std::optional<framework::QvUtilsGen> m_ownUtils;
    std::shared_ptr<platform::gdb::Workspace> m_workspace;
    std::shared_ptr<platform::gdb::FeatureClass> m_class;
    std::string m_name;
    std::string m_file;
    std::vector<std::int64_t> m_added;
};

/// The polygon's area and the grid's cell area as the whole numbers the one-cell test compares
/// (each rounded, halves to even). Areas are measured in square map units; where a cell covers
/// less than one (a geographic grid, sub-unit cells) they are measured in cells instead, since
/// rounded square units would make every watershed equal to a cell.
std::pair<double, double> RoundedAreas(double polygonArea, double cellArea);

/// The longest flow path of one watershed polygon on a flow-direction raster: the directions
/// clipped to the polygon, its boundary cells (the cells a one-cell shrink removes), the
/// downstream flow length on the clipped directions, and the first boundary cell (row by row
/// from the north-west) of the greatest length as the inlet; its point goes through an
/// "InPntTemp<n>" shapefile of the temporary folder, removed again at the end. The path is
/// traced downstream from the inlet on `grid`; with clipByPolygon it is then cut to the
/// polygon (the pieces inside it, in flow order), otherwise it is the trace itself.
///
/// The analysis environment of the call (the raster's lattice over the polygon's envelope) is
/// the default only during the call, so one watershed's extent never limits the next one.
/// `cells`, when given, are the raster's cells already read (callers that trace many
/// watersheds on one grid read it once). `grids`, when given, receives copies of the
/// intermediate grids (a debugging aid; the trace keeps none otherwise). `inletPoints`, when given
/// (in the raster's spatial reference), takes the inlet points instead of a shapefile of the
/// call's own. Never throws.
LongestFlowPathTrace
TraceLongestFlowPath(const platform::raster::RasterDataset& flowDirections,
                     const platform::geometry::Geometry& polygon, framework::QvProgWorkMgr* manager,
                     TraceGrid grid = TraceGrid::Whole, bool clipByPolygon = true,
                     const platform::raster::AnyGrid* cells = nullptr, TraceGrids* grids = nullptr,
                     InletPoints* inletPoints = nullptr);

} // namespace basin::common
