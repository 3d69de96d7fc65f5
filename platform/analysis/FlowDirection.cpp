#include "platform/analysis/FlowDirection.h"

#include "platform/analysis/D8.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace platform::analysis
{
namespace
{

using raster::Grid;

template <class T> bool IsData(const Grid<T>& g, std::int64_t r, std::int64_t c)
{
    return g.Contains(r, c) && !g.IsNoData(r, c);
}

// The outward code of an edge or NoData-bordered cell that has no lower neighbour.
template <class T> std::uint8_t OutwardCode(const Grid<T>& z, std::int64_t r, std::int64_t c)
{
    const int dr = r == 0 ? -1 : (r == z.Rows() - 1 ? 1 : 0);
    const int dc = c == 0 ? -1 : (c == z.Cols() - 1 ? 1 : 0);
    for (int k = 0; k < 8; ++k) {
        if (dr != 0 || dc != 0) {
            if (d8::kRow[std::size_t(k)] == dr && d8::kCol[std::size_t(k)] == dc)
                return d8::kCode[std::size_t(k)];
        } else if (!IsData(z, r + d8::kRow[std::size_t(k)], c + d8::kCol[std::size_t(k)])) {
            return d8::kCode[std::size_t(k)];
        }
    }
    return d8::kNone;
}

// Steepest descent of one cell; kNone when no neighbour is lower and the cell is inside.
template <class T> std::uint8_t SteepestCode(const Grid<T>& z, std::int64_t r, std::int64_t c)
{
    const double zc = double(z(r, c));
    double best = 0.0;
    int bestK = -1;
    bool outlet = false;
    for (int k = 0; k < 8; ++k) {
        const std::int64_t nr = r + d8::kRow[std::size_t(k)], nc = c + d8::kCol[std::size_t(k)];
        if (!IsData(z, nr, nc)) {
            outlet = true;
            continue;
        }
        const double drop = (zc - double(z(nr, nc))) * d8::kInverseLength[std::size_t(k)];
        if (drop > best) {
            best = drop;
            bestK = k;
        }
    }
    if (bestK >= 0)
        return d8::kCode[std::size_t(bestK)];
    return outlet ? OutwardCode(z, r, c) : d8::kNone;
}

// The same for a cell whose eight neighbours are all inside the grid: no bounds checks.
template <class T>
std::uint8_t InteriorSteepestCode(const Grid<T>& z, const T* row, std::int64_t c, std::int64_t cols,
                                  std::int64_t r)
{
    const double zc = double(row[c]);
    double best = 0.0;
    int bestK = -1;
    for (int k = 0; k < 8; ++k) {
        const T v = row[d8::kRow[std::size_t(k)] * cols + c + d8::kCol[std::size_t(k)]];
        if (z.IsNoDataValue(v))
            return SteepestCode(z, r, c);
        const double drop = (zc - double(v)) * d8::kInverseLength[std::size_t(k)];
        if (drop > best) {
            best = drop;
            bestK = k;
        }
    }
    return bestK >= 0 ? d8::kCode[std::size_t(bestK)] : d8::kNone;
}

// Resolves the flats left without outflow by the first pass. Within a flat F, a cell's value is
// 2 T - A (+ a constant per flat that never changes a comparison inside F), T being its steps to
// the flat's outlet cells (drained cells of the same elevation) and A its steps from the flat's
// cells next to higher terrain (0 for the whole flat when it has none).
//
// The flats are labelled with a union-find (each strip of rows on its own thread, then the strip
// borders), every root being the flat's first cell in row-major order. Then each flat is walked
// breadth first from its own outlets and high edges, the flats shared among the threads: a flat's
// walk touches only its own cells, which keeps it in cache and lets flats run side by side.
template <class T> void ResolveFlats(const Grid<T>& z, Grid<std::uint8_t>& dir)
{
    const std::int64_t cols = z.Cols(), rows = z.Rows(), n = z.CellCount();
    const bool parallel = n >= detail::kParallelCells;
    bool anyUndrained = false;
#pragma omp parallel for reduction(|| : anyUndrained) if (parallel)
    for (std::int64_t i = 0; i < n; ++i)
        anyUndrained = anyUndrained || dir[i] == d8::kNone;
    if (!anyUndrained)
        return;
    // A cell without outflow after the first pass is never on the grid's edge nor next to NoData
    // (those flow outward), so the eight neighbours of a flat cell are data cells of the grid:
    // no bounds checks, and no row and column to work out.
    std::array<std::int64_t, 8> offset{};
    for (int k = 0; k < 8; ++k)
        offset[std::size_t(k)] = d8::kRow[std::size_t(k)] * cols + d8::kCol[std::size_t(k)];
    auto forFlatNeighbours = [&](std::int64_t i, auto&& fn) {
        for (int k = 0; k < 8; ++k)
            fn(k, i + offset[std::size_t(k)]);
    };
    auto sameFlat = [&](std::int64_t i, std::int64_t j) {
        // Elevation first: while flats are resolved, only cells of a flat's own elevation (its
        // own cells and its outlets) may have their codes read.
        return z[j] == z[i] && dir[j] == d8::kNone;
    };

    // 1. Labels. parent[i] is only meaningful for undrained cells; roots are the smallest index.
    raster::detail::CellBuffer<std::int64_t> parentBuffer{std::size_t(n)};
    std::int64_t* parent = parentBuffer.data();
    auto find = [&](std::int64_t x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    };
    auto unite = [&](std::int64_t a, std::int64_t b) {
        a = find(a);
        b = find(b);
        if (a < b)
            parent[b] = a;
        else if (b < a)
            parent[a] = b;
    };
    const int strips = parallel ? std::max(1, OperatorThreadCount()) : 1;
    const std::int64_t stripRows = (rows + strips - 1) / strips;
#pragma omp parallel for schedule(static, 1) if (parallel)
    for (int s = 0; s < strips; ++s) {
        const std::int64_t r0 = s * stripRows, r1 = std::min(rows, r0 + stripRows);
        for (std::int64_t r = r0; r < r1; ++r)
            for (std::int64_t c = 0; c < cols; ++c) {
                const std::int64_t i = r * cols + c;
                // Only flat cells are written, so the pages of flat-free parts are never used.
                if (dir[i] != d8::kNone)
                    continue;
                parent[i] = i;
                // Earlier neighbours of this strip: west, north-west, north, north-east.
                if (c > 0 && sameFlat(i, i - 1))
                    unite(i - 1, i);
                if (r > r0)
                    for (std::int64_t dc = -1; dc <= 1; ++dc)
                        if (c + dc >= 0 && c + dc < cols && sameFlat(i, i - cols + dc))
                            unite(i - cols + dc, i);
            }
    }
    for (int s = 1; s < strips; ++s) {
        const std::int64_t r = s * stripRows;
        if (r >= rows)
            break;
        for (std::int64_t c = 0; c < cols; ++c) {
            const std::int64_t i = r * cols + c;
            if (dir[i] != d8::kNone)
                continue;
            for (std::int64_t dc = -1; dc <= 1; ++dc)
                if (c + dc >= 0 && c + dc < cols && sameFlat(i, i - cols + dc))
                    unite(i - cols + dc, i);
        }
    }

    // 2. The flats' first cells, in row-major order.
    std::vector<std::int64_t> roots;
    {
        auto rowRoots = std::vector<std::vector<std::int64_t>>(std::size_t(rows));
#pragma omp parallel for schedule(static) if (parallel)
        for (std::int64_t r = 0; r < rows; ++r)
            for (std::int64_t c = 0; c < cols; ++c) {
                const std::int64_t i = r * cols + c;
                if (dir[i] == d8::kNone && parent[i] == i)
                    rowRoots[std::size_t(r)].push_back(i);
            }
        for (const auto& row : rowRoots)
            roots.insert(roots.end(), row.begin(), row.end());
    }
    parentBuffer = {};

    // 3. Each flat on its own: its cells from its first cell, then the steps from its outlets and
    // from its high edges. A flat's walks touch only its own cells, which other threads never
    // write.
    constexpr std::int32_t kUnreached = -1;
    raster::detail::CellBuffer<std::int32_t> towardsBuffer{std::size_t(n)};
    raster::detail::CellBuffer<std::int32_t> awayBuffer{std::size_t(n)};
    std::int32_t* towards = towardsBuffer.data();
    std::int32_t* away = awayBuffer.data();
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t i = 0; i < n; ++i)
        if (dir[i] == d8::kNone) { // the steps are read and written for flat cells only
            towards[i] = kUnreached;
            away[i] = kUnreached;
        }
    const auto flatCount = std::int64_t(roots.size());
#pragma omp parallel if (parallel)
    {
        std::vector<std::int64_t> cells, queue, highs;
        std::vector<std::uint8_t> codes;
        auto spread = [&](std::int32_t* dist, bool onlyReached) {
            for (std::size_t head = 0; head < queue.size(); ++head) {
                const std::int64_t i = queue[head];
                const std::int32_t step = dist[i] + 1;
                forFlatNeighbours(i, [&](int, std::int64_t j) {
                    if (sameFlat(i, j) && dist[j] == kUnreached &&
                        (!onlyReached || towards[j] > 0)) {
                        dist[j] = step;
                        queue.push_back(j);
                    }
                });
            }
        };
        // Large compact flats (lakes, mostly) take their steps from raster sweeps over their
        // bounding box, forward then backward until nothing changes: the same steps as the
        // breadth-first walks, but read in memory order, which matters once a flat outgrows the
        // caches. Returns false, leaving the flat to the walks, when the box is too sparse.
        std::vector<std::uint8_t> inFlat;
        std::vector<std::int32_t> boxTowards, boxAway;
        auto sweep = [&](const std::vector<std::int64_t>& flat,
                         const std::vector<std::int64_t>& lows,
                         const std::vector<std::int64_t>& edges) {
            if (flat.size() < 1024)
                return false;
            std::int64_t r0 = rows, r1 = -1, c0 = cols, c1 = -1;
            for (const std::int64_t i : flat) {
                const std::int64_t r = i / cols, c = i % cols;
                r0 = std::min(r0, r);
                r1 = std::max(r1, r);
                c0 = std::min(c0, c);
                c1 = std::max(c1, c);
            }
            const std::int64_t w = c1 - c0 + 1, h = r1 - r0 + 1;
            if (w * h > 4 * std::int64_t(flat.size()))
                return false;
            constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max() / 2;
            inFlat.assign(std::size_t(w * h), 0);
            boxTowards.assign(std::size_t(w * h), kFar);
            boxAway.assign(std::size_t(w * h), kFar);
            auto local = [&](std::int64_t i) { return (i / cols - r0) * w + (i % cols - c0); };
            for (const std::int64_t i : flat)
                inFlat[std::size_t(local(i))] = 1;
            for (const std::int64_t i : lows)
                boxTowards[std::size_t(local(i))] = 1;
            for (const std::int64_t i : edges)
                boxAway[std::size_t(local(i))] = 0;
            // Relaxes d over the box until it is stable: d = min(d, d(neighbour) + 1). A winding
            // flat may need many rounds; after eight the walks take over.
            auto relax = [&](std::vector<std::int32_t>& d) {
                bool changed = true;
                for (int round = 0; changed && round < 8; ++round) {
                    changed = false;
                    for (int pass = 0; pass < 2; ++pass) {
                        const bool forward = pass == 0;
                        for (std::int64_t y = forward ? 0 : h - 1; forward ? y < h : y >= 0;
                             y += forward ? 1 : -1)
                            for (std::int64_t x = forward ? 0 : w - 1; forward ? x < w : x >= 0;
                                 x += forward ? 1 : -1) {
                                const std::int64_t q = y * w + x;
                                if (!inFlat[std::size_t(q)])
                                    continue;
                                std::int32_t best = d[std::size_t(q)];
                                const std::int64_t dy = forward ? -1 : 1, dx = forward ? -1 : 1;
                                // The four neighbours already visited in this direction.
                                const std::int64_t ny[4] = {y, y + dy, y + dy, y + dy};
                                const std::int64_t nx[4] = {x + dx, x + dx, x, x - dx};
                                for (int k = 0; k < 4; ++k) {
                                    if (ny[k] < 0 || ny[k] >= h || nx[k] < 0 || nx[k] >= w)
                                        continue;
                                    const std::int64_t p = ny[k] * w + nx[k];
                                    if (inFlat[std::size_t(p)])
                                        best = std::min(best, d[std::size_t(p)] + 1);
                                }
                                if (best < d[std::size_t(q)]) {
                                    d[std::size_t(q)] = best;
                                    changed = true;
                                }
                            }
                    }
                }
                return !changed;
            };
            if (!relax(boxTowards) || (!edges.empty() && !relax(boxAway)))
                return false;
            for (const std::int64_t i : flat) {
                const std::int64_t q = local(i);
                towards[i] = boxTowards[std::size_t(q)];
                away[i] = edges.empty() ? kUnreached : boxAway[std::size_t(q)];
            }
            return true;
        };
#pragma omp for schedule(dynamic, 64)
        for (std::int64_t f = 0; f < flatCount; ++f) {
            // The flat's cells, marked in `away` (0) while they are gathered, and on the way its
            // outlets (into the queue) and its cells next to higher terrain.
            cells.assign(1, roots[std::size_t(f)]);
            away[cells[0]] = 0;
            queue.clear();
            highs.clear();
            for (std::size_t head = 0; head < cells.size(); ++head) {
                const std::int64_t i = cells[head];
                const T level = z[i];
                bool low = false, high = false;
                forFlatNeighbours(i, [&](int, std::int64_t j) {
                    const T zj = z[j];
                    if (zj != level) {
                        high = high || zj > level;
                    } else if (dir[j] != d8::kNone) {
                        low = true;
                    } else if (away[j] == kUnreached) {
                        away[j] = 0;
                        cells.push_back(j);
                    }
                });
                if (low) {
                    towards[i] = 1;
                    queue.push_back(i);
                }
                if (high)
                    highs.push_back(i);
            }
            for (const std::int64_t i : cells)
                away[i] = kUnreached;
            if (queue.empty())
                continue; // no outlet: the flat stays without outflow
            if (!sweep(cells, queue, highs)) {
                spread(towards, false);
                queue.assign(highs.begin(), highs.end());
                for (const std::int64_t i : queue)
                    away[i] = 0;
                spread(away, true);
            }
            // Directions down the values. The codes are written once all are known, so that
            // the flat's own cells still read as flat; cells of other flats have other
            // elevations and are never read.
            auto value = [&](std::int64_t j) {
                return 2 * towards[j] - (away[j] > 0 ? away[j] : 0);
            };
            codes.assign(cells.size(), d8::kNone);
            for (std::size_t q = 0; q < cells.size(); ++q) {
                const std::int64_t i = cells[q];
                const T level = z[i];
                std::int32_t best = value(i);
                int bestK = -1;
                bool outlet = false;
                forFlatNeighbours(i, [&](int k, std::int64_t j) {
                    if (outlet || z[j] != level)
                        return;
                    if (dir[j] != d8::kNone) {
                        // An outlet, taken first in code order.
                        outlet = true;
                        bestK = k;
                    } else if (value(j) < best) {
                        best = value(j);
                        bestK = k;
                    }
                });
                if (bestK >= 0)
                    codes[q] = d8::kCode[std::size_t(bestK)];
            }
            for (std::size_t q = 0; q < cells.size(); ++q)
                dir[cells[q]] = codes[q];
        }
    }
}

} // namespace

