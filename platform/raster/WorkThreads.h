#pragma once

#include <cstdint>

namespace platform::raster
{

/// The cells of work each thread should get at least: below it a thread's start, its wake-ups
/// and the waits for it at each barrier cost more than the cells it takes over. On grids of 1 M
/// cells all 15 cores of a machine made the terrain chain's steps about a tenth faster than a few
/// threads did, for about three times the CPU, which a desktop program takes from the other
/// programs of its machine; from 4 M cells on every core is used.
inline constexpr std::int64_t kCellsPerThread = std::int64_t(1) << 18;

/// The threads worth starting on `cells` cells of work when `available` could run: one for each
/// kCellsPerThread cells, at least 1, at most `available`.
int ThreadsForCells(std::int64_t cells, int available);

} // namespace platform::raster
