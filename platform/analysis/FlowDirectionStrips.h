// Private to platform/analysis: flow direction with the flats resolved in a given number of
// strips, open to the tests so that they can cross many strip borders on small grids.
#pragma once

#include "platform/raster/Grid.h"

#include <cstdint>

namespace platform::analysis::detail
{

/// How the 16-bit step counts of the flats are found: by sweeps over the rows (by walks where the
/// processor lacks AVX2), by breadth-first walks, or as FlowDirection chooses, by the grid's size.
enum class FlatCounting { kSweeps, kWalks, kBySize };

/// FlowDirection with its flats resolved in `strips` strips of rows (see FlowDirection.cpp), with
/// 32-bit step counts from the start when `wideCounts` is set (else only where a flat needs them,
/// and then by walks), and the 16-bit counts found as `counting` says; with `spendCopy`, the
/// 16-bit counts are kept in the cells of a copy of the surface, as FlowDirectionSpending keeps
/// them (from the surface itself when a flat needs wider ones). The result is the same in every
/// case and for any number of strips.
template <class T>
raster::Grid<std::uint8_t>
FlowDirectionInStrips(const raster::Grid<T>& surface, int strips, bool wideCounts = false,
                      FlatCounting counting = FlatCounting::kSweeps, bool spendCopy = false);

} // namespace platform::analysis::detail
