#include "platform/analysis/Fill.h"

#include "platform/analysis/D8.h"
#include "platform/analysis/FillStrips.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>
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

// Idx is the type of the cell numbers in the queues: 32 bits halve the queues' memory traffic
// on any grid that fits.
template <class T, class Idx> void PriorityFlood(Grid<T>& dem)
{
    PaddedSurface<T> s(dem);
    auto& z = s.z;
    auto& closed = s.closed;
    const auto& offset = s.offset;
    using Entry = std::pair<T, Idx>;
    // Lowest elevation first. The filled surface is unique, so the order among equals is free.
    auto later = [](const Entry& a, const Entry& b) { return a.first > b.first; };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> open(later);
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
            open.emplace(z[std::size_t(p)], p);
        }
    }
    std::vector<Idx> pit;   // cells of the depression being filled, all at one level
    std::vector<Idx> slope; // cells above the current level, final as they are
    while (!open.empty()) {
        const auto [level, start] = open.top();
        open.pop();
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
                open.emplace(zp, Idx(p));
        }
    }
    s.CopyBack(dem);
}

// Fill with a depth limit. Cells join the flood in ascending order; a union-find keeps the
// current depressions (nodes of a merge tree). A depression spills when it meets another one or
// an outlet; it is filled when its depth at that moment is at most the limit. A parent is never
// shallower than its children, so each cell ends at the spill level of its highest filled
// ancestor.
// Idx numbers cells in the arrays: 32 bits where the grid allows, which halves their memory.
template <class T, class Idx> void LimitedFill(Grid<T>& dem, double zLimit)
{
    const std::int64_t cols = dem.Cols(), rows = dem.Rows(), n = dem.CellCount();
    std::vector<Idx> order;
    order.reserve(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i)
        if (!dem.IsNoData(i))
            order.push_back(Idx(i));
    // Ascending elevation, row-major among equals (as a stable sort would give, without its
    // buffer).
    std::sort(order.begin(), order.end(),
              [&](Idx a, Idx b) { return dem[a] < dem[b] || (dem[a] == dem[b] && a < b); });

    struct Node {
        double minimum;
        bool drained;
        std::int64_t parent = -1;
        bool filled = false;
        double spill = 0.0;
    };
    std::vector<Node> nodes;
    constexpr Idx kNone = std::numeric_limits<Idx>::max();
    std::vector<Idx> uf(std::size_t(n), kNone);         // union-find over cells
    std::vector<Idx> nodeOfRoot(std::size_t(n), kNone); // current node of a root cell
    std::vector<Idx> cellNode(std::size_t(n), kNone);   // node a cell joined
    auto find = [&](std::int64_t x) {
        std::int64_t root = x;
        while (std::int64_t(uf[std::size_t(root)]) != root)
            root = std::int64_t(uf[std::size_t(root)]);
        while (std::int64_t(uf[std::size_t(x)]) != root) {
            const std::int64_t next = std::int64_t(uf[std::size_t(x)]);
            uf[std::size_t(x)] = Idx(root);
            x = next;
        }
        return root;
    };
    std::vector<std::int64_t> roots;
    for (const std::int64_t i : order) {
        const std::int64_t r = i / cols, c = i % cols;
        const double h = double(dem[i]);
        bool outlet = false;
        roots.clear();
        for (int k = 0; k < 8; ++k) {
            const std::int64_t nr = r + d8::kRow[std::size_t(k)], nc = c + d8::kCol[std::size_t(k)];
            if (!dem.Contains(nr, nc) || dem.IsNoData(nr, nc)) {
                outlet = true;
                continue;
            }
            const std::int64_t j = nr * cols + nc;
            if (uf[std::size_t(j)] == kNone)
                continue; // not flooded yet
            const std::int64_t root = find(j);
            if (std::find(roots.begin(), roots.end(), root) == roots.end())
                roots.push_back(root);
        }
        uf[std::size_t(i)] = Idx(i);
        if (roots.size() == 1 && !outlet) {
            uf[std::size_t(i)] = Idx(roots[0]);
            cellNode[std::size_t(i)] = nodeOfRoot[std::size_t(roots[0])];
            continue;
        }
        // A depression spills at h when it meets an outlet or another depression below h.
        // Cells at h that are not yet part of a depression are merely covered by the water.
        int below = 0;
        bool spills = outlet;
        for (const std::int64_t root : roots) {
            const Node& child = nodes[std::size_t(nodeOfRoot[std::size_t(root)])];
            below += child.minimum < h ? 1 : 0;
            spills = spills || child.drained;
        }
        spills = spills || below >= 2;
        Node merged{h, outlet};
        const std::int64_t mergedId = std::int64_t(nodes.size());
        for (const std::int64_t root : roots) {
            Node& child = nodes[std::size_t(nodeOfRoot[std::size_t(root)])];
            merged.minimum = std::min(merged.minimum, child.minimum);
            merged.drained = merged.drained || child.drained;
            if (spills && !child.drained && child.minimum < h) {
                child.spill = h;
                child.filled = h - child.minimum <= zLimit;
            }
            child.parent = mergedId;
            uf[std::size_t(root)] = Idx(i);
        }
        nodes.push_back(merged);
        nodeOfRoot[std::size_t(i)] = Idx(mergedId);
        cellNode[std::size_t(i)] = Idx(mergedId);
    }
    // Parents come after their children, so one backward pass settles every node's level.
    std::vector<double> level(nodes.size(), -std::numeric_limits<double>::infinity());
    for (std::int64_t id = std::int64_t(nodes.size()) - 1; id >= 0; --id) {
        const Node& node = nodes[std::size_t(id)];
        if (node.parent >= 0 && nodes[std::size_t(node.parent)].filled)
            level[std::size_t(id)] = level[std::size_t(node.parent)];
        else if (node.filled)
            level[std::size_t(id)] = node.spill;
    }
    (void)rows;
    for (const std::int64_t i : order) {
        const double l = level[std::size_t(cellNode[std::size_t(i)])];
        if (l > double(dem[i]))
            dem[i] = T(l);
    }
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
template <class T> void FillInStripsImpl(Grid<T>& dem, int strips)
{
    const std::int64_t rows = dem.Rows(), cols = dem.Cols(), n = dem.CellCount();
    strips = int(std::clamp<std::int64_t>(strips, 1, rows));
    const std::int64_t stripRows = (rows + strips - 1) / strips;
    strips = int((rows + stripRows - 1) / stripRows);
    // state: 0 open, 1 closed, 2 a true outlet not yet flooded, 3 NoData.
    std::vector<std::uint8_t> state(std::size_t(n), 0);
#pragma omp parallel for schedule(static) if (n >= detail::kParallelCells)
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < cols; ++c) {
            const std::int64_t i = r * cols + c;
            if (dem.IsNoData(i)) {
                state[std::size_t(i)] = 3;
                continue;
            }
            for (int k = 0; k < 8; ++k) {
                const std::int64_t nr = r + d8::kRow[std::size_t(k)];
                const std::int64_t nc = c + d8::kCol[std::size_t(k)];
                if (!dem.Contains(nr, nc) || dem.IsNoData(nr, nc)) {
                    state[std::size_t(i)] = 2;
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
    std::vector<std::int32_t> label(std::size_t(n), -1);
    using Edge = std::pair<std::uint64_t, T>; // (labels a < b packed, spill level)
    auto stripEdges = std::vector<std::vector<Edge>>(std::size_t(strips));
    auto key = [](std::int64_t a, std::int64_t b) {
        if (a > b)
            std::swap(a, b);
        return (std::uint64_t(a) << 32) | std::uint64_t(b);
    };
#pragma omp parallel for schedule(dynamic, 1) if (n >= detail::kParallelCells)
    for (int s = 0; s < strips; ++s) {
        const std::int64_t r0 = s * stripRows, r1 = std::min(rows, r0 + stripRows);
        using Entry = std::pair<T, std::int64_t>;
        auto later = [](const Entry& a, const Entry& b) { return a.first > b.first; };
        std::priority_queue<Entry, std::vector<Entry>, decltype(later)> open(later);
        const std::int64_t base = labelBase[std::size_t(s)];
        for (std::int64_t r = r0; r < r1; ++r)
            for (std::int64_t c = 0; c < cols; ++c) {
                const std::int64_t i = r * cols + c;
                auto& st = state[std::size_t(i)];
                if (st == 3)
                    continue;
                const bool border = (r == r0 && s > 0) || (r == r1 - 1 && s < strips - 1);
                if (st == 2) {
                    label[std::size_t(i)] = 0;
                } else if (border) {
                    const bool top = hasTop(s) && r == r0;
                    label[std::size_t(i)] =
                        std::int32_t(base + (top ? c : (hasTop(s) ? cols : 0) + c));
                } else {
                    continue;
                }
                st = 1;
                open.emplace(dem[i], i);
            }
        std::vector<std::int64_t> pit;
        while (!open.empty()) {
            const auto [level, start] = open.top();
            open.pop();
            pit.assign(1, start);
            for (std::size_t head = 0; head < pit.size(); ++head) {
                const std::int64_t p = pit[head];
                const std::int64_t r = p / cols, c = p % cols;
                const T zp = dem[p];
                for (int k = 0; k < 8; ++k) {
                    const std::int64_t nr = r + d8::kRow[std::size_t(k)];
                    const std::int64_t nc = c + d8::kCol[std::size_t(k)];
                    if (nr < r0 || nr >= r1 || nc < 0 || nc >= cols)
                        continue;
                    const std::int64_t q = nr * cols + nc;
                    if (state[std::size_t(q)] != 0)
                        continue;
                    state[std::size_t(q)] = 1;
                    label[std::size_t(q)] = label[std::size_t(p)];
                    if (dem[q] <= zp) {
                        dem[q] = zp;
                        pit.push_back(q);
                    } else {
                        open.emplace(dem[q], q);
                    }
                }
            }
        }
        // Spill edges inside the strip (each pair once: east, south-east, south, south-west).
        std::unordered_map<std::uint64_t, T> lowest;
        for (std::int64_t r = r0; r < r1; ++r)
            for (std::int64_t c = 0; c < cols; ++c) {
                const std::int64_t i = r * cols + c;
                const std::int32_t a = label[std::size_t(i)];
                if (a < 0)
                    continue;
                for (int k = 0; k < 4; ++k) {
                    const std::int64_t nr = r + d8::kRow[std::size_t(k)];
                    const std::int64_t nc = c + d8::kCol[std::size_t(k)];
                    if (nr >= r1 || nc < 0 || nc >= cols)
                        continue;
                    const std::int32_t b = label[std::size_t(nr * cols + nc)];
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
    // Edges across the borders, then the levels of the labels.
    const std::int64_t labelCount = labelBase[std::size_t(strips)];
    auto graph = std::vector<std::vector<std::pair<std::int64_t, T>>>(std::size_t(labelCount));
    auto addEdge = [&](std::int64_t a, std::int64_t b, T w) {
        graph[std::size_t(a)].emplace_back(b, w);
        graph[std::size_t(b)].emplace_back(a, w);
    };
    for (const auto& edges : stripEdges)
        for (const auto& [k, w] : edges)
            addEdge(std::int64_t(k >> 32), std::int64_t(k & 0xffffffffU), w);
    for (int s = 1; s < strips; ++s) {
        const std::int64_t r = s * stripRows; // first row of strip s; the row above ends s - 1
        for (std::int64_t c = 0; c < cols; ++c) {
            const std::int64_t i = r * cols + c;
            const std::int32_t a = label[std::size_t(i)];
            if (a < 0)
                continue;
            for (std::int64_t dc = -1; dc <= 1; ++dc) {
                if (c + dc < 0 || c + dc >= cols)
                    continue;
                const std::int64_t j = i - cols + dc;
                const std::int32_t b = label[std::size_t(j)];
                if (b >= 0 && b != a)
                    addEdge(a, b, std::max(dem[i], dem[j]));
            }
        }
    }
    std::vector<T> labelLevel(std::size_t(labelCount), std::numeric_limits<T>::max());
    std::vector<std::uint8_t> done(std::size_t(labelCount), 0);
    {
        using Entry = std::pair<T, std::int64_t>;
        auto later = [](const Entry& a, const Entry& b) { return a.first > b.first; };
        std::priority_queue<Entry, std::vector<Entry>, decltype(later)> open(later);
        labelLevel[0] = std::numeric_limits<T>::lowest();
        open.emplace(labelLevel[0], 0);
        while (!open.empty()) {
            const auto [level, a] = open.top();
            open.pop();
            if (done[std::size_t(a)])
                continue;
            done[std::size_t(a)] = 1;
            for (const auto& [b, w] : graph[std::size_t(a)]) {
                const T candidate = std::max(level, w);
                if (candidate < labelLevel[std::size_t(b)]) {
                    labelLevel[std::size_t(b)] = candidate;
                    open.emplace(candidate, b);
                }
            }
        }
    }
#pragma omp parallel for schedule(static) if (n >= detail::kParallelCells)
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t a = label[std::size_t(i)];
        if (a > 0 && labelLevel[std::size_t(a)] > dem[i])
            dem[i] = labelLevel[std::size_t(a)];
    }
}

} // namespace

template <class T> void Fill(Grid<T>& dem, std::optional<double> zLimit)
{
    detail::RequireCells(dem.Geometry(), "Fill", "the surface raster");
    if (zLimit && !(*zLimit >= 0.0))
        detail::HydrologyError(errors::kInvalidArgument, "Fill",
                               "the z-limit must be a number of at least 0.");
    if (zLimit && std::isfinite(*zLimit)) {
        if (dem.CellCount() < std::int64_t(UINT32_MAX))
            LimitedFill<T, std::uint32_t>(dem, *zLimit);
        else
            LimitedFill<T, std::int64_t>(dem, *zLimit);
    } else if (OperatorThreadCount() > 1 && dem.CellCount() >= (std::int64_t(1) << 20) &&
               dem.CellCount() <= std::numeric_limits<std::int32_t>::max())
        FillInStripsImpl(dem, 4 * OperatorThreadCount());
    else if ((dem.Cols() + 2) * (dem.Rows() + 2) <= std::int64_t(UINT32_MAX))
        PriorityFlood<T, std::uint32_t>(dem);
    else
        PriorityFlood<T, std::int64_t>(dem);
}

template void Fill(Grid<std::uint8_t>&, std::optional<double>);
template void Fill(Grid<std::int16_t>&, std::optional<double>);
template void Fill(Grid<std::int32_t>&, std::optional<double>);
template void Fill(Grid<float>&, std::optional<double>);
template void Fill(Grid<double>&, std::optional<double>);

namespace detail
{

template <class T> void FillInStrips(Grid<T>& dem, int strips) { FillInStripsImpl(dem, strips); }
template void FillInStrips(Grid<float>&, int);
template void FillInStrips(Grid<std::int32_t>&, int);

} // namespace detail

AnyGrid Fill(const GridRef& surface, std::optional<double> zLimit)
{
    detail::RequireCells(surface.Geometry(), "Fill", surface.Name("the surface raster"));
    AnyGrid result = surface.Copy();
    std::visit([&](auto& g) { Fill(g, zLimit); }, result.Cells());
    return result;
}

} // namespace platform::analysis
