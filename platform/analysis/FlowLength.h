#pragma once

#include "platform/analysis/GridRef.h"
#include "platform/raster/Grid.h"

#include <optional>

namespace platform::analysis
{

enum class FlowLengthDirection {
    Downstream, ///< along the flow to where it ends (the last cell of the path has 0)
    Upstream,   ///< the longest flow path from a divide to the cell (cells nothing flows into: 0)
};

/// Flow length in map units (metres on the ellipsoid of a geographic grid): the sum of the steps
/// between cell centres along the flow, as CellMetrics measures them (the cell width or height,
/// or sqrt(width^2 + height^2) diagonally). With weights, a step
/// counts (w(a) + w(b)) / 2 times its length. A path ends where the next cell is off the grid,
/// NoData (direction or weight) or missing (code 0). Float64, NoData (the lowest double) where the
/// direction or the weight is NoData.
///
/// Throws platform::Error naming the raster when a raster has no cells, the weights lie on
/// another lattice, or the directions contain a cycle.
raster::Grid<double> FlowLength(const raster::Grid<std::uint8_t>& directions,
                                FlowLengthDirection direction,
                                const std::optional<GridRef>& weights = std::nullopt);

} // namespace platform::analysis
