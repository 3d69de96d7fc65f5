#include "platform/analysis/Watershed.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"

#include <optional>

namespace platform::analysis
{

raster::Grid<std::int32_t> Watershed(const raster::Grid<std::uint8_t>& dir, const GridRef& seeds)
{
    constexpr const char* kOp = "Watershed";
    const std::string name = seeds.Name("the seed raster");
    detail::RequireCells(dir.Geometry(), kOp, "the flow direction raster");
    detail::RequireCells(seeds.Geometry(), kOp, name);
    detail::RequireSameLattice(dir.Geometry(), "the flow direction raster", seeds.Geometry(), name,
                               kOp);
    if (!seeds.IsInteger())
        detail::HydrologyError(errors::kNotSupported, kOp,
                               name + " has floating-point cells; seeds must be integers.");
    constexpr std::int32_t kNoData = DefaultNoData<std::int32_t>();
    // Every valid cell is settled by the walks; the rest are NoData.
    auto out = raster::Grid<std::int32_t>::Uninitialized(dir.Geometry(), kNoData);
#pragma omp parallel for schedule(static) if (dir.CellCount() >= detail::kParallelCells)
    for (std::int64_t i = 0; i < dir.CellCount(); ++i)
        out[i] = kNoData;
    const std::uint8_t* d = dir.Data();
    detail::CancelPoints cancel(kOp);
    const bool ok = std::visit(
        [&](auto g) {
            return detail::ResolveDownstream(
                dir, out.Data(), [d](std::int64_t i) { return d[i] != d8::kNoData; },
                [g](std::int64_t i) -> std::optional<std::int32_t> {
                    if (g->IsNoData(i))
                        return std::nullopt;
                    return std::int32_t((*g)[i]);
                },
                [](std::int64_t) { return kNoData; },
                [](std::int64_t, std::int32_t v) { return v; }, cancel);
        },
        seeds.Get());
    cancel.Check();
    if (!ok)
        detail::HydrologyError(errors::kInvalidArgument, kOp,
                               "the flow direction raster contains a cycle.");
    return out;
}

} // namespace platform::analysis
