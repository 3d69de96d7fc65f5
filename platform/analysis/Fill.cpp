#include "platform/analysis/Fill.h"

#include "platform/analysis/D8.h"
#include "platform/analysis/HydrologyInput.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>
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
template <class T> void LimitedFill(Grid<T>& dem, double zLimit)
{
    const std::int64_t cols = dem.Cols(), rows = dem.Rows(), n = dem.CellCount();
    std::vector<std::int64_t> order;
    order.reserve(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i)
        if (!dem.IsNoData(i))
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int64_t a, std::int64_t b) { return dem[a] < dem[b]; });

    struct Node {
        double minimum;
        bool drained;
        std::int64_t parent = -1;
        bool filled = false;
        double spill = 0.0;
    };
    std::vector<Node> nodes;
    std::vector<std::int64_t> uf(std::size_t(n), -1);         // union-find over cells
    std::vector<std::int64_t> nodeOfRoot(std::size_t(n), -1); // current node of a root cell
    std::vector<std::int64_t> cellNode(std::size_t(n), -1);   // node a cell joined
    auto find = [&](std::int64_t x) {
        std::int64_t root = x;
        while (uf[std::size_t(root)] != root)
            root = uf[std::size_t(root)];
        while (uf[std::size_t(x)] != root) {
            const std::int64_t next = uf[std::size_t(x)];
            uf[std::size_t(x)] = root;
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
            if (uf[std::size_t(j)] < 0)
                continue; // not flooded yet
            const std::int64_t root = find(j);
            if (std::find(roots.begin(), roots.end(), root) == roots.end())
                roots.push_back(root);
        }
        uf[std::size_t(i)] = i;
        if (roots.size() == 1 && !outlet) {
            uf[std::size_t(i)] = roots[0];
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
            uf[std::size_t(root)] = i;
        }
        nodes.push_back(merged);
        nodeOfRoot[std::size_t(i)] = mergedId;
        cellNode[std::size_t(i)] = mergedId;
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

} // namespace

template <class T> void Fill(Grid<T>& dem, std::optional<double> zLimit)
{
    detail::RequireCells(dem.Geometry(), "Fill", "the surface raster");
    if (zLimit && !(*zLimit >= 0.0))
        detail::HydrologyError(errors::kInvalidArgument, "Fill",
                               "the z-limit must be a number of at least 0.");
    if (zLimit && std::isfinite(*zLimit))
        LimitedFill(dem, *zLimit);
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

AnyGrid Fill(const GridRef& surface, std::optional<double> zLimit)
{
    detail::RequireCells(surface.Geometry(), "Fill", surface.Name("the surface raster"));
    AnyGrid result = surface.Copy();
    std::visit([&](auto& g) { Fill(g, zLimit); }, result.Cells());
    return result;
}

} // namespace platform::analysis
