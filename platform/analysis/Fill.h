#pragma once

#include "platform/analysis/AnyGrid.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <optional>

namespace platform::analysis
{

/// Raises every cell to its lowest spill elevation, so that each cell has a non-ascending
/// 8-connected path to a cell on the grid's edge or next to a NoData cell (those cells are the
/// outlets and keep their values). NoData stays NoData; NaN and infinite elevations are NoData
/// too, and get the grid's NoData value (the lowest value of the type when it has none). No
/// gradient is added, so filled depressions become flats (FlowDirection resolves them).
///
/// With zLimit, a depression is filled only when its depth (spill elevation minus its lowest
/// cell) is at most zLimit. Depressions nest: shallow ones inside a deep one are still filled to
/// their own spill elevation while the deep one stays.
///
/// Method: Priority-Flood with a plain queue for the cells of a depression (Barnes, Lehman &
/// Mulla 2014, "Priority-Flood: An optimal depression-filling and watershed-labeling algorithm for
/// digital elevation models", Computers & Geosciences 62, 117-127,
/// doi:10.1016/j.cageo.2013.04.024), and tracing of ascending slopes outside the priority queue
/// as in Zhou, Sun & Fu (2016), "An efficient variant of the Priority-Flood algorithm for filling
/// depressions in raster digital elevation models", Computers & Geosciences 90, 87-96,
/// doi:10.1016/j.cageo.2016.02.021. Grids of 65,536 cells or more are filled in tiles, on every
/// core: tiles are flooded side by side and joined through a graph of the spill levels between
/// their rims (Barnes 2016, "Parallel priority-flood depression filling for trillion cell digital
/// elevation models", Computers & Geosciences 96, 56-68, doi:10.1016/j.cageo.2016.07.001), in the
/// grid's own buffer with a few bytes of working memory per cell of a tile on each thread; the
/// result is the same as on one thread. With zLimit: the full fill first; then each lake it makes
/// (the raised cells, gathered in strips on all cores) settles its nested depressions on its own by
/// flooding its cells in ascending order with a union-find (the merge tree of the depressions),
/// so that only raised cells are sorted, lake by lake, the lakes side by side.
///
/// Throws platform::Error when the grid has no cells or zLimit is negative or not a number.
template <class T> void Fill(raster::Grid<T>& dem, std::optional<double> zLimit = std::nullopt);

/// Fill of a grid of any cell type; the result has the input's cell type.
AnyGrid Fill(const GridRef& surface, std::optional<double> zLimit = std::nullopt);

} // namespace platform::analysis
