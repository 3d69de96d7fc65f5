/*
 * Raises walls into an elevation grid in one pass over its cells. BuildWalls reads the grid and
 * the given wall rasters on one lattice, so a single index addresses the same cell in each of
 * them. Taken turns each wall raster into a yes-or-no test per cell, and with an outer wall a
 * further test covers that wall grown by Expand. WalledCells then picks one rule per cell from
 * these tests, and the environment's mask is applied last.
 */
#include "platform/analysis/Walls.h"

#include "platform/analysis/OperatorInputs.h"
#include "platform/analysis/Parallelism.h"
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

// The cells of a wall raster on the lattice, one byte each, and whether cell i is taken; a wall
// not given takes no cell. A byte raster is read in place.
class Taken
{
  public:
    Taken() = default;
    // m_cells may point into this object's own m_owned, so a member-wise copy would point into the
    // other object's buffer.
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;
    explicit Taken(const GridRef& grid)
    {
        // In-place reading needs a NoData value to compare with, so a byte raster without one
        // takes the path below, where each of its cells is marked 1. The grid read in place must
        // outlive this object.
        if (const auto* bytes = std::get_if<const Grid<std::uint8_t>*>(&grid.Get());
            bytes && (*bytes)->NoData()) {
            m_cells = (*bytes)->Data();
            m_noData = *(*bytes)->NoData();
            return;
        }
        std::visit(
            [&](auto g) {
                m_owned = Grid<std::uint8_t>(g->Geometry(), 255, 255);
#pragma omp parallel for schedule(static) if (g->CellCount() > detail::kParallelCells)
                for (std::int64_t i = 0; i < g->CellCount(); ++i)
                    if (!g->IsNoData(i))
                        m_owned[i] = 1;
            },
            grid.Get());
        m_cells = m_owned.Data();
    }
    bool operator()(std::int64_t i) const { return m_cells && m_cells[i] != m_noData; }

  private:
    Grid<std::uint8_t> m_owned;
    const std::uint8_t* m_cells = nullptr;
    std::uint8_t m_noData = 255;
};

// The first rule that matches wins, so the order of the tests decides where walls overlap: beyond
// the grown wall, breach, ring, inner wall. With height 5 and top 100, a cell of 10 becomes 20 on
// the ring, 15 on an inner wall and stays 10 on a breach; a ring cell without data becomes 110.
template <class T, class Out>
Grid<Out> WalledCells(const Grid<T>& dem, const Taken& inner, const Taken& outer,
                      const Taken& expanded, bool hasOuter, const Taken& breach, double height,
                      double top)
{
    const WorkThreadsScope workThreads(dem.CellCount());
    const std::int64_t n = dem.CellCount();
    const Out noData = raster::DefaultNoData<Out>();
    Grid<Out> out = Grid<Out>::Uninitialized(dem.Geometry(), noData);
    auto store = [&](double value) {
        if constexpr (std::is_integral_v<Out>) {
            // The range is tested before the cast because converting an out-of-range double is
            // undefined. 12.7 gives 12 and -3.9 gives -3; the lower bound itself is excluded, as
            // it is the NoData value.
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
        // hasOuter tells a missing outer wall from one that takes no cell: the latter leaves the
        // whole result NoData.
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
    const WorkThreadsScope workThreads(dem.Geometry().CellCount());
    if (!std::isfinite(height) || !std::isfinite(top))
        throw Error(errors::kInvalidArgument, "BuildWalls",
                    "The wall height and the largest elevation must be finite numbers.");
    std::vector<GridRef> grids{dem};
    for (const auto& wall : {walls.inner, walls.outer, walls.breach})
        if (wall)
            grids.push_back(*wall);
    detail::OperatorInputs inputs(env, grids);
    // Slot 0 is the elevation grid. The calls of aligned must follow the order in which the walls
    // were pushed: with only outer and breach given, they are slots 1 and 2.
    std::size_t next = 1;
    auto aligned = [&](const std::optional<GridRef>& wall) -> const GridRef* {
        return wall ? &inputs[next++] : nullptr;
    };
    const GridRef* inner = aligned(walls.inner);
    const GridRef* outer = aligned(walls.outer);
    const GridRef* breach = aligned(walls.breach);
    const Taken innerCells = inner ? Taken(*inner) : Taken();
    const Taken outerCells = outer ? Taken(*outer) : Taken();
    const Taken breachCells = breach ? Taken(*breach) : Taken();
    // Declared before expandedCells, which may read this grid's bytes in place and so must be
    // destroyed first.
    std::optional<AnyGrid> expanded;
    std::optional<Taken> expandedCells;
    if (outer) {
        // Every cell the outer wall takes counts as zone 1, whatever its value.
        const std::int64_t zone[] = {1};
        Grid<std::uint8_t> mask(inputs.Lattice(), 255, 255);
#pragma omp parallel for schedule(static) if (mask.CellCount() > detail::kParallelCells)
        for (std::int64_t i = 0; i < mask.CellCount(); ++i)
            if (outerCells(i))
                mask[i] = 1;
        // The environment is made from the lattice, so the indices of the grown wall match those
        // of the other grids.
        expanded = Expand(mask, 3, zone, AnalysisEnvironment::FromGrid(inputs.Lattice()));
        expandedCells.emplace(GridRef(*expanded));
    }
    const Taken none;
    AnyGrid out = std::visit(
        [&](auto d) -> AnyGrid {
            using T = typename std::decay_t<decltype(*d)>::value_type;
            auto walled = [&](auto typed) {
                using Out = decltype(typed);
                return WalledCells<T, Out>(*d, innerCells, outerCells,
                                           expandedCells ? *expandedCells : none, outer,
                                           breachCells, height, top);
            };
            if constexpr (std::is_integral_v<T>)
                return walled(std::int32_t{});
            else if constexpr (std::is_same_v<T, double>)
                return walled(double{});
            else
                return walled(float{});
        },
        inputs[0].Get());
    // Comes after the walls, since the ring also writes values where the elevation grid has none.
    inputs.ApplyMask(out);
    return out;
}

} // namespace platform::analysis
