#include "platform/analysis/FlowAccumulation.h"

#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <type_traits>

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
    // Every valid cell is written before a cell downstream reads it, and the others after.
    auto acc = Grid<Acc>::Uninitialized(dir.Geometry(), noData);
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
#pragma omp parallel for reduction(+ : validCount) if (acc.CellCount() >= detail::kParallelCells)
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

// Bits of WalkOneThread's state byte.
constexpr std::uint8_t kHasNext = 0x80, kDone = 0x40, kCount = 0x0F;

// The walk state of interior cells from..to-1 of the row at `d` (whose rows above and below are
// at d - cols and d + cols): how many neighbours flow into
// the cell, and whether the cell flows into a data cell. Gathered from the neighbours' codes
// rather than scattered from each cell to the one below: a scatter is a store to an address
// known only from the code, and the next cells' loads, which may hit it, wait for it. Written
// with vector types, thirty-two cells a step.
__attribute__((target_clones("avx2", "default"))) void
InteriorWalkStates(const std::uint8_t* d, std::int64_t cols, std::int64_t from, std::int64_t to,
                   std::uint8_t* state)
{
    typedef std::uint8_t Bytes __attribute__((vector_size(32)));
    typedef std::int8_t Mask __attribute__((vector_size(32)));
    std::array<std::int64_t, 8> offset{};
    for (std::size_t k = 0; k < 8; ++k)
        offset[k] = d8::kRow[k] * cols + d8::kCol[k];
    std::int64_t c = from;
    for (; c + 32 <= to; c += 32) {
        Bytes v;
        std::memcpy(&v, d + c, sizeof v);
        Mask upstream{}, isCode{}, intoNoData{};
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) {
            Bytes n;
            std::memcpy(&n, d + c + offset[k], sizeof n);
            upstream -= n == d8::kCode[std::size_t(d8::Opposite(int(k)))];
            const Mask towards = v == d8::kCode[k];
            isCode |= towards;
            intoNoData |= towards & (n == d8::kNoData);
        }
        const Mask data = v != d8::kNoData;
        const Bytes out = (Bytes(upstream) & Bytes(data)) |
                          (Bytes(isCode & ~intoNoData) & kHasNext) | (Bytes(~data) & kDone);
        std::memcpy(state + c, &out, sizeof out);
    }
    for (; c < to; ++c) {
        if (d[c] == d8::kNoData) {
            state[c] = kDone;
            continue;
        }
        std::uint8_t s = 0;
        for (std::size_t k = 0; k < 8; ++k)
            s += d[c + offset[k]] == d8::kCode[std::size_t(d8::Opposite(int(k)))] ? 1 : 0;
        const int k = d8::kIndexOfByte[d[c]];
        if (k >= 0 && d[c + offset[std::size_t(k)]] != d8::kNoData)
            s |= kHasNext;
        state[c] = s;
    }
}

// WalkOneThread's state of the cells of row r (see InteriorWalkStates); `state` is that of the
// whole grid.
void WalkStateRow(const Grid<std::uint8_t>& dir, std::int64_t r, std::uint8_t* state)
{
    const std::int64_t rows = dir.Rows(), cols = dir.Cols();
    const std::uint8_t* d = dir.Data();
    // The cells of the outer rows and columns, whose neighbours may lie off the grid.
    auto outer = [&](std::int64_t r, std::int64_t c) {
        const std::int64_t i = r * cols + c;
        if (d[i] == d8::kNoData) {
            state[i] = kDone;
            return;
        }
        std::uint8_t s = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const std::int64_t nr = r + d8::kRow[k], nc = c + d8::kCol[k];
            if (dir.Contains(nr, nc) &&
                d[nr * cols + nc] == d8::kCode[std::size_t(d8::Opposite(int(k)))])
                ++s;
        }
        if (std::int64_t nr = r, nc = c;
            detail::Downstream(dir, nr, nc) && d[nr * cols + nc] != d8::kNoData)
            s |= kHasNext;
        state[i] = s;
    };
    if (r == 0 || r == rows - 1 || cols < 3) {
        for (std::int64_t c = 0; c < cols; ++c)
            outer(r, c);
        return;
    }
    outer(r, 0);
    InteriorWalkStates(d + r * cols, cols, 1, cols - 1, state + r * cols);
    outer(r, cols - 1);
}

// Sets the sums of cells [from, to) to 0, or to NoData where the code is NoData; the number of
// valid cells among them.
template <class Acc>
std::int64_t ClearSums(const std::uint8_t* d, Acc* a, Acc noData, std::int64_t from,
                       std::int64_t to)
{
    std::int64_t count = 0;
    for (std::int64_t i = from; i < to; ++i) {
        a[i] = d[i] == d8::kNoData ? noData : Acc{};
        count += d[i] == d8::kNoData ? 0 : 1;
    }
    return count;
}

