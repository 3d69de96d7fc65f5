#include "platform/analysis/FlowAccumulation.h"

#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"

#include <algorithm>
#include <limits>

namespace platform::analysis
{
namespace
{

using raster::Grid;
constexpr const char* kOp = "Flow accumulation";

void CycleError()
{
    detail::HydrologyError(errors::kInvalidArgument, kOp,
                           "the flow direction raster contains a cycle.");
}

// Sums, for every cell, acc + weight over the cells that flow into it. Acc is the type of the
// running sums; weight(j) gives a cell's own contribution.
template <class Acc, class Valid, class Weight>
Grid<Acc> Accumulate(const Grid<std::uint8_t>& dir, Valid&& valid, Weight&& weight, Acc noData)
{
    Grid<Acc> acc(dir.Geometry(), Acc{}, noData);
    Acc* a = acc.Data();
    const std::int64_t finished =
        detail::ForEachInFlowOrder(dir, valid, [&](std::int64_t i, std::int64_t r, std::int64_t c) {
            Acc sum{};
            detail::ForEachUpstream(dir, r, c, [&](std::int64_t j, int) {
                if (valid(j))
                    sum += a[j] + weight(j);
            });
            a[i] = sum;
        });
    std::int64_t validCount = 0;
#pragma omp parallel for reduction(+ : validCount)
    for (std::int64_t i = 0; i < acc.CellCount(); ++i) {
        if (valid(i))
            ++validCount;
        else
            a[i] = noData;
    }
    if (finished != validCount)
        CycleError();
    return acc;
}

// An int64 sum as int32 when all of it fits, as float64 otherwise.
AnyGrid NarrowestIntegerResult(Grid<std::int64_t>&& sums)
{
    constexpr std::int64_t kNoData = std::numeric_limits<std::int64_t>::lowest();
    bool fits = true;
    for (std::int64_t i = 0; i < sums.CellCount() && fits; ++i) {
        const std::int64_t v = sums[i];
        fits = v == kNoData || (v > std::numeric_limits<std::int32_t>::lowest() &&
                                v <= std::numeric_limits<std::int32_t>::max());
    }
    if (fits) {
        Grid<std::int32_t> out(sums.Geometry(), 0, DefaultNoData<std::int32_t>());
        for (std::int64_t i = 0; i < sums.CellCount(); ++i)
            out[i] = sums[i] == kNoData ? DefaultNoData<std::int32_t>() : std::int32_t(sums[i]);
        return out;
    }
    Grid<double> out(sums.Geometry(), 0.0, DefaultNoData<double>());
    for (std::int64_t i = 0; i < sums.CellCount(); ++i)
        out[i] = sums[i] == kNoData ? DefaultNoData<double>() : double(sums[i]);
    return out;
}

} // namespace

AnyGrid FlowAccumulation(const Grid<std::uint8_t>& dir, const std::optional<GridRef>& weights)
{
    detail::RequireCells(dir.Geometry(), kOp, "the flow direction raster");
    const std::uint8_t* d = dir.Data();
    if (!weights) {
        auto valid = [d](std::int64_t i) { return d[i] != d8::kNoData; };
        auto one = [](std::int64_t) { return 1; };
        if (dir.CellCount() - 1 <= std::numeric_limits<std::int32_t>::max())
            return Accumulate<std::int32_t>(dir, valid, one, DefaultNoData<std::int32_t>());
        return NarrowestIntegerResult(
            Accumulate<std::int64_t>(dir, valid, one, std::numeric_limits<std::int64_t>::lowest()));
    }
    const std::string name = weights->Name("the weight raster");
    detail::RequireCells(weights->Geometry(), kOp, name);
    detail::RequireSameLattice(dir.Geometry(), "the flow direction raster", weights->Geometry(),
                               name, kOp);
    return std::visit(
        [&](auto w) -> AnyGrid {
            using W = typename std::decay_t<decltype(*w)>::value_type;
            auto valid = [d, w](std::int64_t i) { return d[i] != d8::kNoData && !w->IsNoData(i); };
            auto own = [w](std::int64_t j) { return (*w)[j]; };
            if constexpr (std::is_integral_v<W>)
                return NarrowestIntegerResult(Accumulate<std::int64_t>(
                    dir, valid, own, std::numeric_limits<std::int64_t>::lowest()));
            else
                return Accumulate<double>(dir, valid, own, DefaultNoData<double>());
        },
        weights->Get());
}

AnyGrid FlowAccumulation(const GridRef& directions, const std::optional<GridRef>& weights)
{
    return FlowAccumulation(AsFlowDirection(directions), weights);
}

} // namespace platform::analysis
