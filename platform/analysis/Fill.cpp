#include "platform/analysis/Fill.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/D8.h"
#include "platform/analysis/FillStrips.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/NonFiniteCells.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/RadixQueue.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numeric>
#include <type_traits>
#include <vector>

namespace platform::analysis
{
namespace
{

using detail::OrderedKey;
using detail::RadixQueue;
using raster::Grid;

// The grid copied into a frame one cell wider on every side, so that neighbour steps need no
// bounds checks. Frame cells and NoData cells are "closed" from the start.
template <class T> struct PaddedSurface {
    std::int64_t width = 0;
    std::vector<T> z;
    std::vector<std::uint8_t> closed;
    std::array<std::int64_t, 8> offset{};

    explicit PaddedSurface(const Grid<T>& dem)
    {
        const std::int64_t cols = dem.Cols(), rows = dem.Rows();
        width = cols + 2;
        const std::size_t size = std::size_t(width * (rows + 2));
        z.assign(size, T{});
        closed.assign(size, 1);
        for (int k = 0; k < 8; ++k)
            offset[std::size_t(k)] = d8::kRow[std::size_t(k)] * width + d8::kCol[std::size_t(k)];
        for (std::int64_t r = 0; r < rows; ++r) {
            const T* src = dem.RowData(r);
            const std::int64_t base = (r + 1) * width + 1;
            for (std::int64_t c = 0; c < cols; ++c) {
                z[std::size_t(base + c)] = src[c];
                closed[std::size_t(base + c)] = dem.IsNoDataValue(src[c]) ? 1 : 0;
            }
        }
    }

    // An outlet: a data cell on the grid's edge or next to NoData.
    // Called before any cell is closed, when closed cells are the frame and NoData.
    bool IsOutlet(std::int64_t p) const
    {
        for (std::int64_t off : offset)
            if (closed[std::size_t(p + off)])
                return true;
        return false;
    }

    void CopyBack(Grid<T>& dem) const
    {
        for (std::int64_t r = 0; r < dem.Rows(); ++r)
            std::copy_n(z.begin() + (r + 1) * width + 1, dem.Cols(), dem.RowData(r));
    }
};

// Idx is the type of the cell numbers in the queues: 32 bits halve the queues' memory traffic
// on any grid that fits.
template <class T, class Idx> void PriorityFlood(Grid<T>& dem, detail::CancelPoints& cancel)
{
    PaddedSurface<T> s(dem);
    auto& z = s.z;
    auto& closed = s.closed;
    const auto& offset = s.offset;
    // Lowest elevation first. The filled surface is unique, so the order among equals is free.
    RadixQueue<decltype(OrderedKey(T{})), Idx> open;
    {
        std::vector<Idx> outlets;
        for (std::int64_t r = 0; r < dem.Rows(); ++r)
            for (std::int64_t c = 0; c < dem.Cols(); ++c) {
                const std::int64_t p = (r + 1) * s.width + c + 1;
                if (!closed[std::size_t(p)] && s.IsOutlet(p))
                    outlets.push_back(Idx(p));
            }
        for (const Idx p : outlets) {
            closed[std::size_t(p)] = 1;
            open.Push(OrderedKey(z[std::size_t(p)]), p);
        }
    }
    std::vector<Idx> pit;   // cells of the depression being filled, all at one level
    std::vector<Idx> slope; // cells above the current level, final as they are
    for (std::uint32_t pops = 0; !open.Empty(); ++pops) {
        if (pops % 4096 == 0 && cancel.Stopped())
            break;
        const Idx start = open.Pop();
        const T level = z[std::size_t(start)];
        // The popped cell is at the lowest open level, so every open neighbour at or below it
        // spills over it: raise it and spread through the depression with a plain queue.
        pit.clear();
        pit.push_back(start);
        for (std::size_t head = 0; head < pit.size(); ++head) {
            const std::int64_t p = pit[head];
            for (std::int64_t off : offset) {
                const std::int64_t n = p + off;
                if (closed[std::size_t(n)])
                    continue;
                closed[std::size_t(n)] = 1;
                if (z[std::size_t(n)] <= level) {
                    z[std::size_t(n)] = level;
                    pit.push_back(Idx(n));
                } else {
                    slope.push_back(Idx(n));
                }
            }
        }
        // A cell not lower than a finished neighbour cannot be raised, so ascending slopes and
        // terraces are final at once; a slope cell goes to the priority queue only when it has a
        // lower open neighbour, which must wait for its turn in elevation order.
        while (!slope.empty()) {
            const std::int64_t p = slope.back();
            slope.pop_back();
            const T zp = z[std::size_t(p)];
            bool waits = false;
            for (std::int64_t off : offset) {
                const std::int64_t n = p + off;
                if (closed[std::size_t(n)])
                    continue;
                if (z[std::size_t(n)] > zp) {
                    closed[std::size_t(n)] = 1;
                    slope.push_back(Idx(n));
                } else {
                    waits = true;
                }
            }
            if (waits)
                open.Push(OrderedKey(zp), Idx(p));
        }
    }
    s.CopyBack(dem);
}

// Fill with a depth limit, from the full fill: a cell the full fill raises lies in a lake, an
// 8-connected region of raised cells, all raised to the lake's level h. No raised cell is on the
// grid's edge or next to NoData, and every data neighbour of a lake cell that is lower than h is
// in the lake (else the lake would drain through it below h), so the depressions within a lake
// and the way they merge below h are found from its own cells alone; at h the lake spills.
// 1. the lakes are gathered, each strip of rows finding the pieces within its rows by
//    breadth-first walks, pieces across strip borders joined by a union-find;
// 2. each lake, on its own thread, floods its cells in ascending order (row-major among equals)
//    with a union-find that keeps its current depressions (nodes of a merge tree). A depression
//    spills when it meets another one, or at h; it is filled when its depth at that moment is at
//    most the limit. A parent is never shallower than its children, so each cell ends at the
//    spill level of its highest filled ancestor.
// Only the raised cells are sorted, lake by lake, and the lakes are independent, so the result is
// the same whatever the thread count.
template <class T> void FillFull(Grid<T>& dem, detail::CancelPoints& cancel);

// `strips` is the number of strips the lakes are gathered in. Idx numbers the cells in the
// lakes' lists: 32 bits where the grid allows, which halves them.
template <class T, class Idx>
void LimitedFillImpl(Grid<T>& dem, double zLimit, int strips, detail::CancelPoints& cancel)
{
    const std::int64_t cols = dem.Cols(), n = dem.CellCount();
    const bool parallel = strips > 1 && n >= detail::kParallelCells;
    const Grid<T> original = dem;
    FillFull(dem, cancel);
    if (cancel.Stopped())
        return;
    const T* z = original.Data();
    const T* full = dem.Data();
    const std::array<std::int64_t, 8> offset = d8::NeighbourOffsets(cols);
    // 0 not raised, 1 raised, 2 raised and gathered. NaN NoData is never raised.
    raster::detail::CellBuffer<std::uint8_t> markBuffer{std::size_t(n)};
    std::uint8_t* mark = markBuffer.data();
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t i = 0; i < n; ++i)
        mark[i] = full[i] > z[i] ? 1 : 0;

