/*
 * Computes stream orders in a single pass along the flow, in which a cell is reached after the
 * stream cells that drain into it. The output grid doubles as working storage: each visit reads
 * the finished orders upstream and writes its own. Comparing the number of visits with the number
 * of stream cells then reveals a cycle.
 */
#include "platform/analysis/StreamOrder.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/StreamNetwork.h"

namespace platform::analysis
{

raster::Grid<std::int32_t>
StreamOrder(const GridRef& streams, const raster::Grid<std::uint8_t>& dir, StreamOrderMethod method)
{
    constexpr const char* kOp = "Stream order";
    const auto cells = detail::FindStreamCells(streams, dir, kOp);
    constexpr std::int32_t kNoData = DefaultNoData<std::int32_t>();
    raster::Grid<std::int32_t> out(dir.Geometry(), kNoData, kNoData);
    std::int32_t* v = out.Data();
    auto valid = [&](std::int64_t i) { return cells(i); };
    detail::CancelPoints cancel(kOp);
    const std::int64_t finished =
        detail::ForEachInFlowOrder(dir, valid, [&](std::int64_t i, std::int64_t r, std::int64_t c) {
            std::int32_t highest = 0, atHighest = 0, sum = 0;
            detail::ForEachUpstream(dir, r, c, [&](std::int64_t j, int) {
                // Neighbours off the network still hold NoData, -2147483648, which would wreck the
                // sum.
                if (!valid(j))
                    return;
                sum += v[j];
                if (v[j] > highest) {
                    highest = v[j];
                    atHighest = 1;
                } else if (v[j] == highest) {
                    ++atHighest;
                }
            });
            // Orders start at 1, so 0 means that no stream cell flows in. For Strahler, upstream
            // orders 2, 2, 1 give 3, while 2, 1, 1 give 2.
            if (highest == 0)
                v[i] = 1;
            else if (method == StreamOrderMethod::Shreve)
                v[i] = sum;
            else
                v[i] = atHighest >= 2 ? highest + 1 : highest;
        },
        cancel);
    // Cancellation is checked before the count, since an interrupted pass could also fall short
    // and look like a cycle.
    cancel.Check();
    std::int64_t streamCount = 0;
    for (std::int64_t i = 0; i < dir.CellCount(); ++i)
        streamCount += cells(i) ? 1 : 0;
    if (finished != streamCount)
        detail::HydrologyError(errors::kInvalidArgument, kOp,
                               "the flow direction raster contains a cycle.");
    return out;
}

} // namespace platform::analysis
