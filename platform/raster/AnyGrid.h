#pragma once

#include "platform/raster/Grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace platform::raster
{

/// The cell types a raster dataset of ours can hold.
enum class CellType { UInt8, Int16, Int32, Float32, Float64 };

/// A grid of any supported cell type, for operators and I/O that take every type. The
/// alternatives are in the order of CellType.
using AnyGrid = std::variant<Grid<std::uint8_t>, Grid<std::int16_t>, Grid<std::int32_t>,
                             Grid<float>, Grid<double>>;

template <class T> constexpr CellType CellTypeOf()
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return CellType::UInt8;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return CellType::Int16;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return CellType::Int32;
    else if constexpr (std::is_same_v<T, float>)
        return CellType::Float32;
    else {
        static_assert(std::is_same_v<T, double>, "not a raster cell type");
        return CellType::Float64;
    }
}

inline CellType CellTypeOf(const AnyGrid& grid) { return CellType(grid.index()); }

inline bool IsIntegerType(CellType type)
{
    return type != CellType::Float32 && type != CellType::Float64;
}

/// "uint8", "int16", "int32", "float32" or "float64": the words error messages use.
inline std::string_view CellTypeName(CellType type)
{
    switch (type) {
    case CellType::UInt8:
        return "uint8";
    case CellType::Int16:
        return "int16";
    case CellType::Int32:
        return "int32";
    case CellType::Float32:
        return "float32";
    case CellType::Float64:
        return "float64";
    }
    return "unknown";
}

/// The NoData value of a new grid of type T: 255 for uint8 (so that 0..254 stay usable, D8 codes
/// among them), the type's lowest value otherwise. NaN is avoided because it never compares equal.
template <class T> constexpr T DefaultNoData()
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return 255;
    else
        return std::numeric_limits<T>::lowest();
}

inline const GridGeometry& GeometryOf(const AnyGrid& grid)
{
    return std::visit([](const auto& g) -> const GridGeometry& { return g.Geometry(); }, grid);
}

/// `count` cells of type S converted to T as ConvertGrid converts them: values cast (floating
/// point truncated toward zero and clamped to T's range), cells for which isNoData holds made T's
/// default NoData.
template <class T, class S, class IsNoData>
void ConvertCells(const S* source, std::int64_t count, IsNoData&& isNoData, T* target)
{
    for (std::int64_t i = 0; i < count; ++i) {
        const S v = source[i];
        if (isNoData(v)) {
            target[i] = DefaultNoData<T>();
        } else if constexpr (std::is_integral_v<T>) {
            const double d = std::trunc(double(v));
            constexpr double lo = double(std::numeric_limits<T>::lowest());
            constexpr double hi = double(std::numeric_limits<T>::max());
            target[i] = T(std::clamp(d, lo, hi));
        } else {
            target[i] = T(v);
        }
    }
}

/// The grid converted to cell type T: values are cast (floating point truncated toward zero and
/// clamped to T's range), NoData cells become T's default NoData.
template <class T> Grid<T> ConvertGrid(const AnyGrid& grid)
{
    return std::visit(
        [](const auto& source) {
            using S = typename std::decay_t<decltype(source)>::value_type;
            if constexpr (std::is_same_v<S, T>) {
                return source;
            } else {
                auto result = Grid<T>::Uninitialized(source.Geometry(), DefaultNoData<T>());
                ConvertCells(
                    source.Data(), source.CellCount(), [&](S v) { return source.IsNoDataValue(v); },
                    result.Data());
                return result;
            }
        },
        grid);
}

} // namespace platform::raster
