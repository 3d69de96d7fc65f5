#pragma once

#include "platform/analysis/GridRef.h"
#include "platform/raster/Grid.h"

#include <cstdint>

namespace platform::analysis
{

enum class StreamOrderMethod {
    /// Strahler (1957): heads are 1; where two or more streams of the highest upstream order
    /// meet, the order grows by one, otherwise it is that highest order.
    Strahler,
    /// Shreve (1966): heads are 1; a cell's magnitude is the sum of its upstream magnitudes.
    Shreve,
};

/// The order of every stream cell (data cells of streams other than 0) along the flow; int32,
/// NoData (-2147483648) off the network.
/// Throws platform::Error naming the raster when a raster has no cells, the two lie on
/// different lattices, or the directions contain a cycle.
raster::Grid<std::int32_t> StreamOrder(const GridRef& streams,
                                       const raster::Grid<std::uint8_t>& directions,
                                       StreamOrderMethod method = StreamOrderMethod::Strahler);

} // namespace platform::analysis
