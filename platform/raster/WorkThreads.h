#pragma once

#include <cstdint>

namespace platform::raster
{

/// The cells of work each thread should get at least: below it a thread's start, its wake-ups
/// and the waits for it at each barrier cost more than the cells it takes over (see
/// ThreadsForCells).
inline constexpr std::int64_t kCellsPerThread = std::int64_t(1) << 18;

/// The threads worth starting on `cells` cells of work when `available` could run: one for each
/// kCellsPerThread cells, at least 1, at most `available`. On a grid of 1 M cells all 15 cores of
/// a machine made the terrain chain 11 % faster than 4 did, for 2.9 times the CPU, which a
/// desktop program takes from the other programs of the machine.
int ThreadsForCells(std::int64_t cells, int available);

} // namespace platform::raster
