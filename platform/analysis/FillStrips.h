// Private to platform/analysis: the parallel form of Fill, open to the tests so that they can
// run it with many strips on small grids.
#pragma once

#include "platform/raster/Grid.h"

namespace platform::analysis::detail
{

/// Fill without a limit, computed in `strips` horizontal strips side by side (see Fill.cpp).
template <class T> void FillInStrips(raster::Grid<T>& dem, int strips);

} // namespace platform::analysis::detail
