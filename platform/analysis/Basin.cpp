/*
 * Labels each cell with the number of the outlet its flow ends in. Outlets are counted per row,
 * the counts become running totals, and each row then numbers its own outlets from its total, so
 * the parallel loops give the same row-major numbers for any thread count. ResolveDownstream
 * finally carries those numbers from the outlets to the cells that drain to them.
 */
#include "platform/analysis/Basin.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"

#include <optional>

namespace platform::analysis
{

raster::Grid<std::int32_t> Basin(const raster::Grid<std::uint8_t>& dir)
{
    const WorkThreadsScope workThreads(dir.CellCount());
    constexpr const char* kOp = "Basin";
    detail::RequireCells(dir.Geometry(), kOp, "the flow direction raster");
    const std::int64_t rows = dir.Rows(), cols = dir.Cols();
    constexpr std::int32_t kNoData = DefaultNoData<std::int32_t>();
    // Every valid cell is settled by the walks; the rest are NoData.
    auto out = raster::Grid<std::int32_t>::Uninitialized(dir.Geometry(), kNoData);
#pragma omp parallel for schedule(static) if (dir.CellCount() >= detail::kParallelCells)
    for (std::int64_t i = 0; i < dir.CellCount(); ++i)
        out[i] = kNoData;
    const std::uint8_t* d = dir.Data();
    auto outlet = [&](std::int64_t r, std::int64_t c) {
        if (d[r * cols + c] == d8::kNoData)
            return false;
        return !detail::Downstream(dir, r, c) || d[r * cols + c] == d8::kNoData;
    };
    // Outlets numbered in row-major order: count per row, then number each row on its own.
    std::vector<std::int64_t> first(std::size_t(rows) + 1, 0);
#pragma omp parallel for schedule(static) if (dir.CellCount() >= detail::kParallelCells)
    for (std::int64_t r = 0; r < rows; ++r) {
        std::int64_t count = 0;
        for (std::int64_t c = 0; c < cols; ++c)
            count += outlet(r, c) ? 1 : 0;
        first[std::size_t(r) + 1] = count;
    }
    for (std::int64_t r = 0; r < rows; ++r)
        first[std::size_t(r) + 1] += first[std::size_t(r)];
    // Checked before the totals are narrowed to int32 below.
    if (first[std::size_t(rows)] > std::numeric_limits<std::int32_t>::max())
        detail::HydrologyError(errors::kNotSupported, kOp,
                               "there are more basins than int32 holds.");
    std::vector<std::int32_t> id(std::size_t(dir.CellCount()), 0);
#pragma omp parallel for schedule(static) if (dir.CellCount() >= detail::kParallelCells)
    for (std::int64_t r = 0; r < rows; ++r) {
        auto next = std::int32_t(first[std::size_t(r)]);
        for (std::int64_t c = 0; c < cols; ++c)
            if (outlet(r, c))
                id[std::size_t(r * cols + c)] = ++next;
    }
    detail::CancelPoints cancel(kOp);
    // No cell has a value fixed beforehand, an outlet supplies its id, and the last function
    // passes the value on unchanged.
    const bool ok = detail::ResolveDownstream(
        dir, out.Data(), [d](std::int64_t i) { return d[i] != d8::kNoData; },
        [](std::int64_t) { return std::optional<std::int32_t>(); },
        [&id](std::int64_t i) { return id[std::size_t(i)]; },
        [](std::int64_t, std::int32_t v) { return v; }, cancel);
    // Comes before the test of ok, so a stopped run reports the cancellation and not a cycle.
    cancel.Check();
    // Two cells pointing at each other, for example, never reach an outlet and so can get no
    // number.
    if (!ok)
        detail::HydrologyError(errors::kInvalidArgument, kOp,
                               "the flow direction raster contains a cycle.");
    return out;
}

} // namespace platform::analysis
