// The fill of a large grid in tiles, on all cores, in the grid's own buffer: the parallel
// priority-flood of Barnes (2016), "Parallel priority-flood depression filling for trillion cell
// digital elevation models", Computers & Geosciences 96, 56-68, doi:10.1016/j.cageo.2016.07.001,
// in the form that keeps no label per cell of the grid:
// 1. each tile is flooded on its own in a small padded copy, from its true outlets (label 0, "the
//    ocean") and from the cells of its rim (one label each), every cell taking the label of the
//    seed that reached it; neighbouring cells of different labels join their labels by an edge at
//    the higher of their two levels (kept at its lowest). The tile's filled cells go back to the
//    grid and its labels are dropped: only the small graph of its rim's labels stays;
// 2. a priority-flood over the graph of all rims from the ocean gives every rim label the level
//    its water must reach. Rim cells of neighbouring tiles are joined there directly, from the
//    grid, as they are neighbours;
// 3. each tile raises, from the rim cells below their label's level, the cells that must reach
//    it: a neighbour of a raised cell that lies below the raised level drains through that cell
//    only, so it ends at the same level; every other cell is final after step 1.
// The working memory is three bytes per cell of a tile on each thread and a few words per rim
// cell, instead of a label and a state (5 bytes) per cell of the grid: reading a 100 M cell
// Float32 GeoTIFF, filling it and writing it took 491 MiB of peak memory instead of 1,006 (the
// grid itself 381). Tiles that fit a core's cache also flood faster than strips of whole rows
// did: 1.1-1.5 s against 1.9-2.5 s on a busy 15-core machine.
#include "platform/analysis/Cancel.h"
#include "platform/analysis/D8.h"
#include "platform/analysis/FillStrips.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/RadixQueue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace platform::analysis::detail
{
namespace
{

using raster::Grid;

// The place of cell (lr, lc) on the rim of an h x w tile: its first row, its last row, then the
// rest of its first and last columns; -1 inside the rim.
std::int64_t RimIndex(std::int64_t lr, std::int64_t lc, std::int64_t h, std::int64_t w)
{
    if (lr == 0)
        return lc;
    if (lr == h - 1)
        return w + lc;
    if (lc == 0)
        return 2 * w + lr - 1;
    if (lc == w - 1)
        return 2 * w + (h - 2) + lr - 1;
    return -1;
}

std::int64_t RimSize(std::int64_t h, std::int64_t w)
{
    return h == 1 ? w : 2 * w + (h - 2) * (w == 1 ? 1 : 2);
}

std::pair<std::int64_t, std::int64_t> RimCell(std::int64_t k, std::int64_t h, std::int64_t w)
{
    if (k < w)
        return {0, k};
    if (k < 2 * w)
        return {h - 1, k - w};
    k -= 2 * w;
    if (k < h - 2)
        return {k + 1, 0};
    return {k - (h - 2) + 1, w - 1};
}

// The lattice of tiles from the grid's north-west corner, those of the last row and column cut
// at the grid's edge. Labels: 0 the ocean, then the rim cells of each tile, `stride` labels a tile
// (those of a tile cut short partly unused) so that a label tells its tile by one division.
struct Tiles {
    std::int64_t rows = 0, cols = 0, tileRows = 0, tileCols = 0, down = 0, across = 0, stride = 0;

    Tiles(std::int64_t rows_, std::int64_t cols_, std::int64_t tileRows_, std::int64_t tileCols_)
        : rows(rows_), cols(cols_), tileRows(std::clamp<std::int64_t>(tileRows_, 1, rows_)),
          tileCols(std::clamp<std::int64_t>(tileCols_, 1, cols_)),
          down((rows + tileRows - 1) / tileRows), across((cols + tileCols - 1) / tileCols),
          stride(RimSize(tileRows, tileCols))
    {
    }
    std::int64_t Count() const { return down * across; }
    std::int64_t LabelCount() const { return 1 + Count() * stride; }
    std::int64_t FirstLabel(std::int64_t t) const { return 1 + t * stride; }
    std::int64_t Row0(std::int64_t t) const { return t / across * tileRows; }
    std::int64_t Col0(std::int64_t t) const { return t % across * tileCols; }
    std::int64_t Height(std::int64_t t) const { return std::min(tileRows, rows - Row0(t)); }
    std::int64_t Width(std::int64_t t) const { return std::min(tileCols, cols - Col0(t)); }
    std::int64_t TileOfLabel(std::int64_t label) const { return (label - 1) / stride; }
};

// What a rim cell is: a seed of its own label, an outlet (it floods as the ocean), or no cell of
// the rim's flood (NoData, or a label no cell has in a tile cut short).
enum RimKind : std::uint8_t { kRimSeed, kRimOutlet, kNotOnRim };

// The flood over the graph, by rim label: the level its water reaches, and whether that is final.
template <class T> struct RimLevel {
    T level = std::numeric_limits<T>::max();
    bool done = false;
};

// A data cell on the grid's edge or next to NoData: it drains off the grid as it is.
template <class T> bool IsOutlet(const Grid<T>& dem, std::int64_t r, std::int64_t c)
{
    if (r == 0 || c == 0 || r == dem.Rows() - 1 || c == dem.Cols() - 1)
        return true;
    for (std::size_t k = 0; k < 8; ++k)
        if (dem.IsNoData(r + d8::kRow[k], c + d8::kCol[k]))
            return true;
    return false;
}

// The labels of a tile that spill into each other, in compressed rows: those of local label a
// (0 the ocean, 1 + rim index the rim cells) are to[first[a]] to to[first[a + 1] - 1].
template <class T> struct TileGraph {
    std::vector<std::uint32_t> first;
    std::vector<std::uint16_t> to;
    std::vector<T> spill;
};

// The lowest spill level of each pair of a tile's labels met so far: open addressing on the pair
// (labels a < b packed), which a tile meets many times over along the line between two labels.
template <class T> class LowestSpills
{
  public:
    static constexpr std::uint32_t kEmpty = 0xffffffffU; // labels stay below 0xffff
    void Clear()
    {
        m_count = 0;
        m_key.assign(std::size_t(1) << 12, kEmpty);
        m_level.resize(m_key.size());
    }
    void Add(std::uint32_t key, T level)
    {
        const std::size_t mask = m_key.size() - 1;
        for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            if (m_key[i] == key) {
                m_level[i] = std::min(m_level[i], level);
                return;
            }
            if (m_key[i] == kEmpty) {
                m_key[i] = key;
                m_level[i] = level;
                if (++m_count * 2 > m_key.size())
                    Grow();
                return;
            }
        }
    }
    template <class Visit> void ForEach(Visit&& visit) const
    {
        for (std::size_t i = 0; i < m_key.size(); ++i)
            if (m_key[i] != kEmpty)
                visit(m_key[i], m_level[i]);
    }

  private:
    static std::size_t Hash(std::uint32_t key) { return std::size_t((key * 0x9e3779b1U) >> 8); }
    void Grow()
    {
        std::vector<std::uint32_t> keys(m_key.size() * 2, kEmpty);
        std::vector<T> levels(keys.size());
        std::swap(keys, m_key);
        std::swap(levels, m_level);
        const std::size_t mask = m_key.size() - 1;
        for (std::size_t j = 0; j < keys.size(); ++j) {
            if (keys[j] == kEmpty)
                continue;
            std::size_t i = Hash(keys[j]) & mask;
            while (m_key[i] != kEmpty)
                i = (i + 1) & mask;
            m_key[i] = keys[j];
            m_level[i] = levels[j];
        }
    }
    std::vector<std::uint32_t> m_key;
    std::vector<T> m_level;
    std::size_t m_count = 0;
};

// What a thread floods a tile in, kept from tile to tile: the state and label of each of the
// tile's cells, in a frame one cell wider on every side so that neighbour steps need no bounds
// checks. The elevations are raised in the grid itself.
template <class T> struct TileFlood {
    static constexpr std::uint8_t kOpen = 0, kClosed = 1, kNoFlow = 2; // kNoFlow: NoData, frame
    static constexpr std::uint16_t kOcean = 0;
    std::int64_t width = 0;
    std::vector<std::uint8_t> state;
    std::vector<std::uint16_t> label;
    RadixQueue<decltype(OrderedKey(T{})), std::uint32_t> open;
    CellRing pit; // cells of the depression being filled, to spread from
    LowestSpills<T> spills;

    // Floods tile t of dem in place and returns the graph of its labels; rims holds the kind of
    // each of its rim cells, by their labels.
    TileGraph<T> Run(Grid<T>& dem, const Tiles& tiles, std::int64_t t, const RimKind* rims,
                     CancelPoints& cancel)
    {
        const std::int64_t r0 = tiles.Row0(t), c0 = tiles.Col0(t);
        const std::int64_t h = tiles.Height(t), w = tiles.Width(t), cols = dem.Cols();
        width = w + 2;
        const auto size = std::size_t(width * (h + 2));
        state.assign(size, kNoFlow);
        label.resize(size);
        // The cell of the grid at frame place p; the frame's first data cell is the tile's first.
        T* const origin = dem.RowData(r0) + c0;
        const auto w32 = std::uint32_t(width);
        auto cell = [&](std::uint32_t p) -> T& {
            const std::uint32_t lr = p / w32;
            return origin[std::int64_t(lr - 1) * cols + std::int64_t(p - lr * w32) - 1];
        };
        for (std::int64_t lr = 0; lr < h; ++lr) {
            const T* src = origin + lr * cols;
            std::uint8_t* st = state.data() + (lr + 1) * width + 1;
            for (std::int64_t lc = 0; lc < w; ++lc)
                st[lc] = dem.IsNoDataValue(src[lc]) ? kNoFlow : kOpen;
        }
        const std::array<std::int64_t, 8> offset = d8::NeighbourOffsets(width);
        const std::array<std::int64_t, 8> gridOffset = d8::NeighbourOffsets(cols);
        // Seeds: the true outlets and the rim. A cell inside the rim has its eight neighbours in
        // the tile, so the tile's own states tell whether one of them is NoData.
        open.Clear();
        const RimKind* rimOf = rims + tiles.FirstLabel(t);
        for (std::int64_t lr = 0; lr < h; ++lr)
            for (std::int64_t lc = 0; lc < w; ++lc) {
                const std::int64_t p = (lr + 1) * width + lc + 1;
                if (state[std::size_t(p)] == kNoFlow)
                    continue;
                const std::int64_t rim = RimIndex(lr, lc, h, w);
                bool outlet = false;
                if (rim >= 0) {
                    outlet = rimOf[rim] == kRimOutlet;
                } else {
                    for (const std::int64_t off : offset)
                        outlet = outlet || state[std::size_t(p + off)] == kNoFlow;
                    if (!outlet)
                        continue;
                }
                state[std::size_t(p)] = kClosed;
                label[std::size_t(p)] = outlet ? kOcean : std::uint16_t(rim + 1);
                open.Push(OrderedKey(origin[lr * cols + lc]), std::uint32_t(p));
            }
        for (std::uint32_t pops = 0; !open.Empty(); ++pops) {
            if (pops % 4096 == 0 && cancel.Stopped())
                return {};
            pit.Push(open.Pop());
            while (!pit.Empty()) {
                const std::uint32_t p = pit.Pop();
                T* const zp = &cell(p);
                const T level = *zp;
                const std::uint16_t lp = label[p];
                for (std::size_t k = 0; k < 8; ++k) {
                    const auto q = std::uint32_t(std::int64_t(p) + offset[k]);
                    if (state[q] != kOpen)
                        continue;
                    state[q] = kClosed;
                    label[q] = lp;
                    T& zq = zp[gridOffset[k]];
                    if (zq <= level) {
                        zq = level;
                        pit.Push(q);
                    } else {
                        open.Push(OrderedKey(zq), q);
                    }
                }
            }
        }
        return Graph(origin, h, w, cols);
    }

    // The spill edges between the tile's labels (each pair of cells once: east, south-east,
    // south, south-west), the lowest of each pair of labels.
    TileGraph<T> Graph(const T* origin, std::int64_t h, std::int64_t w, std::int64_t cols)
    {
        spills.Clear();
        const std::array<std::int64_t, 4> forward = {1, width + 1, width, width - 1};
        const std::array<std::int64_t, 4> gridForward = {1, cols + 1, cols, cols - 1};
        for (std::int64_t lr = 0; lr < h; ++lr)
            for (std::int64_t lc = 0; lc < w; ++lc) {
                const std::int64_t p = (lr + 1) * width + lc + 1;
                if (state[std::size_t(p)] != kClosed)
                    continue;
                const std::uint16_t a = label[std::size_t(p)];
                const T* zp = origin + lr * cols + lc;
                for (std::size_t k = 0; k < 4; ++k) {
                    const auto q = std::size_t(p + forward[k]);
                    if (state[q] != kClosed || label[q] == a)
                        continue;
                    const std::uint16_t b = label[q];
                    spills.Add((std::uint32_t(std::min(a, b)) << 16) | std::max(a, b),
                               std::max(*zp, zp[gridForward[k]]));
                }
            }
        TileGraph<T> graph;
        const auto labels = std::size_t(RimSize(h, w)) + 1;
        graph.first.assign(labels + 1, 0);
        spills.ForEach([&](std::uint32_t k, T) {
            ++graph.first[(k >> 16) + 1];
            ++graph.first[(k & 0xffffU) + 1];
        });
        for (std::size_t a = 0; a < labels; ++a)
            graph.first[a + 1] += graph.first[a];
        graph.to.resize(graph.first.back());
        graph.spill.resize(graph.first.back());
        std::vector<std::uint32_t> next(graph.first.begin(), graph.first.end() - 1);
        spills.ForEach([&](std::uint32_t k, T s) {
            const auto a = std::uint16_t(k >> 16), b = std::uint16_t(k & 0xffffU);
            graph.to[next[a]] = b;
            graph.spill[next[a]++] = s;
            graph.to[next[b]] = a;
            graph.spill[next[b]++] = s;
        });
        return graph;
    }
};

} // namespace

