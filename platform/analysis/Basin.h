#pragma once

#include "platform/raster/Grid.h"

#include <cstdint>

namespace platform::analysis
{

/// Drainage basins: every outlet (a cell that flows to no data cell: off the grid, into NoData,
/// or without outflow) gets a number 1, 2, ... in row-major order, and every cell the number of
/// the outlet its flow reaches. Int32, NoData (-2147483648) where the direction is NoData.
/// Throws platform::Error when the raster has no cells or contains a cycle.
raster::Grid<std::int32_t> Basin(const raster::Grid<std::uint8_t>& directions);

} // namespace platform::analysis
