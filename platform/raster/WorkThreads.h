#pragma once

#include <cstdint>

namespace platform::raster
{

/// The cells of work each thread should get at least: below it a thread's start, its wake-ups
/// and the waits for it at each barrier cost more than the cells it takes over, and a desktop
/// program takes that CPU from the other programs of its machine. On 1 M cells fill, flow
/// direction and flow accumulation, each a host process, took 0.39 s and 0.30 s of CPU on the 3
/// threads this gives, against 0.47 s and 0.38 s on all 15 cores (medians of three, load 31 on
/// the 15 cores); from 4 M cells on every core is used.
inline constexpr std::int64_t kCellsPerThread = std::int64_t(1) << 18;

/// The threads worth starting on `cells` cells of work when `available` could run: one for each
/// kCellsPerThread cells, at least 1, at most `available`.
int ThreadsForCells(std::int64_t cells, int available);

} // namespace platform::raster
