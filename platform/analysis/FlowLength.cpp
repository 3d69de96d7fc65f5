/*
 * Computes for each cell how far water travels along the D8 flow, either down to the end of its
 * path or up along the longest path that reaches it. The public function checks the rasters and
 * turns them into two index functions, a weight and a validity test. Lengths then hands these to
 * one of the two walks in FlowGraph.h, tests for cancellation and cycles, and blanks the invalid
 * cells last.
 */
#include "platform/analysis/FlowLength.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/CellMetrics.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"

#include <algorithm>

namespace platform::analysis
{
namespace
{

// Both functions take the row-major cell index and are called from several threads at once, so
// they may only read.
template <class Weight, class Valid>
raster::Grid<double> Lengths(const raster::Grid<std::uint8_t>& dir, FlowLengthDirection direction,
                             Weight&& weight, Valid&& valid)
{
    constexpr double kNoData = DefaultNoData<double>();
    detail::CancelPoints cancel("Flow length");
    const std::int64_t cols = dir.Cols();
    const CellMetrics metrics(dir.Geometry());
    raster::Grid<double> out(dir.Geometry(), 0.0, kNoData);
    double* v = out.Data();
    const std::uint8_t* d = dir.Data();
    bool ok = true;
    if (direction == FlowLengthDirection::Downstream) {
        ok = detail::ResolveDownstream(
            dir, v, valid, [](std::int64_t) { return std::optional<double>(); },
            [](std::int64_t) { return 0.0; },
            [&](std::int64_t i, double below) {
                // Runs only for a cell whose downstream cell is in the grid and valid, so k is not
                // negative and j needs no bounds check. With step 10, weights 1 and 3 and below =
                // 30, the result is 30 + 10 * 0.5 * 4 = 50.
                const int k = d8::kIndexOfByte[d[i]];
                const std::int64_t j =
                    i + d8::kRow[std::size_t(k)] * cols + d8::kCol[std::size_t(k)];
                return below + metrics.Step(i / cols, k) * 0.5 * (weight(i) + weight(j));
            },
            cancel);
    } else {
        const std::int64_t finished = detail::ForEachInFlowOrder(
            dir, valid, [&](std::int64_t i, std::int64_t r, std::int64_t c) {
                // Stays 0 when no valid cell flows in. The v[j] read below are final, since the
                // walk finishes upstream cells first.
                double longest = 0.0;
                detail::ForEachUpstream(dir, r, c, [&](std::int64_t j, int) {
                    if (!valid(j))
                        return;
                    const int k = d8::kIndexOfByte[d[j]];
                    longest = std::max(longest, v[j] + metrics.Step(j / cols, k) * 0.5 *
                                                           (weight(i) + weight(j)));
                });
                v[i] = longest;
            },
            cancel);
        std::int64_t validCount = 0;
        for (std::int64_t i = 0; i < dir.CellCount(); ++i)
            validCount += valid(i) ? 1 : 0;
        // Cells on a cycle wait for each other and are never finished, so the count falls short.
        ok = finished == validCount;
    }
    // Must precede the cycle test: stopped walks also finish too few cells and would be reported
    // as a cycle.
    cancel.Check();
    if (!ok)
        detail::HydrologyError(errors::kInvalidArgument, "Flow length",
                               "the flow direction raster contains a cycle.");
    // The walks write valid cells only; the others still hold the initial 0.
    for (std::int64_t i = 0; i < out.CellCount(); ++i)
        if (!valid(i))
            v[i] = kNoData;
    return out;
}

} // namespace

raster::Grid<double> FlowLength(const raster::Grid<std::uint8_t>& dir,
                                FlowLengthDirection direction,
                                const std::optional<GridRef>& weights)
{
    constexpr const char* kOp = "Flow length";
    detail::RequireCells(dir.Geometry(), kOp, "the flow direction raster");
    const std::uint8_t* d = dir.Data();
    if (!weights)
        return Lengths(
            dir, direction, [](std::int64_t) { return 1.0; },
            [d](std::int64_t i) { return d[i] != d8::kNoData; });
    const std::string name = weights->Name("the weight raster");
    detail::RequireCells(weights->Geometry(), kOp, name);
    detail::RequireSameLattice(dir.Geometry(), "the flow direction raster", weights->Geometry(),
                               name, kOp);
    return std::visit(
        [&](auto w) {
            return Lengths(
                dir, direction, [w](std::int64_t i) { return double((*w)[i]); },
                [d, w](std::int64_t i) { return d[i] != d8::kNoData && !w->IsNoData(i); });
        },
        weights->Get());
}

} // namespace platform::analysis