// The one-thread form of PushAccumulate. One byte per cell holds the number of valid upstream
// cells not yet finished (low bits), whether the cell passes its flow to a valid cell of the grid
// (kHasNext) and whether it is finished or never to be walked (kDone), so that the walk needs
// neither bounds checks nor validity tests: it follows the chain from each source while the
// in-degree of the next cell reaches zero (Jenson & Domingue 1988, by in-degree counting).
template <class Acc, class Weight>
std::int64_t WalkOneThread(const Grid<std::uint8_t>& dir, Acc* a, Weight&& weight, Acc noData,
                           std::int64_t& validCount)
{
    const std::int64_t n = dir.CellCount(), cols = dir.Cols();
    raster::detail::CellBuffer<std::uint8_t> stateBuffer{std::size_t(n)};
    std::uint8_t* state = stateBuffer.data();
    std::array<std::int64_t, 256> offset{};
    for (int v = 0; v < 256; ++v)
        if (const int k = d8::kIndexOfByte[std::size_t(v)]; k >= 0)
            offset[std::size_t(v)] = d8::kRow[std::size_t(k)] * cols + d8::kCol[std::size_t(k)];
    const std::uint8_t* d = dir.Data();
    for (std::int64_t r = 0; r < dir.Rows(); ++r)
        WalkStateRow(dir, r, state);
    validCount = ClearSums(d, a, noData, 0, n);
    std::int64_t finished = 0;
    // The sources of a block of cells are gathered without branches first: a test per cell
    // would be mispredicted at every change between sources and other cells. A walk only ever
    // continues into a cell whose upstream cells are all finished, never into a source.
    constexpr std::int64_t kBlock = 1024;
    std::array<std::int64_t, kBlock> sources{};
    for (std::int64_t b = 0; b < n; b += kBlock) {
        const std::int64_t e = std::min(n, b + kBlock);
        std::int64_t m = 0;
        for (std::int64_t i = b; i < e; ++i) {
            sources[std::size_t(m)] = i;
            m += (state[i] & (kDone | kCount)) == 0 ? 1 : 0;
        }
        for (std::int64_t q = 0; q < m; ++q) {
            std::int64_t i = sources[std::size_t(q)];
            Acc sum = Acc{};
            for (;;) {
                ++finished;
                if (!(state[i] & kHasNext))
                    break;
                const std::int64_t j = i + offset[d[i]];
                sum = a[j] += sum + weight(i);
                if ((--state[j] & kCount) != 0)
                    break;
                state[j] |= kDone; // so that its own block does not take it for a source
                i = j;
            }
        }
    }
    return finished;
}

// Counts and integer sums over the cells whose code is not NoData, pushed down: each finished
// cell adds its total to the cell below, and the walk goes on with that cell when it was its last
// upstream cell. Integer sums do not depend on the order of the additions, so the threads may add
// in any order (atomically when there is more than one); one thread takes WalkOneThread.
template <class Acc, class Weight>
Grid<Acc> PushAccumulate(const Grid<std::uint8_t>& dir, Weight&& weight, Acc noData)
{
    const std::int64_t rows = dir.Rows(), cols = dir.Cols(), n = dir.CellCount();
    const bool parallel = OperatorThreadCount() > 1 && n >= detail::kParallelCells;
    auto acc = Grid<Acc>::Uninitialized(dir.Geometry(), noData);
    Acc* a = acc.Data();
    if (!parallel) {
        std::int64_t validCount = 0;
        if (WalkOneThread(dir, a, weight, noData, validCount) != validCount)
            CycleError();
        return acc;
    }
    raster::detail::CellBuffer<std::uint8_t> pendingBuffer{std::size_t(n)};
    std::uint8_t* pending = pendingBuffer.data();
    constexpr std::uint8_t kSource = 0x80;
    std::int64_t validCount = 0;
    // The upstream counts as the one-thread walk gathers them, a row at a time.
    const std::uint8_t* d = dir.Data();
#pragma omp parallel for schedule(static) reduction(+ : validCount)
    for (std::int64_t r = 0; r < rows; ++r) {
        WalkStateRow(dir, r, pending);
        for (std::int64_t i = r * cols; i < r * cols + cols; ++i) {
            const std::uint8_t count = pending[i] & kCount;
            pending[i] = count == 0 ? kSource : count;
        }
        validCount += ClearSums(d, a, noData, r * cols, r * cols + cols);
    }
    std::int64_t finished = 0;
    // Returns how many cells the walk finished.
    // Plain pointers and locals in the walk: stores through the byte array `pending` may alias
    // anything, which would otherwise make the compiler reload the grids' fields at every step.
    auto walk = [d, a, pending, rows, cols, weight](std::int64_t r, std::int64_t c) {
        std::int64_t i = r * cols + c, count = 0;
        for (;;) {
            ++count;
            const int k = d8::kIndexOfByte[d[i]];
            if (k < 0)
                return count;
            r += d8::kRow[std::size_t(k)];
            c += d8::kCol[std::size_t(k)];
            if (r < 0 || c < 0 || r >= rows || c >= cols)
                return count;
            const std::int64_t j = r * cols + c;
            if (d[j] == d8::kNoData)
                return count;
            const Acc total = std::atomic_ref(a[i]).load(std::memory_order_relaxed) + weight(i);
            std::atomic_ref(a[j]).fetch_add(total, std::memory_order_relaxed);
            if (std::atomic_ref(pending[j]).fetch_sub(1, std::memory_order_acq_rel) != 1)
                return count;
            i = j;
        }
    };
#pragma omp parallel for schedule(dynamic, 16) reduction(+ : finished)
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < cols; ++c)
            if (std::atomic_ref(pending[r * cols + c]).load(std::memory_order_relaxed) == kSource &&
                d[r * cols + c] != d8::kNoData)
                finished += walk(r, c);
    if (finished != validCount)
        CycleError();
    return acc;
}

