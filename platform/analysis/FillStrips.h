// Private to platform/analysis: the parallel forms of Fill, open to the tests so that they can
// run it with many strips on small grids.
#pragma once

#include "platform/raster/Grid.h"

namespace platform::analysis::detail
{

/// Fill without a limit, computed in `strips` horizontal strips side by side (see Fill.cpp).
template <class T> void FillInStrips(raster::Grid<T>& dem, int strips);

/// Fill with a limit, its lakes gathered in `strips` horizontal strips (see Fill.cpp).
template <class T> void LimitedFillInStrips(raster::Grid<T>& dem, double zLimit, int strips);

} // namespace platform::analysis::detail
