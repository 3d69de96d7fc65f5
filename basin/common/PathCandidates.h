#pragma once

#include "platform/geometry/Geometry.h"
#include "platform/raster/Grid.h"

#include <optional>

/// The candidates of a watershed's longest flow path built from the products of terrain
/// preprocessing, shared by the parameter engine and the watershed commands: the local area of
/// the watershed in its outlet catchment, the piece of the catchment's drainage line inside it,
/// that piece joined to the stored longest flow path of the adjoint catchment upstream, and the
/// choice between the joined and the traced path.
namespace basin::common
{

/// The polygon or polyline simplified on a coordinate grid about 250 times coarser than its
/// spatial reference's (a power of two of steps per map unit from the false origin, at least
/// one), so that points closer than a step merge; simplified only without a reference; the
/// geometry unchanged when that fails.
platform::geometry::Geometry
SimplifyAtCoarseResolution(const platform::geometry::Geometry& geometry);

/// The polygon, whose rings run along the lines of a lattice of cells cellWidth wide and
/// cellHeight high, on the coarse grid of SimplifyAtCoarseResolution. Where every cell spans a
/// whole number of steps of that grid (two or more), the polygon stays as it is, on its cells'
/// corners, whatever the reference's false origin. Where every cell spans two steps or more, no
/// two lines of the lattice meet there and the polygon stays as valid as it was: it is rounded
/// alone, without being tested and mended again; otherwise it is simplified as
/// SimplifyAtCoarseResolution simplifies it.
platform::geometry::Geometry
LatticePolygonAtCoarseResolution(const platform::geometry::Geometry& polygon, double cellWidth,
                                 double cellHeight);

/// The union of the two polygons simplified at the coarse resolution, each put on the coarse grid
/// before they are united. A polygon stored at that resolution (an adjoint catchment) and a
/// polygon of the cells beside it (a local watershed) then meet where their cells do: on a
/// lattice whose corners the coarse grid moves (a degree lattice), uniting them first would
/// leave slivers between moved and unmoved corners, and simplifying those would drop cells.
platform::geometry::Geometry UnionAtCoarseResolution(const platform::geometry::Geometry& first,
                                                     const platform::geometry::Geometry& second);

/// The part of the watershed that lies in its outlet catchment (an areal overlay), each put on
/// the coarse grid before they are cut, as UnionAtCoarseResolution unites them: a watershed
/// stored at that resolution and a catchment of exact cell corners then meet where their cells
/// do.
platform::geometry::Geometry LocalArea(const platform::geometry::Geometry& watershed,
                                       const platform::geometry::Geometry& catchment);

/// How near ClipAlongFlow joins the pieces of a trace through the cells of a grid that an
/// outline on the coarse grid cut: the longest stretch outside the outline of a diagonal step
/// between two of its cells. The coarse grid rounds each coordinate of a corner by up to half a
/// step; the step's diagonal (w across, h up) passes the moved corner's outside quadrant for
/// |dx / w - dy / h| of its length hypot(w, h), up to half a step times (1 / w + 1 / h) times
/// hypot(w, h): 1.41 steps on square cells, more on narrow ones. kJoinCells of a cell (its longer
/// side) comes on top for the overlay's rounding, and the join is never more than a tenth of a
/// cell. The outline's own reference gives the coarse grid; without one only kJoinCells counts.
double CoarseOutlineJoin(const platform::geometry::Geometry& outline,
                         const platform::raster::GridGeometry& cells);

/// The piece of the drainage line inside the local area, running the line's way (ClipAlongFlow);
/// the whole line when the overlay gives nothing but the line lies within the area; nothing
/// when the line does not cross it.
std::optional<platform::geometry::Geometry>
DrainageLinePiece(const platform::geometry::Geometry& localArea,
                  const platform::geometry::Geometry& drainageLine);

/// The stored path of the adjoint catchment joined to the piece: the piece's first point is
/// appended to the path unless the path already ends there (a straight segment bridges the
/// gap), the path is simplified, and the two are chained into one line (JoinLines).
platform::geometry::Geometry JoinedPath(platform::geometry::Geometry adjointPath,
                                        const platform::geometry::Geometry& piece);

/// The line's parts and the other line's parts chained into one path from the line's start:
/// each next part is the one that starts (or, reversed, ends) where the chain ends; a part that
/// meets the chain nowhere follows in its own order.
platform::geometry::Geometry JoinLines(const platform::geometry::Geometry& first,
                                       const platform::geometry::Geometry& second);

/// Whether the joined candidate wins over the traced one: only when there is one and it is
/// strictly longer (equal lengths keep the traced path).
bool JoinedIsLonger(const std::optional<platform::geometry::Geometry>& joined,
                    const platform::geometry::Geometry& traced);

} // namespace basin::common
