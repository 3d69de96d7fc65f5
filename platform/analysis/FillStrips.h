// Private to platform/analysis: the parallel forms of Fill, open to the tests so that they can
// run them with many tiles or strips on small grids.
#pragma once

#include "platform/raster/Grid.h"

#include <cstdint>

namespace platform::analysis::detail
{

class CancelPoints;

/// Fill without a limit, in the grid's own buffer, computed in tiles of tileRows x tileCols cells
/// (fewer at the grid's edges) side by side (see FillTiles.cpp). A tile's rim has fewer than
/// 65,535 cells.
template <class T>
void FillInTiles(raster::Grid<T>& dem, std::int64_t tileRows, std::int64_t tileCols,
                 CancelPoints& cancel);
template <class T>
void FillInTiles(raster::Grid<T>& dem, std::int64_t tileRows, std::int64_t tileCols);

/// Fill with a limit, its lakes gathered in `strips` horizontal strips (see Fill.cpp).
template <class T> void LimitedFillInStrips(raster::Grid<T>& dem, double zLimit, int strips);

} // namespace platform::analysis::detail
