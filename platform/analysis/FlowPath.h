#pragma once

#include "platform/analysis/FlowLine.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <vector>

namespace platform::raster
{
class RasterDataset;
}

namespace platform::analysis
{

/// The path down the flow from each start point, one polyline per start and in the starts'
/// order: from the centre of the cell holding the start, a vertex at the centre of every cell
/// the flow passes, until the next cell is off the grid, NoData or missing (code 0), or the path
/// would visit a cell again. A start on a cell that flows nowhere gives a two-vertex line of
/// length 0; a start off the grid or on NoData gives an empty line. Straight runs are not
/// collapsed: callers sample values at the vertices.
std::vector<Polyline> FlowPath(const raster::Grid<std::uint8_t>& directions,
                               const std::vector<Vertex>& starts);

/// The path from one start as FlowPath gives it, over a flow-direction raster read block by block
/// (tile x tile cells) as the path reaches the blocks: a path over a large grid reads only the
/// blocks it passes. Other cell types are converted as ConvertGrid converts them.
Polyline FlowPathOfRaster(const raster::RasterDataset& directions, const Vertex& start,
                          std::int64_t tile = 256);

/// The same paths as a raster: cells on a path hold the 1-based number of the first start whose
/// path reaches them; NoData (-2147483648) elsewhere.
raster::Grid<std::int32_t> FlowPathCells(const raster::Grid<std::uint8_t>& directions,
                                         const std::vector<Vertex>& starts);

} // namespace platform::analysis
