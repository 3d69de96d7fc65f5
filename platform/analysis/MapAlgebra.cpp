/*
 * Computes rasters cell by cell from operands that are grids or constants. Most operators pass
 * their operands to Prepare, which brings the rasters to one lattice and wraps each operand in a
 * small reader; std::visit then picks the loop compiled for those reader types, and ForEachCell
 * runs it in parallel blocks. The mask is applied last, to the finished grid. Readers hold bare
 * pointers, so the Prepared they came from has to live until the loop ends. Most result grids
 * start uninitialized, so a loop body has to write its cell on each path, NoData included.
 */
#include "platform/analysis/MapAlgebra.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/OperatorInputs.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace platform::analysis
{

namespace
{

using raster::AnyGrid;
using raster::CellType;
using raster::Grid;
using raster::GridGeometry;

// Readers share one shape (value_type, IsNoData and an index operator), so the loops below are
// written once for grids and constants alike. This one does not own its grid.
template <class T> struct GridCells {
    using value_type = T;
    const Grid<T>* grid;
    bool IsNoData(std::int64_t i) const { return grid->IsNoData(i); }
    T operator[](std::int64_t i) const { return (*grid)[i]; }
};
// Gives the same value for each index and is never NoData. Its integer value_type keeps integer
// grid + 1 in the Int32 branch of Binary.
struct IntScalar {
    using value_type = std::int64_t;
    std::int64_t value;
    bool IsNoData(std::int64_t) const { return false; }
    std::int64_t operator[](std::int64_t) const { return value; }
};
// Its value_type is double, which makes a result floating point, but it is not a Float64 grid and
// so does not widen the result to Float64.
struct FloatScalar {
    using value_type = double;
    double value;
    bool IsNoData(std::int64_t) const { return false; }
    double operator[](std::int64_t) const { return value; }
};

using Cells =
    std::variant<GridCells<std::uint8_t>, GridCells<std::int16_t>, GridCells<std::int32_t>,
                 GridCells<float>, GridCells<double>, IntScalar, FloatScalar>;

template <class C> constexpr bool kIntegerCells = std::is_integral_v<typename C::value_type>;
// True for a grid only, not for a constant: a Float32 grid times 0.5 stays Float32.
template <class C> constexpr bool kFloat64Grid = std::is_same_v<C, GridCells<double>>;

// The operands on their common lattice; holds the resampled copies the cells point into.
struct Prepared {
    detail::OperatorInputs inputs;
    std::vector<Cells> cells;
};

// Returns one reader for each operand, in the order given, so cells[0] is the first operand
// whether it is a raster or a constant.
Prepared Prepare(std::initializer_list<const Operand*> operands, const AnalysisEnvironment& env)
{
    std::vector<GridRef> rasters;
    for (const Operand* op : operands)
        if (op->IsRaster())
            rasters.push_back(std::get<GridRef>(op->Get()));
    Prepared prepared{detail::OperatorInputs(env, rasters), {}};
    // Counts rasters only, because inputs holds no constants. For the operands 5, grid, 2.0 the
    // reader cells[1] takes its grid from inputs[0].
    std::size_t next = 0;
    for (const Operand* op : operands) {
        const Operand::Value& v = op->Get();
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
            prepared.cells.emplace_back(IntScalar{*i});
        } else if (const auto* d = std::get_if<double>(&v)) {
            prepared.cells.emplace_back(FloatScalar{*d});
        } else {
            // The visit yields a pointer to the typed grid, from which the template argument of
            // GridCells is deduced.
            std::visit([&](auto g) { prepared.cells.emplace_back(GridCells{g}); },
                       prepared.inputs[next++].Get());
        }
    }
    return prepared;
}

// Runs body(i) for every cell, on every core; each cell is written by one thread only, so the
// result does not depend on the thread count. Looks for a cancel between blocks of cells.
template <class Body> void ForEachCell(std::int64_t count, Body&& body)
{
    const WorkThreadsScope workThreads(count);
    constexpr std::int64_t kBlock = std::int64_t(1) << 16;
    detail::CancelPoints cancel("Map algebra");
    // Rounded up so that the rest gets a block of its own: 100000 cells make 2 blocks of at most
    // 65536, the second ending at 100000. A count of 0 makes no blocks.
    const std::int64_t blocks = (count + kBlock - 1) / kBlock;
#pragma omp parallel for schedule(static) if (count > detail::kParallelCells)
    for (std::int64_t b = 0; b < blocks; ++b) {
        // An OpenMP loop cannot be left with break, so after a cancel the remaining blocks are
        // passed over one by one.
        if (cancel.Stopped())
            continue;
        const std::int64_t end = std::min(count, (b + 1) * kBlock);
        for (std::int64_t i = b * kBlock; i < end; ++i)
            body(i);
    }
    // Done after the loop because an exception may not leave an OpenMP region. After a cancel some
    // cells of an uninitialized result were never written, so the result must not be used.
    cancel.Check();
}

// A result grid whose every cell the operator writes, in parallel: no pass fills it first, and
// its pages are first touched by the threads that write them.
template <class R> Grid<R> NewGrid(const GridGeometry& lattice)
{
    return Grid<R>::Uninitialized(lattice, raster::DefaultNoData<R>());
}

// The order matters: IsBoolean takes Eq and all that follow it as giving 1 or 0, so a new
// arithmetic operator belongs before Eq.
enum class Op { Plus, Minus, Times, Divide, Eq, Ne, Gt, Ge, Lt, Le, And, Or, Xor };

constexpr bool IsBoolean(Op op) { return op >= Op::Eq; }

// Narrows a double to the result type, or gives none when the cell has to become NoData.
template <class R> std::optional<R> FloatResult(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // Tested before the cast, since converting a double beyond the range of float is undefined.
    // 1e39 is finite as a double but is refused here.
    if constexpr (std::is_same_v<R, float>) {
        if (v < double(std::numeric_limits<float>::lowest()) ||
            v > double(std::numeric_limits<float>::max()))
            return std::nullopt;
    }
    const R r = R(v);
    // A result equal to the NoData value could not be told from NoData. The test follows the cast
    // because rounding to float may be what makes them equal.
    if (r == raster::DefaultNoData<R>())
        return std::nullopt;
    return r;
}

// The lowest Int32 is refused as well, which leaves -2147483647 to 2147483647.
std::optional<std::int32_t> IntResult(std::int64_t v)
{
    if (v <= std::int64_t(std::numeric_limits<std::int32_t>::min()) ||
        v > std::int64_t(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return std::int32_t(v);
}

// Both sides are compared as double, which holds each Int32 and Float32 value exactly. A Float32
// cell of 0.1 is therefore not equal to the constant 0.1, as the cell carries the rounding of
// float.
template <Op op> bool Compare(double x, double y)
{
    if constexpr (op == Op::Eq)
        return x == y;
    else if constexpr (op == Op::Ne)
        return x != y;
    else if constexpr (op == Op::Gt)
        return x > y;
    else if constexpr (op == Op::Ge)
        return x >= y;
    else if constexpr (op == Op::Lt)
        return x < y;
    else if constexpr (op == Op::Le)
        return x <= y;
    else if constexpr (op == Op::And)
        return x != 0 && y != 0;
    else if constexpr (op == Op::Or)
        return x != 0 || y != 0;
    else
        return (x != 0) != (y != 0);
}

// The operator and the reader types settle the result type at compile time: UInt8 for comparisons
// and logic, floating point for a quotient or a non-integer operand, Int32 for the rest. An Int16
// grid times 2 gives Int32, the same grid divided by 2 gives Float32.
template <Op op, class A, class B>
AnyGrid Binary(const GridGeometry& lattice, const A& a, const B& b)
{
    const std::int64_t n = lattice.CellCount();
    if constexpr (IsBoolean(op)) {
        auto out = NewGrid<std::uint8_t>(lattice);
        const std::uint8_t noData = *out.NoData();
        ForEachCell(n, [&](std::int64_t i) {
            out[i] = a.IsNoData(i) || b.IsNoData(i)
                         ? noData
                         : (Compare<op>(double(a[i]), double(b[i])) ? 1 : 0);
        });
        return out;
    } else if constexpr (op == Op::Divide || !kIntegerCells<A> || !kIntegerCells<B>) {
        using R = std::conditional_t<kFloat64Grid<A> || kFloat64Grid<B>, double, float>;
        auto out = NewGrid<R>(lattice);
        const R noData = *out.NoData();
        ForEachCell(n, [&](std::int64_t i) {
            // Written first, so that the early return and a refused result both leave NoData in a
            // cell that was uninitialized.
            out[i] = noData;
            if (a.IsNoData(i) || b.IsNoData(i))
                return;
            // The arithmetic is done in double even for a Float32 result, so there is one
            // rounding, at the end. 1e30 * 1e30 gives 1e60 here, and FloatResult turns it down for
            // float.
            const double x = double(a[i]), y = double(b[i]);
            double v;
            if constexpr (op == Op::Plus)
                v = x + y;
            else if constexpr (op == Op::Minus)
                v = x - y;
            else if constexpr (op == Op::Times)
                v = x * y;
            else
                v = y == 0 ? std::numeric_limits<double>::quiet_NaN() : x / y;
            // A zero divisor left NaN in v, which FloatResult refuses like an infinity, so the
            // cell keeps its NoData.
            if (const auto r = FloatResult<R>(v))
                out[i] = *r;
        });
        return out;
    } else {
        auto out = NewGrid<std::int32_t>(lattice);
        const std::int32_t noData = *out.NoData();
        ForEachCell(n, [&](std::int64_t i) {
            out[i] = noData;
            if (a.IsNoData(i) || b.IsNoData(i))
                return;
            // 64 bits hold any sum, difference or product of two Int32 cells: 2000000000 +
            // 2000000000 gives 4000000000 without wrapping, and IntResult then makes it NoData.
            const std::int64_t x = std::int64_t(a[i]), y = std::int64_t(b[i]);
            std::int64_t v;
            // A constant may be any 64-bit integer, so even this arithmetic can overflow. The
            // builtins report that, where the plain operators would be undefined.
            bool overflow;
            if constexpr (op == Op::Plus)
                overflow = __builtin_add_overflow(x, y, &v);
            else if constexpr (op == Op::Minus)
                overflow = __builtin_sub_overflow(x, y, &v);
            else
                overflow = __builtin_mul_overflow(x, y, &v);
            if (!overflow)
                if (const auto r = IntResult(v))
                    out[i] = *r;
        });
        return out;
    }
}

// Visits both readers at once, so the operator and the operand types are fixed before the cell
// loop starts and no cell has to look them up.
template <Op op>
AnyGrid RunBinary(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    Prepared p = Prepare({&a, &b}, env);
    AnyGrid out = std::visit(
        [&](const auto& x, const auto& y) { return Binary<op>(p.inputs.Lattice(), x, y); },
        p.cells[0], p.cells[1]);
    // After the loop, which writes all cells and would undo a mask applied earlier.
    p.inputs.ApplyMask(out);
    return out;
}

// The cell type that holds the values of `cells`.
CellType TypeHolding(const Cells& cells)
{
    if (const auto* i = std::get_if<IntScalar>(&cells)) {
        // 255 is NoData in UInt8, so 254 still fits while 255 and -1 go on to Int32.
        if (i->value >= 0 && i->value < 255)
            return CellType::UInt8;
        // The same range as in IntResult; an integer outside it, such as 3000000000, goes to
        // Float64.
        if (i->value > std::numeric_limits<std::int32_t>::min() &&
            i->value <= std::numeric_limits<std::int32_t>::max())
            return CellType::Int32;
        return CellType::Float64;
    }
    if (std::holds_alternative<FloatScalar>(cells))
        return CellType::Float32;
    // The index serves as the cell type, so the grid readers in Cells have to stay in the order of
    // the CellType enumerators.
    return CellType(cells.index());
}

// Calls body with a new grid of the type (see NewGrid).
template <class Body> AnyGrid WithGridOf(CellType type, const GridGeometry& lattice, Body&& body)
{
    // The body is compiled for each of the five cell types and has to return an AnyGrid from each;
    // Float64 is the default case.
    switch (type) {
    case CellType::UInt8:
        return body(NewGrid<std::uint8_t>(lattice));
    case CellType::Int16:
        return body(NewGrid<std::int16_t>(lattice));
    case CellType::Int32:
        return body(NewGrid<std::int32_t>(lattice));
    case CellType::Float32:
        return body(NewGrid<float>(lattice));
    default:
        return body(NewGrid<double>(lattice));
    }
}

// A branch that is NoData everywhere (SetNull's true branch, Con's missing false branch).
struct NoCells {
    using value_type = std::uint8_t;
    bool IsNoData(std::int64_t) const { return true; }
    // Needed only for the loops to compile: IsNoData is true for each index, so Choose does not
    // read this value.
    std::uint8_t operator[](std::int64_t) const { return 0; }
};

// Calls fn with the branch's cells, or with NoCells when there is none.
template <class Fn> void VisitBranch(const std::optional<Cells>& branch, Fn&& fn)
{
    if (branch)
        std::visit(fn, *branch);
    else
        fn(NoCells{});
}

// Writes every cell of `out`: the cell of whenTrue where the condition is true (not 0), that of
// whenFalse where it is false, NoData where the condition or the branch taken is NoData or
// missing. One pass over the operands.
template <class R>
void Choose(Grid<R>& out, const Cells& condition, const std::optional<Cells>& whenTrue,
            const std::optional<Cells>& whenFalse)
{
    const R noData = *out.NoData();
    // The three visits sit outside the cell loop, so operand types and missing branches are
    // settled once, not for each cell.
    std::visit(
        [&](const auto& c) {
            VisitBranch(whenTrue, [&](const auto& t) {
                VisitBranch(whenFalse, [&](const auto& f) {
                    ForEachCell(out.CellCount(), [&](std::int64_t i) {
                        R v = noData;
                        if (!c.IsNoData(i)) {
                            // Only the branch taken is looked at. The cast to R relies on the
                            // caller having picked a cell type for both branches, as Con does with
                            // TypeHolding.
                            if (c[i] != 0) {
                                if (!t.IsNoData(i))
                                    v = R(t[i]);
                            } else if (!f.IsNoData(i)) {
                                v = R(f[i]);
                            }
                        }
                        out[i] = v;
                    });
                });
            });
        },
        condition);
}

// An Int32 grid of one operand's cells, each by cell(cells, index, NoData), with the mask.
template <class Cell>
AnyGrid Int32Cells(const Operand& a, const AnalysisEnvironment& env, Cell&& cell)
{
    Prepared p = Prepare({&a}, env);
    auto out = NewGrid<std::int32_t>(p.inputs.Lattice());
    const std::int32_t noData = *out.NoData();
    // The callback gets NoData cells too and has to test for them itself, because what it returns
    // is stored as it is.
    std::visit(
        [&](const auto& c) {
            ForEachCell(out.CellCount(), [&](std::int64_t i) { out[i] = cell(c, i, noData); });
        },
        p.cells[0]);
    AnyGrid result(std::move(out));
    p.inputs.ApplyMask(result);
    return result;
}

} // namespace

AnyGrid Constant(double value, bool integer, const AnalysisEnvironment& env)
{
    const GridGeometry lattice = env.Lattice();
    // An integral value outside the range falls back to Float32 even when an integer was asked
    // for, as 3000000000 does. NaN does so too, since it is not equal to itself.
    const bool asInteger = integer && std::trunc(value) == value &&
                           value > double(std::numeric_limits<std::int32_t>::min()) &&
                           value <= double(std::numeric_limits<std::int32_t>::max());
    AnyGrid out =
        WithGridOf(asInteger ? CellType::Int32 : CellType::Float32, lattice, [&](auto grid) {
            using R = typename decltype(grid)::value_type;
            ForEachCell(grid.CellCount(), [&](std::int64_t i) { grid[i] = R(value); });
            return AnyGrid(std::move(grid));
        });
    // There is no raster operand, so the inputs are built from an empty list just to apply the
    // mask.
    detail::OperatorInputs(env, {}).ApplyMask(out);
    return out;
}

AnyGrid Plus(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Plus>(a, b, env);
}
AnyGrid Minus(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Minus>(a, b, env);
}
AnyGrid Times(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Times>(a, b, env);
}
// Integer operands take the floating-point branch as well: 7 / 2 gives 3.5, not 3.
AnyGrid Divide(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Divide>(a, b, env);
}
AnyGrid EqualTo(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Eq>(a, b, env);
}
AnyGrid NotEqual(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Ne>(a, b, env);
}
AnyGrid GreaterThan(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Gt>(a, b, env);
}
AnyGrid GreaterThanEqual(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Ge>(a, b, env);
}
AnyGrid LessThan(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Lt>(a, b, env);
}
AnyGrid LessThanEqual(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Le>(a, b, env);
}
AnyGrid And(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::And>(a, b, env);
}
AnyGrid Or(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Or>(a, b, env);
}
AnyGrid Xor(const Operand& a, const Operand& b, const AnalysisEnvironment& env)
{
    return RunBinary<Op::Xor>(a, b, env);
}

AnyGrid Not(const Operand& a, const AnalysisEnvironment& env)
{
    // Comparing with 0 is the negation: 0 gives 1, 5 gives 0, and NoData stays NoData through the
    // rule for comparisons.
    return RunBinary<Op::Eq>(a, 0, env);
}

AnyGrid Con(const Operand& condition, const Operand& whenTrue, const Operand& whenFalse,
            const AnalysisEnvironment& env)
{
    Prepared p = Prepare({&condition, &whenTrue, &whenFalse}, env);
    // The maximum works because the cell types are numbered from narrow to wide. An Int16 grid
    // with the constant 300 gives Int32, a UInt8 grid with 0.5 gives Float32.
    const CellType type = std::max(TypeHolding(p.cells[1]), TypeHolding(p.cells[2]));
    AnyGrid out = WithGridOf(type, p.inputs.Lattice(), [&](auto grid) {
        Choose(grid, p.cells[0], p.cells[1], p.cells[2]);
        return AnyGrid(std::move(grid));
    });
    p.inputs.ApplyMask(out);
    return out;
}

AnyGrid Con(const Operand& condition, const Operand& whenTrue, const AnalysisEnvironment& env)
{
    Prepared p = Prepare({&condition, &whenTrue}, env);
    AnyGrid out = WithGridOf(TypeHolding(p.cells[1]), p.inputs.Lattice(), [&](auto grid) {
        // With no false branch, Choose reads NoCells there and the cell stays NoData.
        Choose(grid, p.cells[0], p.cells[1], std::nullopt);
        return AnyGrid(std::move(grid));
    });
    p.inputs.ApplyMask(out);
    return out;
}

AnyGrid SetNull(const Operand& condition, const Operand& value, const AnalysisEnvironment& env)
{
    Prepared p = Prepare({&condition, &value}, env);
    AnyGrid out = WithGridOf(TypeHolding(p.cells[1]), p.inputs.Lattice(), [&](auto grid) {
        // The value goes in the place of the false branch: where the condition is 0 the value is
        // kept, and where it is true the missing branch gives NoData.
        Choose(grid, p.cells[0], std::nullopt, p.cells[1]);
        return AnyGrid(std::move(grid));
    });
    p.inputs.ApplyMask(out);
    return out;
}

AnyGrid IsNull(const Operand& a, const AnalysisEnvironment& env)
{
    Prepared p = Prepare({&a}, env);
    Grid<std::uint8_t> out(p.inputs.Lattice(), 0, raster::DefaultNoData<std::uint8_t>());
    std::visit(
        [&](const auto& c) {
            // NoData is the answer here rather than something to pass on, so the loop writes 1 or
            // 0 for each cell. A constant operand gives 0 throughout.
            ForEachCell(out.CellCount(), [&](std::int64_t i) { out[i] = c.IsNoData(i) ? 1 : 0; });
        },
        p.cells[0]);
    AnyGrid result(std::move(out));
    p.inputs.ApplyMask(result);
    return result;
}

AnyGrid Int(const Operand& a, const AnalysisEnvironment& env)
{
    return Int32Cells(a, env, [](const auto& c, std::int64_t i, std::int32_t noData) {
        if (c.IsNoData(i))
            return noData;
        const double t = std::trunc(double(c[i]));
        // Checked before the cast, as converting a double outside the Int32 range is undefined.
        // NaN fails both comparisons and becomes NoData; -2.7 was truncated to -2 above.
        return t > double(std::numeric_limits<std::int32_t>::min()) &&
                       t <= double(std::numeric_limits<std::int32_t>::max())
                   ? std::int32_t(t)
                   : noData;
    });
}

AnyGrid AtLeast(const Operand& a, double threshold, std::int32_t value,
                const AnalysisEnvironment& env)
{
    return Int32Cells(a, env, [&](const auto& c, std::int64_t i, std::int32_t noData) {
        // NaN is not at least any threshold, so it gives NoData like a value that is too small.
        return !c.IsNoData(i) && double(c[i]) >= threshold ? value : noData;
    });
}

AnyGrid Float(const Operand& a, const AnalysisEnvironment& env)
{
    Prepared p = Prepare({&a}, env);
    // Only a Float64 grid counts; a floating-point constant gives Float32.
    const bool wide = std::holds_alternative<GridCells<double>>(p.cells[0]);
    AnyGrid out = WithGridOf(wide ? CellType::Float64 : CellType::Float32, p.inputs.Lattice(),
                             [&](auto grid) {
                                 using R = typename decltype(grid)::value_type;
                                 std::visit(
                                     [&](const auto& c) {
                                         const R noData = *grid.NoData();
                                         ForEachCell(grid.CellCount(), [&](std::int64_t i) {
                                             // NoData is written as the marker of the result,
                                             // since the operand's own marker may be another
                                             // value.
                                             grid[i] = c.IsNoData(i) ? noData : R(c[i]);
                                         });
                                     },
                                     p.cells[0]);
                                 return AnyGrid(std::move(grid));
                             });
    p.inputs.ApplyMask(out);
    return out;
}

std::optional<std::pair<double, double>> DataRange(const GridRef& input)
{
    const WorkThreadsScope workThreads(input.Geometry().CellCount());
    constexpr std::int64_t kBlock = std::int64_t(1) << 16;
    detail::CancelPoints cancel("Data range");
    // Starting from +infinity and -infinity, the first data value replaces both. The pair stays
    // crossed (lo > hi) when no value was taken, which is the test for an empty range at the end.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    std::visit(
        [&](auto g) {
            const std::int64_t count = g->CellCount();
            const std::int64_t blocks = (count + kBlock - 1) / kBlock;
#pragma omp parallel for schedule(static) reduction(min                                            \
                                                    : lo)                                          \
    reduction(max                                                                                  \
              : hi) if (count > detail::kParallelCells)
            for (std::int64_t b = 0; b < blocks; ++b) {
                if (cancel.Stopped())
                    continue;
                const std::int64_t end = std::min(count, (b + 1) * kBlock);
                for (std::int64_t i = b * kBlock; i < end; ++i)
                    if (!g->IsNoData(i)) {
                        // Each thread narrows its own copies of lo and hi, and the reduction
                        // merges them. The running value comes first in min and max, so a NaN cell
                        // compares false and leaves it unchanged.
                        lo = std::min(lo, double((*g)[i]));
                        hi = std::max(hi, double((*g)[i]));
                    }
            }
        },
        input.Get());
    // Before the range is used, since after a cancel it covers only part of the blocks.
    cancel.Check();
    if (lo > hi)
        return std::nullopt;
    return std::pair{lo, hi};
}

