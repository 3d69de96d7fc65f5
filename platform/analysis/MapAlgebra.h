#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/GridRef.h"
#include "platform/raster/AnyGrid.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

/// Cell-by-cell map algebra.
///
/// Rules every operator here follows:
/// - Operands are rasters (any cell type, by reference) or numbers. A C++ integer is an integer
///   constant, a floating-point number a floating-point constant.
/// - The result covers the lattice of the environment (see AnalysisEnvironment::Lattice); raster
///   operands on another lattice are read by nearest neighbour, and the environment's mask makes
///   cells NoData.
/// - NoData in any operand gives NoData, unless an operator says otherwise.
/// - Cell types: +, - and * of two integer operands give Int32, else floating point; the
///   quotient is always floating point. Floating-point results are Float64 when a raster operand
///   is Float64, else Float32. An integer result outside the Int32 range, and a floating-point
///   result that is not finite (division by zero among them), is NoData.
/// - Comparisons, logical operators and IsNull give UInt8 cells holding 1 or 0 (NoData 255).
///   In a condition any non-zero value is true.
namespace platform::analysis
{

/// A map-algebra operand: a raster by reference, or a constant.
class Operand
{
  public:
    template <class T> Operand(const raster::Grid<T>& grid) : m_value(GridRef(grid)) {}
    Operand(const raster::AnyGrid& grid) : m_value(GridRef(grid)) {}
    Operand(GridRef grid) : m_value(std::move(grid)) {}
    template <std::integral I> Operand(I value) : m_value(std::int64_t(value)) {}
    template <std::floating_point F> Operand(F value) : m_value(double(value)) {}

    using Value = std::variant<GridRef, std::int64_t, double>;
    const Value& Get() const { return m_value; }
    bool IsRaster() const { return m_value.index() == 0; }

  private:
    Value m_value;
};

/// A raster of one value over the environment's lattice: Int32 when `integer` is set and the
/// value is integral, Float32 otherwise (a fractional value is kept, never truncated).
raster::AnyGrid Constant(double value, bool integer,
                         const AnalysisEnvironment& env = DefaultEnvironment());

raster::AnyGrid Plus(const Operand& a, const Operand& b,
                     const AnalysisEnvironment& env = DefaultEnvironment());
raster::AnyGrid Minus(const Operand& a, const Operand& b,
                      const AnalysisEnvironment& env = DefaultEnvironment());
raster::AnyGrid Times(const Operand& a, const Operand& b,
                      const AnalysisEnvironment& env = DefaultEnvironment());
/// a / b in floating point; NoData where b is 0.
raster::AnyGrid Divide(const Operand& a, const Operand& b,
                       const AnalysisEnvironment& env = DefaultEnvironment());

raster::AnyGrid EqualTo(const Operand& a, const Operand& b,
                        const AnalysisEnvironment& env = DefaultEnvironment());
raster::AnyGrid NotEqual(const Operand& a, const Operand& b,
                         const AnalysisEnvironment& env = DefaultEnvironment());
raster::AnyGrid GreaterThan(const Operand& a, const Operand& b,
                            const AnalysisEnvironment& env = DefaultEnvironment());
raster::AnyGrid GreaterThanEqual(const Operand& a, const Operand& b,
                                 const AnalysisEnvironment& env = DefaultEnvironment());
raster::AnyGrid LessThan(const Operand& a, const Operand& b,
                         const AnalysisEnvironment& env = DefaultEnvironment());
raster::AnyGrid LessThanEqual(const Operand& a, const Operand& b,
                              const AnalysisEnvironment& env = DefaultEnvironment());

/// Logical operators: non-zero is true; 1 or 0.
raster::AnyGrid And(const Operand& a, const Operand& b,
                    const AnalysisEnvironment& env = DefaultEnvironment());
raster::AnyGrid Or(const Operand& a, const Operand& b,
                   const AnalysisEnvironment& env = DefaultEnvironment());
raster::AnyGrid Xor(const Operand& a, const Operand& b,
                    const AnalysisEnvironment& env = DefaultEnvironment());
raster::AnyGrid Not(const Operand& a, const AnalysisEnvironment& env = DefaultEnvironment());

/// `whenTrue` where the condition is non-zero, `whenFalse` where it is 0, NoData where it is
/// NoData. Only the branch taken is read, so NoData in the other branch does not matter. The cell
/// type is the smallest that holds both branches (UInt8, Int16, Int32, Float32, Float64).
raster::AnyGrid Con(const Operand& condition, const Operand& whenTrue, const Operand& whenFalse,
                    const AnalysisEnvironment& env = DefaultEnvironment());
/// As above with NoData where the condition is 0.
raster::AnyGrid Con(const Operand& condition, const Operand& whenTrue,
                    const AnalysisEnvironment& env = DefaultEnvironment());
/// NoData where the condition is non-zero or NoData, `value` elsewhere (cell type of `value`).
raster::AnyGrid SetNull(const Operand& condition, const Operand& value,
                        const AnalysisEnvironment& env = DefaultEnvironment());
/// 1 where `a` is NoData, 0 elsewhere; never NoData (except where the environment masks).
raster::AnyGrid IsNull(const Operand& a, const AnalysisEnvironment& env = DefaultEnvironment());

/// Int32 cells holding `value` where `a` is at least `threshold`, NoData where it is less or
/// NoData: the cells of Int(SetNull(LessThan(a, threshold), value)) in one pass, without the two
/// grids between (stream cells from a flow accumulation, for one).
raster::AnyGrid AtLeast(const Operand& a, double threshold, std::int32_t value,
                        const AnalysisEnvironment& env = DefaultEnvironment());

/// Int32 cells, truncated towards zero; values outside the Int32 range become NoData.
raster::AnyGrid Int(const Operand& a, const AnalysisEnvironment& env = DefaultEnvironment());
/// Floating-point cells: Float64 stays Float64, every other type becomes Float32.
raster::AnyGrid Float(const Operand& a, const AnalysisEnvironment& env = DefaultEnvironment());

/// The smallest and largest data values of the grid (NoData left out), found on all cores;
/// none when every cell is NoData.
std::optional<std::pair<double, double>> DataRange(const GridRef& input);

/// Equal-interval slices: the range from the smallest to the largest data value split into
/// `zones` equal intervals, numbered from `baseZone` upwards; a value on a boundary goes to the
/// upper interval, the largest value to the last one. Int32; NoData stays NoData. Throws
/// platform::Error when `zones` is not positive.
raster::AnyGrid Slice(const GridRef& input, int zones, int baseZone = 1,
                      const AnalysisEnvironment& env = DefaultEnvironment());

} // namespace platform::analysis
