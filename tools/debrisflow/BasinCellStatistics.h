#pragma once

#include "platform/analysis/Features.h"
#include "platform/raster/AnyGrid.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools::debrisflow
{

/// The burn-severity classes of the cells of a burn grid: 2 low, 3 moderate, 4 high; every other
/// value (and NoData) is no burned cell.
enum class BurnClass { Low, Moderate, High };

/// What the cells inside one basin hold: the number of its burned cells of each class, and the
/// mean of each value grid over its cells with data (none when it has no such cell).
struct BasinCells {
    std::int64_t objectId = 0;
    std::array<std::int64_t, 3> burnedCells{}; ///< by BurnClass
    std::vector<std::optional<double>> means;  ///< one per value grid, in their order
};

/// The cells of each basin, on the lattice of the burn grid: a basin takes the cells whose centre
/// lies inside it (the rule of PolygonsToRaster), each basin on its own, so nested or overlapping
/// basins each count their cells in full. The value grids lie on the burn grid's cells. keepGoing
/// is asked before each basin; when it says no, the basins done so far are returned.
std::vector<BasinCells>
BasinCellStatistics(std::span<const platform::analysis::VectorPolygon> basins,
                    const platform::raster::AnyGrid& burn,
                    std::span<const platform::raster::AnyGrid* const> valueGrids,
                    const std::function<bool()>& keepGoing = {});

} // namespace tools::debrisflow
