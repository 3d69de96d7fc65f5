#pragma once

#include "platform/analysis/GridRef.h"
#include "platform/raster/Grid.h"

#include <cstdint>

namespace platform::analysis
{

/// Moves every pour point (data cell of the integer raster pourPoints) to the cell of highest
/// flow accumulation whose centre lies within snapDistance (map units) of the pour point's
/// centre; among equal accumulations the nearer cell wins, then the first in row-major order.
/// Accumulation NoData cells are never chosen; a point with none in reach stays. When two points
/// land on one cell, the first in row-major order keeps it. Int32 with the points' values,
/// NoData (-2147483648) elsewhere.
///
/// Throws platform::Error naming the raster when a raster has no cells, the two lie on
/// different lattices, the pour points are floating point, or snapDistance is negative.
raster::Grid<std::int32_t> SnapPourPoint(const GridRef& pourPoints, const GridRef& accumulation,
                                         double snapDistance);

} // namespace platform::analysis
