// Private to platform/analysis: flow direction with the flats resolved in a given number of
// strips, open to the tests so that they can cross many strip borders on small grids.
#pragma once

#include "platform/raster/Grid.h"

#include <cstdint>

namespace platform::analysis::detail
{

/// FlowDirection with its flats resolved in `strips` strips of rows (see FlowDirection.cpp), with
/// 32-bit step counts from the start when `wideCounts` is set (else only where a flat needs them);
/// the result is the same either way and for any number of strips.
template <class T>
raster::Grid<std::uint8_t> FlowDirectionInStrips(const raster::Grid<T>& surface, int strips,
                                                 bool wideCounts = false);

} // namespace platform::analysis::detail
