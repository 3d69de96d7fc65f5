#pragma once

#include "platform/analysis/AnyGrid.h"
#include "platform/raster/Grid.h"

#include <optional>

namespace platform::analysis
{

/// For every cell, the number of cells whose flow passes through it, the cell itself excluded;
/// with weights, the sum of their weights. NoData where the direction or the weight is NoData;
/// such cells pass nothing on. Values that are not D8 codes end the flow.
///
/// The result is int32 (NoData -2147483648) when it is a count or a sum of integer weights that
/// fits 32 bits, and float64 otherwise; floating-point weights are summed in float64 in a fixed
/// order, so the sums never depend on the thread count.
///
/// Method: topological order of the flow graph (in-degree counting; Jenson & Domingue 1988 on
/// D8, in the parallel form of a walk per source that continues through each cell whose last
/// upstream cell it finished, cf. Barnes 2017, "Parallel non-divergent flow accumulation for
/// trillion cell digital elevation models", Computers & Geosciences 98, 80-90).
///
/// Throws platform::Error when a raster has no cells, the weights lie on another lattice, or the
/// directions contain a cycle.
AnyGrid FlowAccumulation(const raster::Grid<std::uint8_t>& directions,
                         const std::optional<GridRef>& weights = std::nullopt);

/// The same for a flow-direction raster of any integer type (see AsFlowDirection).
AnyGrid FlowAccumulation(const GridRef& directions,
                         const std::optional<GridRef>& weights = std::nullopt);

} // namespace platform::analysis