    // 1. Pieces per strip, their cells in `cells[s]` and the end of each in `pieceEnd[s]`.
    const std::int64_t rows = dem.Rows();
    const std::int64_t stripCount = std::clamp<std::int64_t>(strips, 1, rows);
    std::vector<std::int64_t> stripStart(static_cast<std::size_t>(stripCount) + 1);
    for (std::int64_t s = 0; s <= stripCount; ++s)
        stripStart[std::size_t(s)] = rows * s / stripCount;
    std::vector<std::vector<Idx>> cells(static_cast<std::size_t>(stripCount));
    std::vector<std::vector<std::int64_t>> pieceEnd(static_cast<std::size_t>(stripCount));
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
    for (std::int64_t s = 0; s < stripCount; ++s) {
        // Raised cells are never in the first or last row or column.
        const std::int64_t lo = stripStart[std::size_t(s)] * cols;
        const std::int64_t hi = stripStart[std::size_t(s + 1)] * cols;
        auto& out = cells[std::size_t(s)];
        auto& ends = pieceEnd[std::size_t(s)];
        for (std::int64_t seed = lo; seed < hi; ++seed) {
            if (mark[seed] != 1)
                continue;
            mark[seed] = 2;
            out.push_back(Idx(seed));
            for (std::size_t head = out.size() - 1; head < out.size(); ++head) {
                const std::int64_t i = out[head];
                for (const std::int64_t off : offset) {
                    const std::int64_t j = i + off;
                    if (j >= lo && j < hi && mark[j] == 1) {
                        mark[j] = 2;
                        out.push_back(Idx(j));
                    }
                }
            }
            ends.push_back(std::int64_t(out.size()));
        }
    }
    std::vector<std::int64_t> firstPiece(std::size_t(stripCount) + 1, 0);
    for (std::int64_t s = 0; s < stripCount; ++s)
        firstPiece[std::size_t(s + 1)] =
            firstPiece[std::size_t(s)] + std::int64_t(pieceEnd[std::size_t(s)].size());
    const std::int64_t pieces = firstPiece[std::size_t(stripCount)];
    if (pieces == 0)
        return;
    // The piece of every raised cell in a strip's first or last row, to join across borders.
    std::vector<std::int64_t> parent(static_cast<std::size_t>(pieces));
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::int64_t x) {
        while (parent[std::size_t(x)] != x)
            x = parent[std::size_t(x)] = parent[std::size_t(parent[std::size_t(x)])];
        return x;
    };
    {
        std::vector<std::int64_t> pieceAt(static_cast<std::size_t>(cols) * 2,
                                          -1); // the two rows at a border
        for (std::int64_t s = 1; s < stripCount; ++s) {
            const std::int64_t border = stripStart[std::size_t(s)]; // first row of strip s
            if (border == stripStart[std::size_t(s - 1)] || border >= rows)
                continue;
            std::fill(pieceAt.begin(), pieceAt.end(), -1);
            for (const std::int64_t t : {s - 1, s}) {
                const auto& ends = pieceEnd[std::size_t(t)];
                const auto& list = cells[std::size_t(t)];
                std::size_t piece = 0;
                for (std::size_t q = 0; q < list.size(); ++q) {
                    while (std::int64_t(q) >= ends[piece])
                        ++piece;
                    const std::int64_t r = list[q] / cols;
                    if (r == border - 1 || r == border)
                        pieceAt[std::size_t((r - border + 1) * cols + list[q] % cols)] =
                            firstPiece[std::size_t(t)] + std::int64_t(piece);
                }
            }
            for (std::int64_t c = 0; c < cols; ++c) {
                const std::int64_t below = pieceAt[std::size_t(cols + c)];
                if (below < 0)
                    continue;
                for (std::int64_t dc = -1; dc <= 1; ++dc) {
                    if (c + dc < 0 || c + dc >= cols)
                        continue;
                    const std::int64_t above = pieceAt[std::size_t(c + dc)];
                    if (above < 0)
                        continue;
                    const std::int64_t x = find(above), y = find(below);
                    if (x != y)
                        parent[std::size_t(std::max(x, y))] = std::min(x, y);
                }
            }
        }
    }
    // Lakes as lists of pieces, the largest first so that no thread is left with one at the end.
    struct PieceRef {
        std::int64_t strip, begin, end;
    };
    std::vector<PieceRef> pieceRef(static_cast<std::size_t>(pieces));
    for (std::int64_t s = 0; s < stripCount; ++s) {
        std::int64_t b = 0;
        for (std::size_t q = 0; q < pieceEnd[std::size_t(s)].size(); ++q) {
            const std::int64_t e = pieceEnd[std::size_t(s)][q];
            pieceRef[std::size_t(firstPiece[std::size_t(s)] + std::int64_t(q))] = {s, b, e};
            b = e;
        }
    }
    std::vector<std::int64_t> lakeOf(static_cast<std::size_t>(pieces)), lakeStart,
        lakePieces(static_cast<std::size_t>(pieces));
    std::int64_t lakeCount = 0;
    for (std::int64_t p = 0; p < pieces; ++p) {
        const std::int64_t root = find(p);
        lakeOf[std::size_t(p)] = root == p ? lakeCount++ : lakeOf[std::size_t(root)];
    }
    lakeStart.assign(std::size_t(lakeCount) + 1, 0);
    std::vector<std::int64_t> lakeCells(std::size_t(lakeCount), 0);
    for (std::int64_t p = 0; p < pieces; ++p) {
        ++lakeStart[std::size_t(lakeOf[std::size_t(p)] + 1)];
        lakeCells[std::size_t(lakeOf[std::size_t(p)])] +=
            pieceRef[std::size_t(p)].end - pieceRef[std::size_t(p)].begin;
    }
    for (std::int64_t l = 0; l < lakeCount; ++l)
        lakeStart[std::size_t(l + 1)] += lakeStart[std::size_t(l)];
    {
        std::vector<std::int64_t> fillAt(lakeStart.begin(), lakeStart.end() - 1);
        for (std::int64_t p = 0; p < pieces; ++p)
            lakePieces[std::size_t(fillAt[std::size_t(lakeOf[std::size_t(p)])]++)] = p;
    }
    std::vector<std::int64_t> lakeOrder(static_cast<std::size_t>(lakeCount));
    std::iota(lakeOrder.begin(), lakeOrder.end(), 0);
    std::stable_sort(lakeOrder.begin(), lakeOrder.end(), [&](std::int64_t a, std::int64_t b) {
        return lakeCells[std::size_t(a)] > lakeCells[std::size_t(b)];
    });

