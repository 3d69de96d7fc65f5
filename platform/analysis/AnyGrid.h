#pragma once

#include "platform/com/Error.h"
#include "platform/raster/Grid.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::analysis
{

/// The cell types the analysis operators produce and accept.
enum class CellType { UInt8, Int32, Float32, Float64 };

template <class T> constexpr CellType CellTypeOf()
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return CellType::UInt8;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return CellType::Int32;
    else if constexpr (std::is_same_v<T, float>)
        return CellType::Float32;
    else {
        static_assert(std::is_same_v<T, double>, "cell type not supported by the operators");
        return CellType::Float64;
    }
}

inline bool IsIntegerType(CellType type)
{
    return type == CellType::UInt8 || type == CellType::Int32;
}

/// The NoData value an operator gives its result of cell type T: 255 for bytes, the lowest value
/// otherwise (-2147483648, -3.4028235e38, -1.797e308). NaN is avoided because it never compares
/// equal, so two grids with a NaN NoData value could never be equal.
template <class T> constexpr T DefaultNoData()
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return 255;
    else
        return std::numeric_limits<T>::lowest();
}

/// A grid of any of the operator cell types, owned. Map-algebra results are of this type because
/// their cell type follows from their operands.
class AnyGrid
{
  public:
    using Variant = std::variant<raster::Grid<std::uint8_t>, raster::Grid<std::int32_t>,
                                 raster::Grid<float>, raster::Grid<double>>;

    AnyGrid() = default;
    template <class T> AnyGrid(raster::Grid<T> grid) : m_cells(std::move(grid)) {}

    CellType Type() const { return CellType(m_cells.index()); }
    bool IsInteger() const { return IsIntegerType(Type()); }
    const raster::GridGeometry& Geometry() const
    {
        return std::visit([](const auto& g) -> const raster::GridGeometry& { return g.Geometry(); },
                          m_cells);
    }
    std::int64_t Cols() const { return Geometry().cols; }
    std::int64_t Rows() const { return Geometry().rows; }
    std::int64_t CellCount() const { return Geometry().CellCount(); }

    bool IsNoData(std::int64_t index) const
    {
        return std::visit([index](const auto& g) { return g.IsNoData(index); }, m_cells);
    }
    /// The cell's value, or nothing where it is NoData.
    std::optional<double> At(std::int64_t row, std::int64_t col) const
    {
        return std::visit(
            [&](const auto& g) -> std::optional<double> {
                if (g.IsNoData(row, col))
                    return std::nullopt;
                return double(g(row, col));
            },
            m_cells);
    }

    template <class T> bool Holds() const
    {
        return std::holds_alternative<raster::Grid<T>>(m_cells);
    }
    /// The grid itself; throws platform::Error when it holds another cell type.
    template <class T> const raster::Grid<T>& Get() const
    {
        if (!Holds<T>())
            throw Error(errors::kInvalidArgument, "AnyGrid",
                        "The raster does not have the requested cell type.");
        return std::get<raster::Grid<T>>(m_cells);
    }
    template <class T> raster::Grid<T>& Get()
    {
        return const_cast<raster::Grid<T>&>(std::as_const(*this).Get<T>());
    }

    const Variant& Cells() const { return m_cells; }
    Variant& Cells() { return m_cells; }

    bool operator==(const AnyGrid& other) const { return m_cells == other.m_cells; }

  private:
    Variant m_cells;
};

/// A grid of any operator cell type, by reference (no copy), with the name that error messages
/// use for it. Every operator takes its raster inputs this way.
class GridRef
{
  public:
    using Pointer =
        std::variant<const raster::Grid<std::uint8_t>*, const raster::Grid<std::int32_t>*,
                     const raster::Grid<float>*, const raster::Grid<double>*>;

    template <class T>
    GridRef(const raster::Grid<T>& grid, std::string name = {})
        : m_grid(&grid), m_name(std::move(name))
    {
    }
    GridRef(const AnyGrid& grid, std::string name = {})
        : m_grid(std::visit([](const auto& g) { return Pointer(&g); }, grid.Cells())),
          m_name(std::move(name))
    {
    }

    const Pointer& Get() const { return m_grid; }
    CellType Type() const { return CellType(m_grid.index()); }
    bool IsInteger() const { return IsIntegerType(Type()); }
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
    AnyGrid Copy() const
    {
        return std::visit([](auto g) { return AnyGrid(*g); }, m_grid);
    }

  private:
    Pointer m_grid;
    std::string m_name;
};

/// A copy of `grid` converted to cell type T: values are cast (towards zero for integer types),
/// values T cannot hold become NoData, and NoData becomes T's default NoData value.
template <class T, class S> raster::Grid<T> ConvertCells(const raster::Grid<S>& grid)
{
    if constexpr (std::is_same_v<T, S>) {
        return grid;
    } else {
        constexpr T noData = DefaultNoData<T>();
        raster::Grid<T> out(grid.Geometry(), noData, noData);
        const std::int64_t n = grid.CellCount();
        for (std::int64_t i = 0; i < n; ++i) {
            if (grid.IsNoData(i))
                continue;
            const double v = double(grid[i]);
            if constexpr (std::is_integral_v<T>) {
                const double t = std::trunc(v);
                if (t < double(std::numeric_limits<T>::min()) ||
                    t > double(std::numeric_limits<T>::max()) || T(t) == noData)
                    continue;
                out[i] = T(t);
            } else {
                if (std::is_same_v<T, float> && (v < double(std::numeric_limits<float>::lowest()) ||
                                                 v > double(std::numeric_limits<float>::max())))
                    continue;
                out[i] = T(v);
            }
        }
        return out;
    }
}

/// The referenced grid converted to cell type T (see ConvertCells).
template <class T> raster::Grid<T> ConvertCells(const GridRef& grid)
{
    return std::visit([](auto g) { return ConvertCells<T>(*g); }, grid.Get());
}

} // namespace platform::analysis
