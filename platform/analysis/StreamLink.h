#pragma once

#include "platform/analysis/GridRef.h"
#include "platform/raster/Grid.h"

#include <cstdint>

namespace platform::analysis
{

/// Numbers the links of a stream network. Stream cells are the data cells of streams other than
/// 0 (where the direction has data). A junction is a stream cell that receives two or more
/// stream cells; a link starts at a head (no stream cell upstream) or a junction (which belongs
/// to the link below it) and runs downstream until the next cell is a junction, not a stream
/// cell, or missing. Links are numbered 1, 2, ... in row-major order of their first cells; the
/// result is int32, NoData (-2147483648) off the network.
///
/// Throws platform::Error naming the raster when a raster has no cells, the two lie on
/// different lattices, or the directions contain a cycle.
raster::Grid<std::int32_t> StreamLink(const GridRef& streams,
                                      const raster::Grid<std::uint8_t>& directions);

} // namespace platform::analysis