    // 2. Each lake on its own. `slot` maps a cell to its place in its lake's sorted list and is
    // written only at raised cells.
    raster::detail::CellBuffer<std::int32_t> slotBuffer{std::size_t(n)};
    std::int32_t* slot = slotBuffer.data();
    T* out = dem.Data();
#pragma omp parallel if (parallel)
    {
        struct Node {
            double minimum;
            std::int64_t parent = -1;
            bool filled = false;
            double spill = 0.0;
        };
        std::vector<Node> nodes;
        std::vector<Idx> order;
        constexpr std::int32_t kNone = -1;
        std::vector<std::int32_t> uf, nodeOfRoot, cellNode;
        std::vector<std::int32_t> roots;
        std::vector<double> level;
        auto findCell = [&](std::int32_t x) {
            std::int32_t root = x;
            while (uf[std::size_t(root)] != root)
                root = uf[std::size_t(root)];
            while (uf[std::size_t(x)] != root) {
                const std::int32_t next = uf[std::size_t(x)];
                uf[std::size_t(x)] = root;
                x = next;
            }
            return root;
        };
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t q = 0; q < lakeCount; ++q) {
            if (cancel.Stopped())
                continue;
            const std::int64_t lake = lakeOrder[std::size_t(q)];
            order.clear();
            for (std::int64_t k = lakeStart[std::size_t(lake)];
                 k < lakeStart[std::size_t(lake + 1)]; ++k) {
                const PieceRef& p = pieceRef[std::size_t(lakePieces[std::size_t(k)])];
                const auto& list = cells[std::size_t(p.strip)];
                order.insert(order.end(), list.begin() + p.begin, list.begin() + p.end);
            }
            std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
                return z[a] < z[b] || (z[a] == z[b] && a < b);
            });
            const auto m = std::int32_t(order.size());
            for (std::int32_t k = 0; k < m; ++k)
                slot[order[std::size_t(k)]] = k;
            uf.assign(std::size_t(m), kNone);
            nodeOfRoot.assign(std::size_t(m), kNone);
            cellNode.assign(std::size_t(m), kNone);
            nodes.clear();
            for (std::int32_t k = 0; k < m; ++k) {
                const std::int64_t i = order[std::size_t(k)];
                const double h = double(z[i]);
                roots.clear();
                for (const std::int64_t off : offset) {
                    const std::int64_t j = i + off;
                    if (mark[j] == 0)
                        continue; // not in the lake
                    const std::int32_t sj = slot[j];
                    if (uf[std::size_t(sj)] == kNone)
                        continue; // not flooded yet
                    const std::int32_t root = findCell(sj);
                    if (std::find(roots.begin(), roots.end(), root) == roots.end())
                        roots.push_back(root);
                }
                uf[std::size_t(k)] = k;
                if (roots.size() == 1) {
                    uf[std::size_t(k)] = roots[0];
                    cellNode[std::size_t(k)] = nodeOfRoot[std::size_t(roots[0])];
                    continue;
                }
                // Depressions that meet below h spill into each other at h.
                int below = 0;
                for (const std::int32_t root : roots)
                    below += nodes[std::size_t(nodeOfRoot[std::size_t(root)])].minimum < h ? 1 : 0;
                const bool spills = below >= 2;
                Node merged{h};
                const auto mergedId = std::int64_t(nodes.size());
                for (const std::int32_t root : roots) {
                    Node& child = nodes[std::size_t(nodeOfRoot[std::size_t(root)])];
                    merged.minimum = std::min(merged.minimum, child.minimum);
                    if (spills && child.minimum < h) {
                        child.spill = h;
                        child.filled = h - child.minimum <= zLimit;
                    }
                    child.parent = mergedId;
                    uf[std::size_t(root)] = k;
                }
                nodes.push_back(merged);
                nodeOfRoot[std::size_t(k)] = std::int32_t(mergedId);
                cellNode[std::size_t(k)] = std::int32_t(mergedId);
            }
            // The lake is one depression now, and spills at its level.
            {
                const double h = double(full[order[0]]);
                Node& top = nodes[std::size_t(nodeOfRoot[std::size_t(findCell(0))])];
                if (top.minimum < h) {
                    top.spill = h;
                    top.filled = h - top.minimum <= zLimit;
                }
            }
            // Parents come after their children, so one backward pass settles every level. A
            // node takes the level of its parent whenever that has one: a merge that did not
            // spill is never filled itself, yet passes on the level of a filled ancestor.
            constexpr double kNoLevel = -std::numeric_limits<double>::infinity();
            level.assign(nodes.size(), kNoLevel);
            for (auto id = std::int64_t(nodes.size()) - 1; id >= 0; --id) {
                const Node& node = nodes[std::size_t(id)];
                if (node.parent >= 0 && level[std::size_t(node.parent)] != kNoLevel)
                    level[std::size_t(id)] = level[std::size_t(node.parent)];
                else if (node.filled)
                    level[std::size_t(id)] = node.spill;
            }
            for (std::int32_t k = 0; k < m; ++k) {
                const std::int64_t i = order[std::size_t(k)];
                const double l = level[std::size_t(cellNode[std::size_t(k)])];
                out[i] = l > double(z[i]) ? T(l) : z[i];
            }
        }
    }
}