AnyGrid Slice(const GridRef& input, int zones, int baseZone, const AnalysisEnvironment& env)
{
    if (zones < 1)
        throw Error(errors::kInvalidArgument, "Slice",
                    "The number of slices " + std::to_string(zones) + " is not positive.");
    detail::OperatorInputs inputs(env, {input});
    // Filled with NoData beforehand, so the loop below may return without writing a cell.
    Grid<std::int32_t> out = detail::NoDataGrid<std::int32_t>(inputs.Lattice());
    std::visit(
        [&](auto g) {
            // The range is that of the grid on the result's lattice, not of the input as passed
            // in, so the slices fit the values that are sliced.
            const auto range = DataRange(GridRef(*g));
            // With no data at all the range is 0 to 0, and the loop then writes nothing.
            const double lo = range ? range->first : 0.0, hi = range ? range->second : 0.0;
            const double width = (hi - lo) / zones;
            ForEachCell(out.CellCount(), [&](std::int64_t i) {
                if (g->IsNoData(i))
                    return;
                // For values from 0 to 100 in 4 slices the width is 25: 24 gives 0, 25 gives 1 and
                // 100 gives 4, which the minimum below brings back to 3. When all values are equal
                // the width is 0, and they go to the first slice instead of being divided by 0.
                const double k = width > 0 ? std::floor((double((*g)[i]) - lo) / width) : 0.0;
                out[i] = baseZone + std::int32_t(std::min(k, double(zones - 1)));
            });
        },
        inputs[0].Get());
    AnyGrid result(std::move(out));
    inputs.ApplyMask(result);
    return result;
}

} // namespace platform::analysis
