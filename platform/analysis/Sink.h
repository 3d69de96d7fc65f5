#pragma once

#include "platform/raster/Grid.h"

#include <cstdint>

namespace platform::analysis
{

/// The sinks of a flow-direction raster: cells without outflow (code 0 or a value that is not a
/// code). 8-connected groups of them are one sink; sinks are numbered 1, 2, ... in row-major
/// order of their first cells. Int32, NoData (-2147483648) everywhere else. A surface that needs
/// filling shows its depressions here; Watershed of this grid gives their drainage areas.
/// Throws platform::Error when the raster has no cells.
raster::Grid<std::int32_t> Sink(const raster::Grid<std::uint8_t>& directions);

} // namespace platform::analysis
