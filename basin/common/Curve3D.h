#pragma once

#include "platform/geometry/Geometry.h"

#include <optional>
#include <vector>

namespace basin::common
{

class RasterCellReader;

/// True when both points lie in the same cell of the grid whose upper-left corner is (XMin,
/// YMax) and whose cells are dCellSize wide: column = integer part of |X - XMin| / dCellSize,
/// row = integer part of |Y - YMax| / dCellSize.
bool CheckSameCell(double XMin, double YMax, const platform::geometry::Point& pPoint1,
                   const platform::geometry::Point& pPoint2, double dCellSize);

/// A profile vertex whose cell has no value, with the elevation it took from the nearest valid
/// sample along the line.
struct BridgedPoint {
    /// Which vertex it is: the line's from-point, its outlet (the last part's to-point), or any
    /// other (a sample, or the to-point of an earlier part).
    enum class Role { From, Outlet, Other };
    Role role = Role::Other;
    platform::geometry::Point point;  ///< the vertex, with the Z it took
    platform::geometry::Point source; ///< the sample whose elevation it took
    bool downstream = false;          ///< whether the source lies downstream of the vertex
};

/// A 2D line draped on an elevation grid, with the vertices that were bridged, in order.
struct Curve3D {
    platform::geometry::Geometry line;
    std::vector<BridgedPoint> bridged;
};

/// Samples the grid along a 2D line from its from-point to its to-point: the from-point, one
/// point per cell the line crosses (half a cell, then a whole cell apart, left out in the cells
/// of a part's ends) and each part's to-point, with Z = cell value x zFactor; one path, Z-aware,
/// in the line's reference. A point off the grid is left out. A point on a NoData cell takes
/// the elevation of the nearest valid sample along the line (at equal distance, downstream for
/// the from-point and upstream for the outlet), so that a profile never drops to a made-up
/// value; nothing when no cell along the whole line has a value. Throws on a failure of the
/// geometry or the grid.
std::optional<Curve3D> Create3DCurve(const platform::geometry::Geometry& pLine,
                                     RasterCellReader& cells, double zFactor);

} // namespace basin::common
