// Private to platform/analysis: walking a D8 flow-direction grid, shared by the operators that
// follow the flow downstream or gather it from upstream.
#pragma once

#include "platform/analysis/Cancel.h"
#include "platform/analysis/D8.h"
#include "platform/analysis/Parallelism.h"
#include "platform/raster/Grid.h"

#include <atomic>
#include <cstdint>
#include <omp.h>
#include <vector>

namespace platform::analysis::detail
{

using FlowDirections = raster::Grid<std::uint8_t>;

/// Grids smaller than this run on one thread: below it, starting threads costs more than it
/// saves.
inline constexpr std::int64_t kParallelCells = std::int64_t(1) << 16;

/// The cell (r, c) flows to, if it flows to a cell of the grid.
inline bool Downstream(const FlowDirections& dir, std::int64_t& r, std::int64_t& c)
{
    const int k = d8::kIndexOfByte[dir(r, c)];
    if (k < 0)
        return false;
    const std::int64_t nr = r + d8::kRow[std::size_t(k)], nc = c + d8::kCol[std::size_t(k)];
    if (!dir.Contains(nr, nc))
        return false;
    r = nr;
    c = nc;
    return true;
}

/// Calls fn(index, k) for every neighbour that flows into (r, c), in code order k of the
/// neighbour's position (the fixed order keeps floating-point sums reproducible).
template <class Fn>
inline void ForEachUpstream(const FlowDirections& dir, std::int64_t r, std::int64_t c, Fn&& fn)
{
    const std::int64_t cols = dir.Cols();
    const std::uint8_t* d = dir.Data();
    const std::int64_t i = r * cols + c;
    if (r > 0 && c > 0 && r < dir.Rows() - 1 && c < cols - 1) {
        for (int k = 0; k < 8; ++k) {
            const std::int64_t j = i + d8::kRow[std::size_t(k)] * cols + d8::kCol[std::size_t(k)];
            if (d[j] == d8::kCode[std::size_t(d8::Opposite(k))])
                fn(j, k);
        }
        return;
    }
    for (int k = 0; k < 8; ++k) {
        const std::int64_t nr = r + d8::kRow[std::size_t(k)], nc = c + d8::kCol[std::size_t(k)];
        if (!dir.Contains(nr, nc))
            continue;
        const std::int64_t j = nr * cols + nc;
        if (d[j] == d8::kCode[std::size_t(d8::Opposite(k))])
            fn(j, k);
    }
}

/// Calls finish(index, row, col) once for every cell with valid(index), after finish has run for
/// all of the valid cells that flow into it: a topological order of the flow graph. Runs on all
/// cores (each thread starts walks at the sources of its rows; the walk that finishes a cell's
/// last upstream cell goes on with it), and the result of a finish that only reads its upstream
/// cells is the same whatever the thread count. Returns how many cells were finished: fewer than
/// the valid cells means the directions contain a cycle, or that `cancel` stopped the walks.
template <class Valid, class Finish>
std::int64_t ForEachInFlowOrder(const FlowDirections& dir, Valid&& valid, Finish&& finish,
                                CancelPoints& cancel)
{
    const WorkThreadsScope workThreads(dir.CellCount());
    const std::int64_t rows = dir.Rows(), cols = dir.Cols();
    constexpr std::uint8_t kSource = 0x80;
    raster::detail::CellBuffer<std::uint8_t> pendingBuffer{std::size_t(dir.CellCount())};
    std::uint8_t* pending = pendingBuffer.data();
    const bool parallel = dir.CellCount() >= kParallelCells;
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < cols; ++c) {
            if (c == 0 && cancel.Stopped())
                break;
            const std::int64_t i = r * cols + c;
            std::uint8_t count = 0;
            if (valid(i))
                ForEachUpstream(dir, r, c, [&](std::int64_t j, int) { count += valid(j) ? 1 : 0; });
            pending[i] = count == 0 ? kSource : count;
        }
    std::int64_t finished = 0;
#pragma omp parallel for schedule(dynamic, 16) reduction(+ : finished) if (parallel)
    for (std::int64_t r0 = 0; r0 < rows; ++r0)
        for (std::int64_t c0 = 0; c0 < cols; ++c0) {
            const std::int64_t i0 = r0 * cols + c0;
            if (c0 == 0 && cancel.Stopped())
                break;
            if (!valid(i0) ||
                std::atomic_ref(pending[i0]).load(std::memory_order_relaxed) != kSource)
                continue;
            std::int64_t r = r0, c = c0, i = i0;
            for (;;) {
                finish(i, r, c);
                ++finished;
                if (!Downstream(dir, r, c))
                    break;
                i = r * cols + c;
                if (!valid(i) ||
                    std::atomic_ref(pending[i]).fetch_sub(1, std::memory_order_acq_rel) != 1)
                    break;
            }
        }
    return finished;
}

