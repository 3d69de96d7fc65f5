#pragma once

#include "platform/raster/AnyGrid.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace platform::analysis
{

/// A grid of any raster cell type, by reference (no copy), with the name that error messages use
/// for it. Every analysis operator takes its raster inputs this way, so a typed grid, a grid read
/// from a dataset and an operator's result all pass without a copy.
class GridRef
{
  public:
    using Pointer =
        std::variant<const raster::Grid<std::uint8_t>*, const raster::Grid<std::int16_t>*,
                     const raster::Grid<std::int32_t>*, const raster::Grid<float>*,
                     const raster::Grid<double>*>;

    template <class T>
    GridRef(const raster::Grid<T>& grid, std::string name = {})
        : m_grid(&grid), m_name(std::move(name))
    {
    }
    GridRef(const raster::AnyGrid& grid, std::string name = {})
        : m_grid(std::visit([](const auto& g) { return Pointer(&g); }, grid)),
          m_name(std::move(name))
    {
    }

    const Pointer& Get() const { return m_grid; }
    raster::CellType Type() const { return raster::CellType(m_grid.index()); }
    bool IsInteger() const { return raster::IsIntegerType(Type()); }
    const raster::GridGeometry& Geometry() const
    {
        return std::visit([](auto g) -> const raster::GridGeometry& { return g->Geometry(); },
                          m_grid);
    }
    /// The name for messages: the one given, else `fallback`.
    std::string Name(const std::string& fallback = "the input raster") const
    {
        return m_name.empty() ? fallback : m_name;
    }
    bool HasName() const { return !m_name.empty(); }

    /// An owned copy of the referenced grid.
    raster::AnyGrid Copy() const
    {
        return std::visit([](auto g) { return raster::AnyGrid(*g); }, m_grid);
    }

  private:
    Pointer m_grid;
    std::string m_name;
};

/// The value of a cell, or nothing where it is NoData.
inline std::optional<double> CellValue(const raster::AnyGrid& grid, std::int64_t row,
                                       std::int64_t col)
{
    return std::visit(
        [&](const auto& g) -> std::optional<double> {
            if (g.IsNoData(row, col))
                return std::nullopt;
            return double(g(row, col));
        },
        grid);
}

} // namespace platform::analysis
