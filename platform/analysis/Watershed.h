#pragma once

#include "platform/analysis/GridRef.h"
#include "platform/raster/Grid.h"

#include <cstdint>

namespace platform::analysis
{

/// Each cell gets the value of the first seed on its flow path downstream, itself included.
/// Seeds are all data cells of the integer raster seeds, 0 included; a seed keeps its own value.
/// Cells whose flow reaches no seed, and cells whose direction is NoData, are NoData
/// (-2147483648). Result int32.
///
/// Method: every cell walks down to a known cell and settles the cells of its walk on the way
/// back (linear; walks run on all cores).
///
/// Throws platform::Error naming the raster when a raster has no cells, the two lie on
/// different lattices, the seeds are floating point, or the directions contain a cycle.
raster::Grid<std::int32_t> Watershed(const raster::Grid<std::uint8_t>& directions,
                                     const GridRef& seeds);

} // namespace platform::analysis
