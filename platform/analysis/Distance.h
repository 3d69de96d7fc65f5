#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/GridRef.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <optional>

/// Euclidean distance and allocation.
///
/// The sources are the data cells of the source grid (0 is a source like any value). Distances
/// are exact, between cell centres, in map units. A cell's nearest source is the one at the
/// smallest distance; among equally near sources the first in row-major order (smallest row,
/// then smallest column) wins, so results do not depend on the thread count.
/// Cells farther than maxDistance, and every cell when there is no source, are NoData. The cells
/// must be square (throws platform::Error otherwise; the environment's cell size resamples). The
/// sources are read on the environment's lattice and the environment's mask makes cells NoData
/// (a masked cell is no source either).
///
/// Method: the exact separable distance transform of Felzenszwalb & Huttenlocher (2012),
/// "Distance transforms of sampled functions", Theory of Computing 8, 415-428,
/// doi:10.4086/toc.2012.v008a019: nearest source per column, then the lower envelope of
/// parabolas per row, here in exact integer arithmetic and keeping the source of each parabola.
namespace platform::analysis
{

/// Distance to the nearest source; Float32, NoData the lowest float; 0 on source cells.
raster::Grid<float> EuclideanDistance(const GridRef& sources,
                                      std::optional<double> maxDistance = std::nullopt,
                                      const AnalysisEnvironment& env = DefaultEnvironment());

/// The value of the nearest source, in the sources' cell type.
raster::AnyGrid EuclideanAllocation(const GridRef& sources,
                                    std::optional<double> maxDistance = std::nullopt,
                                    const AnalysisEnvironment& env = DefaultEnvironment());

/// The nearest source of every cell as the row-major index of that source on the lattice, -1
/// (the grid's NoData) where there is none; same rules as the two above. The grid holds one
/// 32-bit number per cell and is all a caller needs to read both a distance and a value from
/// the nearest source. Throws platform::Error for a lattice of more than 2147483647 cells.
raster::Grid<std::int32_t>
NearestSourceIndex(const GridRef& sources, const AnalysisEnvironment& env = DefaultEnvironment());

} // namespace platform::analysis