template <class T>
void LimitedFill(Grid<T>& dem, double zLimit, int strips, detail::CancelPoints& cancel)
{
    if (dem.CellCount() <= std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        LimitedFillImpl<T, std::uint32_t>(dem, zLimit, strips, cancel);
    else
        LimitedFillImpl<T, std::int64_t>(dem, zLimit, strips, cancel);
}

// Fill without a limit: in tiles, on all cores, when the grid is large enough to pay for them;
// the tiles keep the working memory to a few bytes per cell of a tile on each thread. Tiles of
// 512 x 512 cells: a thread's copy of one (1.9 MB) stays in its core's cache.
constexpr std::int64_t kFillTileSide = 512;

template <class T> void FillFull(Grid<T>& dem, detail::CancelPoints& cancel)
{
    if (dem.CellCount() >= detail::kParallelCells)
        detail::FillInTiles(dem, kFillTileSide, kFillTileSide, cancel);
    else
        PriorityFlood<T, std::uint32_t>(dem, cancel);
}

} // namespace

template <class T> void Fill(Grid<T>& dem, std::optional<double> zLimit)
{
    const WorkThreadsScope workThreads(dem.CellCount());
    detail::RequireCells(dem.Geometry(), "Fill", "the surface raster");
    if (zLimit && !(*zLimit >= 0.0))
        detail::HydrologyError(errors::kInvalidArgument, "Fill",
                               "the z-limit must be a number of at least 0.");
    detail::WriteNoDataAtNonFinite(dem);
    detail::CancelPoints cancel("Fill");
    if (zLimit && std::isfinite(*zLimit))
        LimitedFill(dem, *zLimit, OperatorThreadCount(), cancel);
    else
        FillFull(dem, cancel);
    cancel.Check();
}

template void Fill(Grid<std::uint8_t>&, std::optional<double>);
template void Fill(Grid<std::int16_t>&, std::optional<double>);
template void Fill(Grid<std::int32_t>&, std::optional<double>);
template void Fill(Grid<float>&, std::optional<double>);
template void Fill(Grid<double>&, std::optional<double>);

namespace detail
{

template <class T> void LimitedFillInStrips(Grid<T>& dem, double zLimit, int strips)
{
    CancelPoints cancel("Fill");
    LimitedFill(dem, zLimit, std::max(1, strips), cancel);
}
template void LimitedFillInStrips(Grid<float>&, double, int);

} // namespace detail

AnyGrid Fill(const GridRef& surface, std::optional<double> zLimit)
{
    detail::RequireCells(surface.Geometry(), "Fill", surface.Name("the surface raster"));
    AnyGrid result = surface.Copy();
    std::visit([&](auto& g) { Fill(g, zLimit); }, result.Cells());
    return result;
}

} // namespace platform::analysis
