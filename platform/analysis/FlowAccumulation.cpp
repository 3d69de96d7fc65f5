#include "platform/analysis/FlowAccumulation.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Bits of WalkOneThread's state byte.
constexpr std::uint8_t kHasNext = 0x80, kDone = 0x40, kCount = 0x0F;

// The walk state of interior cells from..to-1 of the row at `d` (whose rows above and below are
// at d - cols and d + cols): how many neighbours flow into
// the cell, and whether the cell flows into a data cell; with kUpstream, also which neighbours
// flow into it (`upstream`, bits in code order of their positions). Gathered from the neighbours'
// codes rather than scattered from each cell to the one below: a scatter is a store to an address
// known only from the code, and the next cells' loads, which may hit it, wait for it. Written
// with vector types, thirty-two cells a step.
template <bool kUpstream>
__attribute__((target_clones("avx2", "default"))) void
InteriorWalkStates(const std::uint8_t* d, std::int64_t cols, std::int64_t from, std::int64_t to,
                   std::uint8_t* state, std::uint8_t* upstreamBits)
{
    typedef std::uint8_t Bytes __attribute__((vector_size(32)));
    typedef std::int8_t Mask __attribute__((vector_size(32)));
    const std::array<std::int64_t, 8> offset = d8::NeighbourOffsets(cols);
    std::int64_t c = from;
    for (; c + 32 <= to; c += 32) {
        Bytes v;
        std::memcpy(&v, d + c, sizeof v);
        Mask upstream{}, isCode{}, intoNoData{};
        Bytes bits{};
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) {
            Bytes n;
            std::memcpy(&n, d + c + offset[k], sizeof n);
            const Mask into = n == d8::kCode[std::size_t(d8::Opposite(int(k)))];
            upstream -= into;
            if constexpr (kUpstream)
                bits |= Bytes(into) & d8::kCode[k];
            const Mask towards = v == d8::kCode[k];
            isCode |= towards;
            intoNoData |= towards & (n == d8::kNoData);
        }
        const Mask data = v != d8::kNoData;
        const Bytes out = (Bytes(upstream) & Bytes(data)) |
                          (Bytes(isCode & ~intoNoData) & kHasNext) | (Bytes(~data) & kDone);
        std::memcpy(state + c, &out, sizeof out);
        if constexpr (kUpstream) {
            bits &= Bytes(data);
            std::memcpy(upstreamBits + c, &bits, sizeof bits);
        }
    }
    for (; c < to; ++c) {
        if (d[c] == d8::kNoData) {
            state[c] = kDone;
            if constexpr (kUpstream)
                upstreamBits[c] = 0;
            continue;
        }
        std::uint8_t s = 0, bits = 0;
        for (std::size_t k = 0; k < 8; ++k)
            if (d[c + offset[k]] == d8::kCode[std::size_t(d8::Opposite(int(k)))]) {
                ++s;
                bits |= std::uint8_t(1u << k);
            }
        if constexpr (kUpstream)
            upstreamBits[c] = bits;
        const int k = d8::kIndexOfByte[d[c]];
        if (k >= 0 && d[c + offset[std::size_t(k)]] != d8::kNoData)
            s |= kHasNext;
        state[c] = s;
    }
}

