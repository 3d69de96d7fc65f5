// Private to platform/analysis: not included from outside this folder.
#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/GridRef.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::analysis::detail
{

/// An operator's raster inputs on the lattice of its environment, with the environment's mask
/// applied. Inputs already on the lattice and unmasked are used in place, not copied.
class OperatorInputs
{
  public:
    OperatorInputs(const AnalysisEnvironment& environment, std::vector<GridRef> inputs);

    const raster::GridGeometry& Lattice() const { return m_lattice; }
    const GridRef& operator[](std::size_t i) const { return m_refs[i]; }

    /// Sets the cells the mask excludes to NoData (giving the grid a NoData value if needed).
    template <class T> void ApplyMask(raster::Grid<T>& out) const
    {
        if (m_excluded.empty())
            return;
        if (!out.NoData())
            out.SetNoData(raster::DefaultNoData<T>());
        const T noData = *out.NoData();
        for (std::int64_t i = 0; i < out.CellCount(); ++i)
            if (m_excluded[std::size_t(i)])
                out[i] = noData;
    }
    void ApplyMask(raster::AnyGrid& out) const
    {
        std::visit([this](auto& g) { ApplyMask(g); }, out);
    }
    /// Whether the mask excludes the cell of that row-major index.
    bool Excludes(std::int64_t i) const
    {
        return !m_excluded.empty() && m_excluded[std::size_t(i)];
    }

  private:
    raster::GridGeometry m_lattice;
    std::vector<std::unique_ptr<raster::AnyGrid>> m_owned; // stable addresses for m_refs
    std::vector<GridRef> m_refs;
    std::vector<std::uint8_t> m_excluded; // 1 where the mask is NoData; empty without a mask
};

/// Below this many cells a loop runs on one thread: starting the team costs more than it saves.
inline constexpr std::int64_t kParallelCells = std::int64_t(1) << 15;

/// A grid of type T on `geometry` filled with its default NoData value.
template <class T> raster::Grid<T> NoDataGrid(const raster::GridGeometry& geometry)
{
    return raster::Grid<T>(geometry, raster::DefaultNoData<T>(), raster::DefaultNoData<T>());
}

} // namespace platform::analysis::detail