template <class T> Grid<std::uint8_t> FlowDirection(const Grid<T>& z)
{
    detail::RequireCells(z.Geometry(), "Flow direction", "the surface raster");
    const std::int64_t cols = z.Cols(), rows = z.Rows();
    auto dir =
        Grid<std::uint8_t>::Uninitialized(z.Geometry(), d8::kNoData); // pass 1 sets every cell
#pragma omp parallel for schedule(static) if (z.CellCount() >= detail::kParallelCells)
    for (std::int64_t r = 0; r < rows; ++r) {
        const T* row = z.RowData(r);
        std::uint8_t* out = dir.RowData(r);
        const bool innerRow = r > 0 && r < rows - 1;
        for (std::int64_t c = 0; c < cols; ++c) {
            if (z.IsNoDataValue(row[c]))
                out[c] = d8::kNoData;
            else if (innerRow && c > 0 && c < cols - 1)
                out[c] = InteriorSteepestCode(z, row, c, cols, r);
            else
                out[c] = SteepestCode(z, r, c);
        }
    }
    ResolveFlats(z, dir);
    return dir;
}

template Grid<std::uint8_t> FlowDirection(const Grid<std::uint8_t>&);
template Grid<std::uint8_t> FlowDirection(const Grid<std::int16_t>&);
template Grid<std::uint8_t> FlowDirection(const Grid<std::int32_t>&);
template Grid<std::uint8_t> FlowDirection(const Grid<float>&);
template Grid<std::uint8_t> FlowDirection(const Grid<double>&);

Grid<std::uint8_t> FlowDirection(const GridRef& surface)
{
    detail::RequireCells(surface.Geometry(), "Flow direction", surface.Name("the surface raster"));
    return std::visit([](auto g) { return FlowDirection(*g); }, surface.Get());
}

Grid<std::uint8_t> AsFlowDirection(const GridRef& directions)
{
    const std::string name = directions.Name("the flow direction raster");
    detail::RequireCells(directions.Geometry(), "Flow direction", name);
    if (!directions.IsInteger())
        detail::HydrologyError(errors::kNotSupported, "Flow direction",
                               name + " has floating-point cells; flow directions are integers.");
    return std::visit(
        [](auto g) {
            Grid<std::uint8_t> out(g->Geometry(), d8::kNone, d8::kNoData);
            for (std::int64_t i = 0; i < g->CellCount(); ++i) {
                if (g->IsNoData(i))
                    out[i] = d8::kNoData;
                else if (d8::IndexOf(std::int64_t((*g)[i])) >= 0)
                    out[i] = std::uint8_t((*g)[i]);
            }
            return out;
        },
        directions.Get());
}

} // namespace platform::analysis