/// Gives every cell with valid(i) a value that depends on its path downstream: own(i) when that
/// returns one (a seed); end(i) for a cell that flows to no valid cell; otherwise
/// combine(i, value of its downstream cell). Each cell is computed from the same inputs whatever
/// the thread count. Returns false when the directions contain a cycle; stops early, leaving
/// values partly set, once `cancel` says so.
template <class V, class Valid, class Own, class End, class Combine>
bool ResolveDownstream(const FlowDirections& dir, V* values, Valid&& valid, Own&& own, End&& end,
                       Combine&& combine, CancelPoints& cancel)
{
    const WorkThreadsScope workThreads(dir.CellCount());
    const std::int64_t rows = dir.Rows(), cols = dir.Cols(), n = dir.CellCount();
    // 0 not yet known, 1 known, 2 + t on the path thread t is walking (to see its own cycles).
    raster::detail::CellBuffer<std::uint8_t> stateBuffer{std::size_t(n)};
    std::uint8_t* state = stateBuffer.data();
#pragma omp parallel for schedule(static) if (n >= kParallelCells)
    for (std::int64_t i = 0; i < n; ++i)
        state[i] = 0;
    bool cycle = false;
#pragma omp parallel if (n >= kParallelCells)
    {
        const auto tag = std::uint8_t(2 + omp_get_thread_num() % 250);
        std::vector<std::int64_t> path;
        auto known = [&](std::int64_t i) {
            return std::atomic_ref(state[i]).load(std::memory_order_acquire) == 1;
        };
        auto settle = [&](std::int64_t i, V v) {
            std::atomic_ref(values[i]).store(v, std::memory_order_relaxed);
            std::atomic_ref(state[i]).store(1, std::memory_order_release);
        };
#pragma omp for schedule(dynamic, 16)
        for (std::int64_t r0 = 0; r0 < rows; ++r0)
            for (std::int64_t c0 = 0; c0 < cols; ++c0) {
                const std::int64_t i0 = r0 * cols + c0;
                if (c0 == 0 && cancel.Stopped())
                    break;
                if (!valid(i0) || known(i0))
                    continue;
                path.clear();
                std::int64_t r = r0, c = c0, i = i0;
                V v{};
                for (;;) {
                    if (known(i)) {
                        v = std::atomic_ref(values[i]).load(std::memory_order_relaxed);
                        break;
                    }
                    if (auto seed = own(i)) {
                        v = *seed;
                        settle(i, v);
                        break;
                    }
                    auto& mark = state[i];
                    if (std::atomic_ref(mark).load(std::memory_order_relaxed) == tag ||
                        std::int64_t(path.size()) > n) {
#pragma omp atomic write
                        cycle = true;
                        break;
                    }
                    std::atomic_ref(mark).store(tag, std::memory_order_relaxed);
                    if (!Downstream(dir, r, c) || !valid(r * cols + c)) {
                        v = end(i);
                        settle(i, v);
                        break;
                    }
                    path.push_back(i);
                    i = r * cols + c;
                }
                bool stop;
#pragma omp atomic read
                stop = cycle;
                if (stop)
                    continue;
                for (auto p = path.rbegin(); p != path.rend(); ++p) {
                    v = combine(*p, v);
                    settle(*p, v);
                }
            }
    }
    return !cycle;
}

} // namespace platform::analysis::detail