// WalkOneThread's state of the cells of row r (see InteriorWalkStates), and which neighbours
// flow into them unless `upstream` is null; `state` and `upstream` are those of the whole grid.
void WalkStateRow(const Grid<std::uint8_t>& dir, std::int64_t r, std::uint8_t* state,
                  std::uint8_t* upstream = nullptr)
{
    const std::int64_t rows = dir.Rows(), cols = dir.Cols();
    const std::uint8_t* d = dir.Data();
    // The cells of the outer rows and columns, whose neighbours may lie off the grid.
    auto outer = [&](std::int64_t r, std::int64_t c) {
        const std::int64_t i = r * cols + c;
        if (d[i] == d8::kNoData) {
            state[i] = kDone;
            if (upstream)
                upstream[i] = 0;
            return;
        }
        std::uint8_t s = 0, bits = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const std::int64_t nr = r + d8::kRow[k], nc = c + d8::kCol[k];
            if (dir.Contains(nr, nc) &&
                d[nr * cols + nc] == d8::kCode[std::size_t(d8::Opposite(int(k)))]) {
                ++s;
                bits |= std::uint8_t(1u << k);
            }
        }
        if (upstream)
            upstream[i] = bits;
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
    if (upstream)
        InteriorWalkStates<true>(d + r * cols, cols, 1, cols - 1, state + r * cols,
                                 upstream + r * cols);
    else
        InteriorWalkStates<false>(d + r * cols, cols, 1, cols - 1, state + r * cols, nullptr);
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

// The sum of the totals (sum and own weight) of the cells that flow into cell j (`upstream`, see
// WalkStateRow), all of them finished, added in code order of their positions: float sums come
// out the same whatever the order of the walks.
template <class Acc, class Weight>
Acc Pulled(const Acc* a, const std::uint8_t* upstream, const std::array<std::int64_t, 8>& offset,
           const Weight& weight, std::int64_t j)
{
    Acc sum{};
    for (unsigned bits = upstream[j]; bits != 0; bits &= bits - 1) {
        const std::int64_t k = j + offset[std::size_t(std::countr_zero(bits))];
        sum += a[k] + weight(k);
    }
    return sum;
}

// The one-thread form of WalkAccumulate. One byte per cell holds the number of valid upstream
// cells not yet finished (low bits), whether the cell passes its flow to a valid cell of the grid
// (kHasNext) and whether it is finished or never to be walked (kDone), so that the walk needs
// neither bounds checks nor validity tests: it follows the chain from each source while the
// in-degree of the next cell reaches zero (Jenson & Domingue 1988, by in-degree counting).
template <bool kPull, class Acc, class Weight>
std::int64_t WalkOneThread(const Grid<std::uint8_t>& dir, Acc* a, Weight&& weight, Acc noData,
                           std::int64_t& validCount, detail::CancelPoints& cancel)
{
    const std::int64_t n = dir.CellCount(), cols = dir.Cols();
    raster::detail::CellBuffer<std::uint8_t> stateBuffer{std::size_t(n)};
    raster::detail::CellBuffer<std::uint8_t> upstreamBuffer{kPull ? std::size_t(n) : 0};
    std::uint8_t* state = stateBuffer.data();
    std::uint8_t* upstream = upstreamBuffer.data();
    std::array<std::int64_t, 256> offset{};
    for (int v = 0; v < 256; ++v)
        if (const int k = d8::kIndexOfByte[std::size_t(v)]; k >= 0)
            offset[std::size_t(v)] = d8::kRow[std::size_t(k)] * cols + d8::kCol[std::size_t(k)];
    const std::array<std::int64_t, 8> neighbour = d8::NeighbourOffsets(cols);
    const std::uint8_t* d = dir.Data();
    for (std::int64_t r = 0; r < dir.Rows(); ++r)
        WalkStateRow(dir, r, state, upstream);
    validCount = ClearSums(d, a, noData, 0, n);
    std::int64_t finished = 0;
    // The sources of a block of cells are gathered without branches first: a test per cell
    // would be mispredicted at every change between sources and other cells. A walk only ever
    // continues into a cell whose upstream cells are all finished, never into a source.
    constexpr std::int64_t kBlock = 1024;
    std::array<std::int64_t, kBlock> sources{};
    for (std::int64_t b = 0; b < n; b += kBlock) {
        if (cancel.Stopped())
            break;
        const std::int64_t e = std::min(n, b + kBlock);
        std::int64_t m = 0;
        for (std::int64_t i = b; i < e; ++i) {
            sources[std::size_t(m)] = i;
            m += (state[i] & (kDone | kCount)) == 0 ? 1 : 0;
        }
        for (std::int64_t q = 0; q < m; ++q) {
            std::int64_t i = sources[std::size_t(q)];
            Acc sum = Acc{}; // pushed: the total of cell i so far
            for (;;) {
                ++finished;
                if (!(state[i] & kHasNext))
                    break;
                const std::int64_t j = i + offset[d[i]];
                if constexpr (!kPull)
                    sum = a[j] += sum + weight(i);
                if ((--state[j] & kCount) != 0)
                    break;
                state[j] |= kDone; // so that its own block does not take it for a source
                if constexpr (kPull)
                    a[j] = Pulled(a, upstream, neighbour, weight, j);
                i = j;
            }
        }
    }
    return finished;
}

// Sums over the cells whose code is not NoData, walked from the sources down: the walk goes on
// with the cell below a finished cell when that was its last upstream cell. Integer sums are
// pushed down: each finished cell adds its total to the cell below, in any order (atomically when
// there is more than one thread). Float sums (`kPull`) depend on the order of the additions, so
// each cell pulls its upstream cells' totals once they are all finished, in code order of their
// positions (see Pulled): the same order on one thread and on many. One thread takes
// WalkOneThread.
template <bool kPull, class Acc, class Weight>
Grid<Acc> WalkAccumulate(const Grid<std::uint8_t>& dir, Weight&& weight, Acc noData,
                         detail::CancelPoints& cancel)
{
    const std::int64_t rows = dir.Rows(), cols = dir.Cols(), n = dir.CellCount();
    const bool parallel = OperatorThreadCount() > 1 && n >= detail::kParallelCells;
    auto acc = Grid<Acc>::Uninitialized(dir.Geometry(), noData);
    Acc* a = acc.Data();
    if (!parallel) {
        std::int64_t validCount = 0;
        const std::int64_t finished =
            WalkOneThread<kPull>(dir, a, weight, noData, validCount, cancel);
        cancel.Check();
        if (finished != validCount)
            CycleError();
        return acc;
    }
    raster::detail::CellBuffer<std::uint8_t> pendingBuffer{std::size_t(n)};
    raster::detail::CellBuffer<std::uint8_t> upstreamBuffer{kPull ? std::size_t(n) : 0};
    std::uint8_t* pending = pendingBuffer.data();
    std::uint8_t* upstream = upstreamBuffer.data();
    const std::array<std::int64_t, 8> neighbour = d8::NeighbourOffsets(cols);
    constexpr std::uint8_t kSource = 0x80;
    std::int64_t validCount = 0;
    // The upstream counts as the one-thread walk gathers them, a row at a time.
    const std::uint8_t* d = dir.Data();
#pragma omp parallel for schedule(static) reduction(+ : validCount)
    for (std::int64_t r = 0; r < rows; ++r) {
        if (cancel.Stopped())
            continue;
        WalkStateRow(dir, r, pending, upstream);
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
    // Pulled sums are read only after the last upstream cell's count, which each walk lowers after
    // writing its sums.
    auto walk = [d, a, pending, upstream, &neighbour, rows, cols, weight](std::int64_t r,
                                                                          std::int64_t c) {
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
            // A count of 1 left is this walk's own: every other cell above j is finished and its
            // total added (before it lowered the count), so j is this walk's alone, with no
            // locked instruction. Most cells have one cell above them.
            std::atomic_ref pendingOfJ(pending[j]);
            if (pendingOfJ.load(std::memory_order_acquire) == 1) {
                pendingOfJ.store(0, std::memory_order_relaxed);
                if constexpr (!kPull) {
                    std::atomic_ref sumOfJ(a[j]);
                    sumOfJ.store(sumOfJ.load(std::memory_order_relaxed) + a[i] + weight(i),
                                 std::memory_order_relaxed);
                }
            } else {
                if constexpr (!kPull) {
                    const Acc total =
                        std::atomic_ref(a[i]).load(std::memory_order_relaxed) + weight(i);
                    std::atomic_ref(a[j]).fetch_add(total, std::memory_order_relaxed);
                }
                if (pendingOfJ.fetch_sub(1, std::memory_order_acq_rel) != 1)
                    return count;
            }
            if constexpr (kPull)
                a[j] = Pulled(a, upstream, neighbour, weight, j);
            i = j;
        }
    };
    cancel.Check();
#pragma omp parallel for schedule(dynamic, 16) reduction(+ : finished)
    for (std::int64_t r = 0; r < rows; ++r) {
        if (cancel.Stopped())
            continue;
        for (std::int64_t c = 0; c < cols; ++c)
            if (std::atomic_ref(pending[r * cols + c]).load(std::memory_order_relaxed) == kSource &&
                d[r * cols + c] != d8::kNoData)
                finished += walk(r, c);
    }
    cancel.Check();
    if (finished != validCount)
        CycleError();
    return acc;
}

// An int64 sum as int32 when all of it fits, as float64 otherwise.
AnyGrid NarrowestIntegerResult(Grid<std::int64_t>&& sums)
{
    const WorkThreadsScope workThreads(sums.CellCount());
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
    const WorkThreadsScope workThreads(dir.CellCount());
    detail::RequireCells(dir.Geometry(), kOp, "the flow direction raster");
    detail::CancelPoints cancel(kOp);
    const std::uint8_t* d = dir.Data();
    if (!weights) {
        auto one = [](std::int64_t) { return 1; };
        if (dir.CellCount() - 1 <= std::numeric_limits<std::int32_t>::max())
            return WalkAccumulate<false, std::int32_t>(dir, one, DefaultNoData<std::int32_t>(),
                                                       cancel);
        return NarrowestIntegerResult(WalkAccumulate<false, std::int64_t>(
            dir, one, std::numeric_limits<std::int64_t>::lowest(), cancel));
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
            // A cell whose weight is NoData as a NoData code: the walks then see the same valid
            // cells.
            // Of integer weights, the sum of their magnitudes too: no sum can be larger.
            auto codes = Grid<std::uint8_t>::Uninitialized(dir.Geometry(), d8::kNoData);
            std::uint8_t* e = codes.Data();
            const std::int64_t n = dir.CellCount();
            std::int64_t magnitudes = 0;
#pragma omp parallel for schedule(static) reduction(+ : magnitudes) if (n >= detail::kParallelCells)
            for (std::int64_t i = 0; i < n; ++i) {
                const bool cell = valid(i);
                e[i] = cell ? d[i] : d8::kNoData;
                if constexpr (std::is_integral_v<W>)
                    if (cell)
                        magnitudes += std::int64_t((*w)[i]) < 0 ? -std::int64_t((*w)[i])
                                                                : std::int64_t((*w)[i]);
            }
            if constexpr (std::is_integral_v<W>) {
                // Summed in 32 bits at once where every sum fits them, as the result would be.
                if (magnitudes <= std::numeric_limits<std::int32_t>::max())
                    return WalkAccumulate<false, std::int32_t>(
                        codes, own, DefaultNoData<std::int32_t>(), cancel);
                return NarrowestIntegerResult(WalkAccumulate<false, std::int64_t>(
                    codes, own, std::numeric_limits<std::int64_t>::lowest(), cancel));
            } else
                return WalkAccumulate<true, double>(codes, own, DefaultNoData<double>(), cancel);
        },
        weights->Get());
}

AnyGrid FlowAccumulation(const GridRef& directions, const std::optional<GridRef>& weights)
{
    return FlowAccumulation(AsFlowDirection(directions), weights);
}

} // namespace platform::analysis
