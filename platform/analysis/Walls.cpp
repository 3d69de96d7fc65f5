#include "platform/analysis/Walls.h"

#include "platform/analysis/OperatorInputs.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Error.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace platform::analysis
{

namespace
{

using raster::AnyGrid;
using raster::Grid;

// Whether cell i of an optional wall raster is taken.
class Taken
{
  public:
    explicit Taken(const GridRef* grid) : m_grid(grid) {}
    bool operator()(std::int64_t i) const
    {
        return m_grid && std::visit([i](auto g) { return !g->IsNoData(i); }, m_grid->Get());
    }

  private:
    const GridRef* m_grid;
};

template <class T, class Out>
Grid<Out> WalledCells(const Grid<T>& dem, const Taken& inner, const Taken& outer,
                      const Taken& expanded, bool hasOuter, const Taken& breach, double height,
                      double top)
{
    const std::int64_t n = dem.CellCount();
    const Out noData = raster::DefaultNoData<Out>();
    Grid<Out> out = Grid<Out>::Uninitialized(dem.Geometry(), noData);
    auto store = [&](double value) {
        if constexpr (std::is_integral_v<Out>) {
            const double truncated = std::trunc(value);
            return truncated > -2147483648.0 && truncated < 2147483648.0 ? Out(truncated) : noData;
        } else {
            return Out(value);
        }
    };
#pragma omp parallel for schedule(static) if (n > detail::kParallelCells)
    for (std::int64_t i = 0; i < n; ++i) {
        const bool hasData = !dem.IsNoData(i);
        const double d = hasData ? double(dem[i]) : 0.0;
        if (hasOuter && !expanded(i)) {
            out[i] = noData;
            continue;
        }
        if (breach(i)) {
            out[i] = hasData ? store(d) : noData;
            continue;
        }
        if (hasOuter && !outer(i)) {
            out[i] = store(hasData ? d + 2 * height : 2 * height + top);
            continue;
        }
        if (!hasData)
            out[i] = noData;
        else
            out[i] = store(inner(i) ? d + height : d);
    }
    return out;
}

} // namespace

AnyGrid BuildWalls(const GridRef& dem, const WallCells& walls, double height, double top,
                   const AnalysisEnvironment& env)
{
    if (!std::isfinite(height) || !std::isfinite(top))
        throw Error(errors::kInvalidArgument, "BuildWalls",
                    "The wall height and the largest elevation must be finite numbers.");
    std::vector<GridRef> grids{dem};
    for (const auto& wall : {walls.inner, walls.outer, walls.breach})
        if (wall)
            grids.push_back(*wall);
    detail::OperatorInputs inputs(env, grids);
    std::size_t next = 1;
    auto aligned = [&](const std::optional<GridRef>& wall) -> const GridRef* {
        return wall ? &inputs[next++] : nullptr;
    };
    const GridRef* inner = aligned(walls.inner);
    const GridRef* outer = aligned(walls.outer);
    const GridRef* breach = aligned(walls.breach);
    std::optional<AnyGrid> expanded;
    if (outer) {
        const std::int64_t zone[] = {1};
        // Every cell taken by the outer wall counts as zone 1, whatever its value.
        Grid<std::uint8_t> mask(inputs.Lattice(), 255, 255);
        const Taken taken(outer);
        for (std::int64_t i = 0; i < mask.CellCount(); ++i)
            if (taken(i))
                mask[i] = 1;
        expanded = Expand(mask, 3, zone, AnalysisEnvironment::FromGrid(inputs.Lattice()));
    }
    const GridRef expandedRef = expanded ? GridRef(*expanded) : inputs[0];
    AnyGrid out = std::visit(
        [&](auto d) -> AnyGrid {
            using T = typename std::decay_t<decltype(*d)>::value_type;
            const Taken in(inner), m(outer), e(expanded ? &expandedRef : nullptr), b(breach);
            if constexpr (std::is_integral_v<T>)
                return WalledCells<T, std::int32_t>(*d, in, m, e, outer, b, height, top);
            else if constexpr (std::is_same_v<T, double>)
                return WalledCells<T, double>(*d, in, m, e, outer, b, height, top);
            else
                return WalledCells<T, float>(*d, in, m, e, outer, b, height, top);
        },
        inputs[0].Get());
    inputs.ApplyMask(out);
    return out;
}

} // namespace platform::analysis
