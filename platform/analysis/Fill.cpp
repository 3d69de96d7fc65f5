#include "platform/analysis/Fill.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/D8.h"
#include "platform/analysis/FillStrips.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/NonFiniteCells.h"
#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <numeric>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace platform::analysis
{
namespace
{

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

// Unsigned keys in the order of the elevations, for RadixQueue: floating-point bits with the sign
// flipped (and all bits of negative values), integers with the sign bit flipped.
template <class T> auto OrderedKey(T v)
{
    if constexpr (std::is_same_v<T, double>) {
        const auto b = std::bit_cast<std::uint64_t>(v);
        return (b >> 63) != 0 ? ~b : b | (std::uint64_t(1) << 63);
    } else if constexpr (std::is_same_v<T, float>) {
        const auto b = std::bit_cast<std::uint32_t>(v);
        return (b >> 31) != 0 ? ~b : b | 0x80000000U;
    } else if constexpr (std::is_signed_v<T>) {
        return std::uint32_t(std::int64_t(v) - std::int64_t(std::numeric_limits<T>::lowest()));
    } else {
        return std::uint32_t(v);
    }
}

// A monotone priority queue (a radix heap: Ahuja, Mehlhorn, Orlin & Tarjan 1990, "Faster
// algorithms for the shortest path problem", Journal of the ACM 37, 213-223): keys pushed are
// never below the last one popped, which holds for a flood that only ever pushes cells above
// the level it is at. A key goes to the bucket of the highest bit in which it differs from the
// last key popped; a pop empties the lowest bucket, so each entry moves down at most once per
// bit. Much cheaper than a binary heap's comparisons and moves, which dominate the fill.
template <class K, class Idx> class RadixQueue
{
  public:
    bool Empty() const { return m_count == 0; }
    void Push(K key, Idx cell)
    {
        m_bucket[BucketOf(key)].push_back({key, cell});
        ++m_count;
    }
    // The cell of a lowest key.
    Idx Pop()
    {
        if (m_bucket[0].empty()) {
            std::size_t b = 1;
            while (m_bucket[b].empty())
                ++b;
            auto& from = m_bucket[b];
            K lowest = from[0].key;
            for (const Entry& e : from)
                lowest = std::min(lowest, e.key);
            m_last = lowest;
            for (const Entry& e : from)
                m_bucket[BucketOf(e.key)].push_back(e);
            from.clear();
        }
        const Idx cell = m_bucket[0].back().cell;
        m_bucket[0].pop_back();
        --m_count;
        return cell;
    }

  private:
    static constexpr int kBits = int(sizeof(K)) * 8;
    struct Entry {
        K key;
        Idx cell;
    };
    std::size_t BucketOf(K key) const
    {
        return key == m_last ? 0 : std::size_t(kBits - std::countl_zero(K(key ^ m_last)));
    }
    std::array<std::vector<Entry>, kBits + 1> m_bucket;
    K m_last = 0;
    std::size_t m_count = 0;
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

// The parallel fill of Barnes (2016), "Parallel priority-flood depression filling for trillion
// cell digital elevation models", Computers & Geosciences 96, 56-68,
// doi:10.1016/j.cageo.2016.07.001, on horizontal strips:
// 1. each strip is flooded on its own from its true outlets (label 0, "the ocean") and from the
//    cells of its border rows (one label each), every cell taking the label of the seed that
//    reached it;
// 2. neighbouring cells of different labels, within a strip or across a border, join their
//    labels by an edge at the higher of their two local levels (kept at its lowest);
// 3. a priority-flood over that graph from the ocean gives every label the level its water must
//    reach;
// 4. every cell ends at the higher of its local level and its label's level.
template <class T> void FillInStripsImpl(Grid<T>& dem, int strips, detail::CancelPoints& cancel)
{
    const std::int64_t rows = dem.Rows(), cols = dem.Cols(), n = dem.CellCount();
    const bool parallel = n >= detail::kParallelCells;
    strips = int(std::clamp<std::int64_t>(strips, 1, rows));
    const std::int64_t stripRows = (rows + strips - 1) / strips;
    strips = int((rows + stripRows - 1) / stripRows);
    // state: 0 open, 1 closed, 2 a true outlet not yet flooded, 3 NoData (kKind), and whether the
    // cell is in the first or the last column (kSide), so that the flood tells the cells whose
    // eight neighbours all lie in their strip without dividing a cell's number into its row and
    // column. Set, with the labels (none yet), on all threads rather than cleared on one first.
    constexpr std::uint8_t kKind = 0x03, kSide = 0x10;
    raster::detail::CellBuffer<std::uint8_t> stateBuffer{std::size_t(n)};
    raster::detail::CellBuffer<std::int32_t> labelBuffer{std::size_t(n)};
    std::uint8_t* state = stateBuffer.data();
    std::int32_t* label = labelBuffer.data();
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < cols; ++c) {
            const std::int64_t i = r * cols + c;
            const std::uint8_t side = c == 0 || c == cols - 1 ? kSide : 0;
            state[i] = side;
            label[i] = -1;
            if (dem.IsNoData(i)) {
                state[i] = side | 3;
                continue;
            }
            for (int k = 0; k < 8; ++k) {
                const std::int64_t nr = r + d8::kRow[std::size_t(k)];
                const std::int64_t nc = c + d8::kCol[std::size_t(k)];
                if (!dem.Contains(nr, nc) || dem.IsNoData(nr, nc)) {
                    state[i] = side | 2;
                    break;
                }
            }
        }
    // Labels of border cells: strip s numbers its border cells from labelBase[s] on, its top row
    // first; a strip of one row between two others has one border row.
    auto hasTop = [&](std::int64_t s) { return s > 0; };
    auto hasBottom = [&](std::int64_t s) { return s < strips - 1; };
    auto lastRow = [&](std::int64_t s) { return std::min(rows, (s + 1) * stripRows) - 1; };
    std::vector<std::int64_t> labelBase(std::size_t(strips) + 1, 1);
    for (int s = 0; s < strips; ++s) {
        const bool shared = hasTop(s) && hasBottom(s) && lastRow(s) == s * stripRows;
        const std::int64_t borderRows =
            (hasTop(s) ? 1 : 0) + (hasBottom(s) ? 1 : 0) - (shared ? 1 : 0);
        labelBase[std::size_t(s) + 1] = labelBase[std::size_t(s)] + borderRows * cols;
    }
    if (labelBase[std::size_t(strips)] > std::numeric_limits<std::int32_t>::max())
        detail::HydrologyError(errors::kNotSupported, "Fill", "the surface raster is too wide.");
    using Edge = std::pair<std::uint64_t, T>; // (labels a < b packed, spill level)
    auto stripEdges = std::vector<std::vector<Edge>>(std::size_t(strips));
    auto borderEdges = std::vector<std::vector<Edge>>(std::size_t(strips));
    auto key = [](std::int64_t a, std::int64_t b) {
        if (a > b)
            std::swap(a, b);
        return (std::uint64_t(a) << 32) | std::uint64_t(b);
    };
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
    for (int s = 0; s < strips; ++s) {
        const std::int64_t r0 = s * stripRows, r1 = std::min(rows, r0 + stripRows);
        // Cell numbers fit 32 bits: Fill takes this form only for grids that allow them.
        RadixQueue<decltype(OrderedKey(T{})), std::int32_t> open;
        const std::int64_t base = labelBase[std::size_t(s)];
        for (std::int64_t r = r0; r < r1; ++r)
            for (std::int64_t c = 0; c < cols; ++c) {
                const std::int64_t i = r * cols + c;
                auto& st = state[i];
                if ((st & kKind) == 3)
                    continue;
                const bool border = (r == r0 && s > 0) || (r == r1 - 1 && s < strips - 1);
                if ((st & kKind) == 2) {
                    label[i] = 0;
                } else if (border) {
                    const bool top = hasTop(s) && r == r0;
                    label[i] = std::int32_t(base + (top ? c : (hasTop(s) ? cols : 0) + c));
                } else {
                    continue;
                }
                st = (st & kSide) | 1;
                open.Push(OrderedKey(dem[i]), std::int32_t(i));
            }
        const std::array<std::int64_t, 8> offset = d8::NeighbourOffsets(cols);
        // Cells of the rows between the strip's first and last, neither first nor last in their
        // row, have all eight neighbours in the strip.
        const std::int64_t innerBegin = (r0 + 1) * cols, innerEnd = (r1 - 1) * cols;
        std::vector<std::int64_t> pit;
        for (std::uint32_t pops = 0; !open.Empty(); ++pops) {
            if (pops % 4096 == 0 && cancel.Stopped())
                break;
            const std::int64_t start = open.Pop();
            pit.assign(1, start);
            for (std::size_t head = 0; head < pit.size(); ++head) {
                const std::int64_t p = pit[head];
                const T zp = dem[p];
                auto reach = [&](std::int64_t q) {
                    if ((state[q] & kKind) != 0)
                        return;
                    state[q] |= 1;
                    label[q] = label[p];
                    if (dem[q] <= zp) {
                        dem[q] = zp;
                        pit.push_back(q);
                    } else {
                        open.Push(OrderedKey(dem[q]), std::int32_t(q));
                    }
                };
                if (p >= innerBegin && p < innerEnd && (state[p] & kSide) == 0) {
                    for (const std::int64_t off : offset)
                        reach(p + off);
                    continue;
                }
                const std::int64_t r = p / cols, c = p % cols;
                for (std::size_t k = 0; k < 8; ++k) {
                    const std::int64_t nr = r + d8::kRow[k], nc = c + d8::kCol[k];
                    if (nr >= r0 && nr < r1 && nc >= 0 && nc < cols)
                        reach(nr * cols + nc);
                }
            }
        }
        // Spill edges inside the strip (each pair once: east, south-east, south, south-west).
        std::unordered_map<std::uint64_t, T> lowest;
        for (std::int64_t r = r0; r < r1; ++r)
            for (std::int64_t c = 0; c < cols; ++c) {
                const std::int64_t i = r * cols + c;
                const std::int32_t a = label[i];
                if (a < 0)
                    continue;
                for (int k = 0; k < 4; ++k) {
                    const std::int64_t nr = r + d8::kRow[std::size_t(k)];
                    const std::int64_t nc = c + d8::kCol[std::size_t(k)];
                    if (nr >= r1 || nc < 0 || nc >= cols)
                        continue;
                    const std::int32_t b = label[nr * cols + nc];
                    if (b < 0 || b == a)
                        continue;
                    const T w = std::max(dem[i], dem[nr * cols + nc]);
                    auto [it, added] = lowest.try_emplace(key(a, b), w);
                    if (!added && w < it->second)
                        it->second = w;
                }
            }
        stripEdges[std::size_t(s)].assign(lowest.begin(), lowest.end());
    }
    // What is left joins the strips' floods: not worth doing for a run that stops.
    if (cancel.Stopped())
        return;
        // Edges across the borders, each border's by a thread of its own.
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
    for (int s = 1; s < strips; ++s) {
        auto& edges = borderEdges[std::size_t(s)];
        const std::int64_t r = s * stripRows; // first row of strip s; the row above ends s - 1
        for (std::int64_t c = 0; c < cols; ++c) {
            const std::int64_t i = r * cols + c;
            const std::int32_t a = label[i];
            if (a < 0)
                continue;
            for (std::int64_t dc = -1; dc <= 1; ++dc) {
                if (c + dc < 0 || c + dc >= cols)
                    continue;
                const std::int64_t j = i - cols + dc;
                const std::int32_t b = label[j];
                if (b >= 0 && b != a)
                    edges.emplace_back(key(a, b), std::max(dem[i], dem[j]));
            }
        }
    }
    // The graph of the labels in compressed rows: the edges of label a are to[first[a]] to
    // to[first[a + 1] - 1]. A list per label was slower than the floods themselves: a few
    // allocations for each of the million labels of a 100 M grid.
    const std::int64_t labelCount = labelBase[std::size_t(strips)];
    std::vector<std::int64_t> first(std::size_t(labelCount) + 1, 0);
    // The lists of edges on all threads, each list by one; the order of a label's edges does not
    // change the levels, which are the least over all ways.
    std::vector<const std::vector<Edge>*> lists;
    for (const auto* all : {&stripEdges, &borderEdges})
        for (const auto& edges : *all)
            lists.push_back(&edges);
    auto forEachEdge = [&](auto&& fn) {
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
        for (std::size_t l = 0; l < lists.size(); ++l)
            for (const auto& [k, w] : *lists[l])
                fn(std::int32_t(k >> 32), std::int32_t(k & 0xffffffffU), w);
    };
    auto take = [](std::int64_t& slot) {
        return std::atomic_ref(slot).fetch_add(1, std::memory_order_relaxed);
    };
    forEachEdge([&](std::int32_t a, std::int32_t b, T) {
        take(first[std::size_t(a) + 1]);
        take(first[std::size_t(b) + 1]);
    });
    std::partial_sum(first.begin(), first.end(), first.begin());
    std::vector<std::int32_t> to(std::size_t(first.back()));
    std::vector<T> spill(std::size_t(first.back()));
    {
        std::vector<std::int64_t> next(first.begin(), first.end() - 1);
        forEachEdge([&](std::int32_t a, std::int32_t b, T w) {
            const auto ea = std::size_t(take(next[std::size_t(a)]));
            const auto eb = std::size_t(take(next[std::size_t(b)]));
            to[ea] = b;
            spill[ea] = w;
            to[eb] = a;
            spill[eb] = w;
        });
    }
    stripEdges = {};
    borderEdges = {};
    // The levels of the labels: a priority-flood over the graph from the ocean, the level of a
    // label the lowest over its ways to the ocean of the highest spill on the way. Levels only
    // rise along the flood, so the radix heap of the cells' floods serves here too.
    std::vector<T> labelLevel(std::size_t(labelCount), std::numeric_limits<T>::max());
    std::vector<std::uint8_t> done(std::size_t(labelCount), 0);
    {
        RadixQueue<decltype(OrderedKey(T{})), std::int32_t> open;
        labelLevel[0] = std::numeric_limits<T>::lowest();
        open.Push(OrderedKey(labelLevel[0]), 0);
        while (!open.Empty()) {
            const std::int32_t a = open.Pop();
            if (done[std::size_t(a)])
                continue;
            done[std::size_t(a)] = 1;
            const T level = labelLevel[std::size_t(a)];
            for (auto e = std::size_t(first[std::size_t(a)]);
                 e < std::size_t(first[std::size_t(a) + 1]); ++e) {
                const std::int32_t b = to[e];
                const T candidate = std::max(level, spill[e]);
                if (candidate < labelLevel[std::size_t(b)]) {
                    labelLevel[std::size_t(b)] = candidate;
                    open.Push(OrderedKey(candidate), b);
                }
            }
        }
    }
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t a = label[i];
        if (a > 0 && labelLevel[std::size_t(a)] > dem[i])
            dem[i] = labelLevel[std::size_t(a)];
    }
}

// Fill without a limit: in strips on all cores when the grid is large enough to pay for them.
// A strip per thread, and one per 8192 cells at most: more strips balance the threads better but
// give more border cells, each a label of the graph that joins the strips. As measured on fractal
// surfaces of 65,536 cells to 100 M on fifteen threads: four strips a thread were a third slower
// at 100 M cells and twice as slow at 1 M; from 65,536 cells up the strips were three times as
// fast as one thread.
template <class T> void FillFull(Grid<T>& dem, detail::CancelPoints& cancel)
{
    if (OperatorThreadCount() > 1 && dem.CellCount() >= detail::kParallelCells &&
        dem.CellCount() <= std::numeric_limits<std::int32_t>::max())
        FillInStripsImpl(dem, OperatorThreadCount(dem.CellCount(), 1 << 13), cancel);
    else if ((dem.Cols() + 2) * (dem.Rows() + 2) <= std::int64_t(UINT32_MAX))
        PriorityFlood<T, std::uint32_t>(dem, cancel);
    else
        PriorityFlood<T, std::int64_t>(dem, cancel);
}

} // namespace

template <class T> void Fill(Grid<T>& dem, std::optional<double> zLimit)
{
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

template <class T> void FillInStrips(Grid<T>& dem, int strips)
{
    CancelPoints cancel("Fill");
    FillInStripsImpl(dem, strips, cancel);
}
template void FillInStrips(Grid<float>&, int);
template void FillInStrips(Grid<std::int32_t>&, int);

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