template <class T>
void FillInTiles(Grid<T>& dem, std::int64_t tileRows, std::int64_t tileCols, CancelPoints& cancel)
{
    const WorkThreadsScope workThreads(dem.CellCount());
    const Tiles tiles(dem.Rows(), dem.Cols(), tileRows, tileCols);
    if (tiles.stride >= 0xffff)
        HydrologyError(errors::kNotSupported, "Fill", "the tiles of the fill are too large.");
    const bool parallel = dem.CellCount() >= kParallelCells;
    const std::int64_t count = tiles.Count(), labelCount = tiles.LabelCount();
    std::vector<TileGraph<T>> graphs(static_cast<std::size_t>(count));
    std::vector<RimKind> rims(static_cast<std::size_t>(labelCount), kNotOnRim);
    // The kinds of the rim cells, before any tile is flooded: a rim cell's neighbours in other
    // tiles are read here, never while their own tiles' floods raise them.
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t t = 0; t < count; ++t) {
        const std::int64_t h = tiles.Height(t), w = tiles.Width(t);
        for (std::int64_t k = 0; k < RimSize(h, w); ++k) {
            const auto [lr, lc] = RimCell(k, h, w);
            const std::int64_t r = tiles.Row0(t) + lr, c = tiles.Col0(t) + lc;
            if (!dem.IsNoData(r, c))
                rims[std::size_t(tiles.FirstLabel(t) + k)] =
                    IsOutlet(dem, r, c) ? kRimOutlet : kRimSeed;
        }
    }
    // 1. Each tile flooded on its own.