// An int64 sum as int32 when all of it fits, as float64 otherwise.
AnyGrid NarrowestIntegerResult(Grid<std::int64_t>&& sums)
{
    constexpr std::int64_t kNoData = std::numeric_limits<std::int64_t>::lowest();
    const std::int64_t n = sums.CellCount();
    const bool parallel = n >= detail::kParallelCells;
    const std::int64_t* v = sums.Data();
    bool fits = true;
#pragma omp parallel for reduction(&& : fits) if (parallel)
    for (std::int64_t i = 0; i < n; ++i)
        fits = fits && (v[i] == kNoData || (v[i] > std::numeric_limits<std::int32_t>::lowest() &&
                                            v[i] <= std::numeric_limits<std::int32_t>::max()));
    auto narrowed = [&]<class T>() {
        auto out = Grid<T>::Uninitialized(sums.Geometry(), DefaultNoData<T>());
        T* o = out.Data();
#pragma omp parallel for schedule(static) if (parallel)
        for (std::int64_t i = 0; i < n; ++i)
            o[i] = v[i] == kNoData ? DefaultNoData<T>() : T(v[i]);
        return out;
    };
    if (fits)
        return narrowed.template operator()<std::int32_t>();
    return narrowed.template operator()<double>();
}

} // namespace

AnyGrid FlowAccumulation(const Grid<std::uint8_t>& dir, const std::optional<GridRef>& weights)
{
    detail::RequireCells(dir.Geometry(), kOp, "the flow direction raster");
    const std::uint8_t* d = dir.Data();
    if (!weights) {
        auto one = [](std::int64_t) { return 1; };
        if (dir.CellCount() - 1 <= std::numeric_limits<std::int32_t>::max())
            return PushAccumulate<std::int32_t>(dir, one, DefaultNoData<std::int32_t>());
        return NarrowestIntegerResult(
            PushAccumulate<std::int64_t>(dir, one, std::numeric_limits<std::int64_t>::lowest()));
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
            if constexpr (std::is_integral_v<W>) {
                // A cell whose weight is NoData as a NoData code: the walks then see the same
                // valid cells.
                auto codes = Grid<std::uint8_t>::Uninitialized(dir.Geometry(), d8::kNoData);
                std::uint8_t* e = codes.Data();
                const std::int64_t n = dir.CellCount();
#pragma omp parallel for schedule(static) if (n >= detail::kParallelCells)
                for (std::int64_t i = 0; i < n; ++i)
                    e[i] = valid(i) ? d[i] : d8::kNoData;
                return NarrowestIntegerResult(PushAccumulate<std::int64_t>(
                    codes, own, std::numeric_limits<std::int64_t>::lowest()));
            } else
                return Accumulate<double>(dir, valid, own, DefaultNoData<double>());
        },
        weights->Get());
}

AnyGrid FlowAccumulation(const GridRef& directions, const std::optional<GridRef>& weights)
{
    return FlowAccumulation(AsFlowDirection(directions), weights);
}

} // namespace platform::analysis
