#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Features.h"
#include "platform/analysis/GridRef.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// Conversions between features and rasters.
namespace platform::analysis
{

/// Which number of a feature a rasterised cell takes.
enum class FeatureValue { Field, ObjectId };

/// Features burnt into a raster on the environment's lattice (which the environment must fix:
/// cell size and extent). Cells no feature takes are NoData; where features overlap, the last
/// one wins, so the caller chooses which features (a selection, or all) and their order.
/// The cells are Int32 when every value burnt is integral (always for object ids), Float32
/// otherwise. The environment's mask makes cells NoData.
///
/// Polygons take the cells whose centre lies inside (odd number of rings around it). A centre
/// exactly on a boundary belongs to the polygon on its east side of a vertical edge and to the
/// polygon on its north side of a horizontal one, so polygons that share an edge never both
/// take a cell and a tiling of polygons leaves no gap.
raster::AnyGrid PolygonsToRaster(std::span<const VectorPolygon> polygons, FeatureValue value,
                                 const AnalysisEnvironment& env = DefaultEnvironment());

/// The cells PolygonsToRaster gives a polygon's value, row by row as runs: in each row, the
/// stretches of cells that one polygon takes (the last of those that take them), in column
/// order. Which polygon each cell belongs to, in a small part of a grid's memory.
struct PolygonRuns {
    struct Run {
        std::int32_t from = 0, to = 0; ///< columns [from, to)
        std::int32_t polygon = 0;      ///< the polygon's index
        bool operator==(const Run&) const = default;
    };
    raster::GridGeometry lattice;
    std::vector<Run> runs;             ///< row by row
    std::vector<std::size_t> rowStart; ///< the first run of each row; one more at the end
    /// The index of the polygon that takes the cell, -1 where none does (or off the lattice).
    std::int32_t PolygonAt(std::int64_t row, std::int64_t col) const;
};

/// The runs of the polygons' cells on the environment's lattice, as PolygonsToRaster takes the
/// cells; the environment's mask takes cells out of them.
PolygonRuns PolygonsToRuns(std::span<const VectorPolygon> polygons,
                           const AnalysisEnvironment& env = DefaultEnvironment());

/// Polylines take every cell a segment passes through, so that the cells of a line are
/// 4-connected: where a segment passes exactly through a cell corner it also takes the cell
/// beside it in x. An end point on a cell edge belongs to the cell east and south of it, as a
/// point does. Method: the grid traversal of Amanatides & Woo (1987), "A fast voxel
/// traversal algorithm for ray tracing", Eurographics '87, 3-10.
raster::AnyGrid PolylinesToRaster(std::span<const VectorPolyline> polylines, FeatureValue value,
                                  const AnalysisEnvironment& env = DefaultEnvironment());

/// Points take the cell that holds them (a point on a cell edge belongs to the cell east and
/// south of it).
raster::AnyGrid PointsToRaster(std::span<const VectorPoint> points, FeatureValue value,
                               const AnalysisEnvironment& env = DefaultEnvironment());

/// The cells whose centre lies at most `distance` map units from a segment of one of the
/// polylines or from one of the points (the exact distance to each segment, ends included),
/// together with every cell PolylinesToRaster and PointsToRaster take for them, so that the cells
/// stay 4-connected whatever the distance; a distance of 0 gives just those. Cells are 1 where
/// taken and NoData elsewhere (UInt8); the environment's mask makes cells NoData. Throws
/// platform::Error for a negative or non-finite distance.
raster::Grid<std::uint8_t> CellsNearFeatures(std::span<const VectorPolyline> polylines,
                                             std::span<const VectorPoint> points, double distance,
                                             const AnalysisEnvironment& env = DefaultEnvironment());

/// The cells PolygonsToRaster takes for the polygons, as 1 (UInt8), NoData elsewhere.
raster::Grid<std::uint8_t>
CellsInsidePolygons(std::span<const VectorPolygon> polygons,
                    const AnalysisEnvironment& env = DefaultEnvironment());

/// One polygon per 4-connected area of cells of equal value, its rings along the cell edges
/// with a vertex at every corner where the boundary turns (no other simplification), holes
/// included: its area is exactly the cell count times the cell area. Diagonal contact does not
/// connect cells. Each polygon is valid by the OGC's rules: its outer ring first, then its holes,
/// every ring simple; where two cells of an area meet only at a corner, the boundary is cut
/// there, so that a hole that reaches the outside only through that corner touches the outer
/// ring (or another hole) at that one point. Polygons are in row-major order of their first
/// cell, object ids 1, 2, ...; value is the cells' value. NoData cells make no polygon. Throws
/// platform::Error naming the raster for a floating-point raster. Time linear in the cells.
/// Method: boundary following with the left-hand rule on the labelled areas (after Rosenfeld
/// & Kak, "Digital Picture Processing", 1982, ch. 11).
std::vector<VectorPolygon> RasterToPolygon(const GridRef& raster,
                                           const AnalysisEnvironment& env = DefaultEnvironment());

/// One polygon per value: the polygons of RasterToPolygon of that value, one after another
/// (each its outer ring, then its holes). As areas of one value never share an edge, this is
/// their union (a valid multipolygon whose parts may touch at corners), made without a costly
/// union of geometries. In row-major order of each value's first cell, object ids 1, 2, ...
std::vector<VectorPolygon>
RasterToPolygonPerValue(const GridRef& raster,
                        const AnalysisEnvironment& env = DefaultEnvironment());

/// One point per data cell at the cell's centre with the cell's value, in row-major order from
/// the north-west cell, object ids 1, 2, ...
std::vector<VectorPoint> RasterToPoint(const GridRef& raster,
                                       const AnalysisEnvironment& env = DefaultEnvironment());

/// Lines through the centres of the data cells that are not 0, joining 8-neighbours of equal
/// value (diagonal neighbours only where neither cell beside both has that value). Each
/// polyline runs between end points or junctions (cells with other than two such neighbours);
/// a closed loop without any becomes one polyline that starts and ends at its first cell in
/// row-major order. A lone cell makes no line. Value is the cells' value; polylines are in the
/// order a row-major scan finds their first cell, object ids 1, 2, ... Throws platform::Error
/// for a floating-point raster.
std::vector<VectorPolyline> RasterToPolyline(const GridRef& raster,
                                             const AnalysisEnvironment& env = DefaultEnvironment());

/// The cells whose centre lies inside one of the polygons (the rule of PolygonsToRaster) keep
/// their value; the others are NoData. Same cell type as the raster.
raster::AnyGrid ExtractByPolygon(const GridRef& raster, std::span<const VectorPolygon> polygons,
                                 const AnalysisEnvironment& env = DefaultEnvironment());

/// The cells where the mask has data keep their value; the others are NoData.
raster::AnyGrid ExtractByMask(const GridRef& raster, const GridRef& mask,
                              const AnalysisEnvironment& env = DefaultEnvironment());

/// The cells that hold one of the points keep their value; the others are NoData.
raster::AnyGrid ExtractByPoints(const GridRef& raster, std::span<const Point2> points,
                                const AnalysisEnvironment& env = DefaultEnvironment());

/// The value of the cell under each point, nothing where that cell is NoData or the point lies
/// outside the raster.
std::vector<std::optional<double>> ValuesAtPoints(const GridRef& raster,
                                                  std::span<const Point2> points);

} // namespace platform::analysis