#pragma omp parallel if (parallel)
    {
        TileFlood<T> flood;
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t t = 0; t < count; ++t)
            if (!cancel.Stopped())
                graphs[std::size_t(t)] = flood.Run(dem, tiles, t, rims.data(), cancel);
    }
    if (cancel.Stopped())
        return;

    // The neighbours of a rim cell in other tiles, on their own tiles' rims: visit(label, spill)
    // for each, label 0 for an outlet.
    // Found from the rim cell's place in its tile, without dividing cell numbers: this runs for
    // every rim label in the flood over the graph, on one thread.
    auto acrossTiles = [&](std::int64_t label, auto&& visit) {
        const std::int64_t t = tiles.TileOfLabel(label);
        const std::int64_t tr = t / tiles.across, tc = t - tr * tiles.across;
        const std::int64_t h = tiles.Height(t), w = tiles.Width(t);
        const auto [lr, lc] = RimCell(label - tiles.FirstLabel(t), h, w);
        const std::int64_t r = tiles.Row0(t) + lr, c = tiles.Col0(t) + lc;
        const T zp = dem(r, c);
        for (std::size_t k = 0; k < 8; ++k) {
            const std::int64_t nlr = lr + d8::kRow[k], nlc = lc + d8::kCol[k];
            const int dr = nlr < 0 ? -1 : nlr >= h ? 1 : 0, dc = nlc < 0 ? -1 : nlc >= w ? 1 : 0;
            if ((dr == 0 && dc == 0) || tr + dr < 0 || tr + dr >= tiles.down || tc + dc < 0 ||
                tc + dc >= tiles.across)
                continue;
            const std::int64_t u = (tr + dr) * tiles.across + tc + dc;
            const std::int64_t uh = tiles.Height(u), uw = tiles.Width(u);
            const std::int64_t ur = dr < 0 ? uh - 1 : dr > 0 ? 0 : nlr;
            const std::int64_t uc = dc < 0 ? uw - 1 : dc > 0 ? 0 : nlc;
            const std::int64_t b = tiles.FirstLabel(u) + RimIndex(ur, uc, uh, uw);
            const RimKind kind = rims[std::size_t(b)];
            if (kind != kNotOnRim)
                visit(kind == kRimOutlet ? std::int64_t(0) : b,
                      std::max(zp, dem(r + d8::kRow[k], c + d8::kCol[k])));
        }
    };

    // 2. The levels of the rim labels: a priority-flood over the graph from the ocean, the level
    // of a label the lowest over its ways to the ocean of the highest spill on the way. The
    // ocean's own edges give its neighbours their first levels, tile by tile.
    std::vector<RimLevel<T>> levels(static_cast<std::size_t>(labelCount));
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
    for (std::int64_t t = 0; t < count; ++t) {
        const TileGraph<T>& g = graphs[std::size_t(t)];
        const std::int64_t base = tiles.FirstLabel(t) - 1; // of local label 0
        for (std::uint32_t e = g.first[0]; e < g.first[1]; ++e) {
            auto& l = levels[std::size_t(base + g.to[e])].level;
            l = std::min(l, g.spill[e]);
        }
        for (std::int64_t label = base + 1; label < base + 1 + tiles.stride; ++label)
            if (rims[std::size_t(label)] == kRimSeed)
                acrossTiles(label, [&](std::int64_t b, T spill) {
                    if (b == 0)
                        levels[std::size_t(label)].level =
                            std::min(levels[std::size_t(label)].level, spill);
                });
    }
    {
        RadixQueue<decltype(OrderedKey(T{})), std::uint32_t> open;
        for (std::int64_t a = 1; a < labelCount; ++a)
            if (levels[std::size_t(a)].level != std::numeric_limits<T>::max())
                open.Push(OrderedKey(levels[std::size_t(a)].level), std::uint32_t(a));
        auto reach = [&](std::int64_t b, T candidate) {
            T& level = levels[std::size_t(b)].level;
            if (candidate < level) {
                level = candidate;
                open.Push(OrderedKey(candidate), std::uint32_t(b));
            }
        };
        while (!open.Empty()) {
            const std::int64_t a = open.Pop();
            RimLevel<T>& ra = levels[std::size_t(a)];
            if (ra.done)
                continue;
            ra.done = true;
            const T la = ra.level;
            const std::int64_t t = tiles.TileOfLabel(a);
            const TileGraph<T>& g = graphs[std::size_t(t)];
            const std::int64_t base = tiles.FirstLabel(t) - 1;
            const auto local = std::size_t(a - base);
            for (std::uint32_t e = g.first[local]; e < g.first[local + 1]; ++e)
                if (g.to[e] != 0)
                    reach(base + g.to[e], std::max(la, g.spill[e]));
            acrossTiles(a, [&](std::int64_t b, T spill) {
                if (b != 0)
                    reach(b, std::max(la, spill));
            });
        }
    }
    graphs = {};

    // 3. The raise from the rim cells below their levels, tile by tile.
