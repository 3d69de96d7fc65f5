/*
 * Turns an amount of work into a thread count by whole division and a clamp.
 */
#include "platform/raster/WorkThreads.h"

#include <algorithm>

namespace platform::raster
{

int ThreadsForCells(std::int64_t cells, int available)
{
    // The inner max keeps the upper bound at 1 when available is 0 or negative; std::clamp needs a
    // lower bound that is not above the upper one.
    return int(std::clamp<std::int64_t>(cells / kCellsPerThread, 1, std::max(1, available)));
}

} // namespace platform::raster