#pragma omp parallel if (parallel)
    {
        std::vector<std::pair<std::int32_t, std::int32_t>> raised;
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t t = 0; t < count; ++t) {
            const std::int64_t h = tiles.Height(t), w = tiles.Width(t);
            T* const cells = dem.RowData(tiles.Row0(t)) + tiles.Col0(t);
            const std::int64_t cols = dem.Cols();
            for (std::int64_t label = tiles.FirstLabel(t); label < tiles.FirstLabel(t + 1);
                 ++label) {
                if (rims[std::size_t(label)] != kRimSeed)
                    continue;
                const T to = levels[std::size_t(label)].level;
                const auto [lr, lc] = RimCell(label - tiles.FirstLabel(t), h, w);
                if (!(cells[lr * cols + lc] < to))
                    continue;
                cells[lr * cols + lc] = to;
                raised.assign(1, {std::int32_t(lr), std::int32_t(lc)});
                while (!raised.empty()) {
                    const auto [pr, pc] = raised.back();
                    raised.pop_back();
                    for (std::size_t d = 0; d < 8; ++d) {
                        const std::int64_t nr = pr + d8::kRow[d], nc = pc + d8::kCol[d];
                        if (nr < 0 || nc < 0 || nr >= h || nc >= w)
                            continue;
                        T& v = cells[nr * cols + nc];
                        if (v < to && !dem.IsNoDataValue(v)) {
                            v = to;
                            raised.emplace_back(std::int32_t(nr), std::int32_t(nc));
                        }
                    }
                }
            }
        }
    }
}

template <class T> void FillInTiles(Grid<T>& dem, std::int64_t tileRows, std::int64_t tileCols)
{
    CancelPoints cancel("Fill");
    FillInTiles(dem, tileRows, tileCols, cancel);
}

template void FillInTiles(Grid<float>&, std::int64_t, std::int64_t);
template void FillInTiles(Grid<std::int16_t>&, std::int64_t, std::int64_t);
template void FillInTiles(Grid<std::uint8_t>&, std::int64_t, std::int64_t, CancelPoints&);
template void FillInTiles(Grid<std::int16_t>&, std::int64_t, std::int64_t, CancelPoints&);
template void FillInTiles(Grid<std::int32_t>&, std::int64_t, std::int64_t, CancelPoints&);
template void FillInTiles(Grid<float>&, std::int64_t, std::int64_t, CancelPoints&);
template void FillInTiles(Grid<double>&, std::int64_t, std::int64_t, CancelPoints&);

} // namespace platform::analysis::detail
