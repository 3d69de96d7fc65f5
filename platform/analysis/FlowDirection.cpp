#include "platform/analysis/FlowDirection.h"

#include "platform/analysis/D8.h"
#include "platform/analysis/FlowDirectionStrips.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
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

// Marks, during the steepest-descent pass, an interior cell with NoData among itself and its
// neighbours (left to the checked form). Neither a D8 code nor NoData.
constexpr std::uint8_t kCheck = 0xFE;

// Two float64 lanes, and two int64 lanes for their comparisons: the compiler's portable vector
// types, which the steepest-descent loop needs because a plain loop of comparisons and selects
// is compiled to branches (the NaN checks of == among them) rather than to SIMD.
typedef double Lanes __attribute__((vector_size(16)));
typedef std::int64_t LaneMask __attribute__((vector_size(16)));

template <class T> Lanes Load2(const T* p) { return Lanes{double(p[0]), double(p[1])}; }

// Steepest descent of the cells from..to-1 of an inner row (never its first or last column), the
// neighbours read through three row pointers, two columns at a time, with no bounds checks and no
// branches. The steepest drop is the largest of the eight, and the code is that of the first
// neighbour whose drop equals it: the lowest code, as a loop over the codes keeping only strictly
// steeper drops would find. A cell with NoData or an infinity among itself and its neighbours
// gets kCheck.
// For the flat pass it also notes each cell's neighbours of the same elevation in `same` (bits in
// code order) and in `away` 0 when a neighbour is higher, else far; the flat pass reads them only
// at cells without outflow (code 0).
template <class T>
void InteriorRow(const T* up, const T* mid, const T* dn, std::uint8_t* out, std::int64_t from,
                 std::int64_t to, double noData, std::uint8_t* same, std::int32_t* away)
{
    const Lanes diagonal = {d8::kInverseLength[1], d8::kInverseLength[1]};
    const Lanes zero = {0.0, 0.0}, nd = {noData, noData};
    auto larger = [](Lanes a, Lanes b) { return a > b ? a : b; };
    // v - v is 0 for every finite value and NaN for NaN and the infinities, which go to the checked
    // form too: a difference of two infinities is NaN, which the first-maximum rule would not
    // skip as the code loop does. A NaN noData matches nothing, which is what no NoData means.
    auto bad = [&](Lanes v) { return ((v - v) != zero) | (v == nd); };
    auto two = [](std::int64_t v) { return LaneMask{v, v}; };
    auto block = [&](std::int64_t c) {
        const Lanes zc = Load2(mid + c);
        const Lanes ve = Load2(mid + c + 1), vse = Load2(dn + c + 1), vs = Load2(dn + c);
        const Lanes vsw = Load2(dn + c - 1), vw = Load2(mid + c - 1), vnw = Load2(up + c - 1);
        const Lanes vn = Load2(up + c), vne = Load2(up + c + 1);
        // The edge neighbours' factor 1 is left out: multiplying by it changes nothing.
        const Lanes e = zc - ve, se = (zc - vse) * diagonal, s = zc - vs,
                    sw = (zc - vsw) * diagonal;
        const Lanes w = zc - vw, nw = (zc - vnw) * diagonal, n = zc - vn,
                    ne = (zc - vne) * diagonal;
        const Lanes best =
            larger(larger(larger(e, se), larger(s, sw)), larger(larger(w, nw), larger(n, ne)));
        LaneMask code = (ne == best) & d8::kNorthEast;
        code = n == best ? two(d8::kNorth) : code;
        code = nw == best ? two(d8::kNorthWest) : code;
        code = w == best ? two(d8::kWest) : code;
        code = sw == best ? two(d8::kSouthWest) : code;
        code = s == best ? two(d8::kSouth) : code;
        code = se == best ? two(d8::kSouthEast) : code;
        code = e == best ? two(d8::kEast) : code;
        code = (best > zero) & code;
        const LaneMask check = bad(zc) | bad(ve) | bad(vse) | bad(vs) | bad(vsw) | bad(vw) |
                               bad(vnw) | bad(vn) | bad(vne);
        const LaneMask level = ((e == zero) & 1) | ((se == zero) & 2) | ((s == zero) & 4) |
                               ((sw == zero) & 8) | ((w == zero) & 16) | ((nw == zero) & 32) |
                               ((n == zero) & 64) | ((ne == zero) & 128);
        const LaneMask higher = (e < zero) | (se < zero) | (s < zero) | (sw < zero) | (w < zero) |
                                (nw < zero) | (n < zero) | (ne < zero);
        return std::array<LaneMask, 3>{check ? two(kCheck) : code, level, higher};
    };
    constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
    std::int64_t c = from;
    for (; c + 1 < to; c += 2) {
        const auto [code, level, higher] = block(c);
        // Written for every cell, without a branch; only those of cells without outflow are read.
        for (int l = 0; l < 2; ++l) {
            out[c + l] = std::uint8_t(code[l]);
            same[c + l] = std::uint8_t(level[l]);
            away[c + l] = higher[l] != 0 ? 0 : kFar;
        }
    }
    if (c < to)
        out[c] = kCheck; // an odd last cell: left to the checked form
}

// For the cells 1..cols-2 of an inner row without outflow: narrows their same-elevation
// neighbours to those without outflow (the cells of their flat) and sets T = 1 where one of the
// others (an outlet) is next to them, else far. Sixteen cells at a time as bytes; other cells
// get values that are never read. Hands `outletNext` the cells next to an outlet (the starts of
// the walk towards the outlets) in row order, numbered from `first` (the row's first cell).
template <class OutletNext>
void FlatRow(const std::uint8_t* d, std::uint8_t* inner, std::int32_t* towards, std::int64_t cols,
             std::int64_t first, OutletNext&& outletNext)
{
    typedef std::uint8_t Bytes __attribute__((vector_size(16)));
    constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
    auto load = [](const std::uint8_t* p) {
        Bytes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const Bytes none = load(std::array<std::uint8_t, 16>{}.data());
    std::int64_t c = 1;
    for (; c + 16 <= cols - 1; c += 16) {
        const Bytes self = load(d + c);
        if (!std::any_of(&self[0], &self[0] + 16, [](std::uint8_t v) { return v == 0; }))
            continue;
        // Neighbours in code order: E, SE, S, SW, W, NW, N, NE.
        auto none0 = [&](const std::uint8_t* p) { return Bytes(load(p) == none); };
        const Bytes flat = (none0(d + c + 1) & 1) | (none0(d + cols + c + 1) & 2) |
                           (none0(d + cols + c) & 4) | (none0(d + cols + c - 1) & 8) |
                           (none0(d + c - 1) & 16) | (none0(d - cols + c - 1) & 32) |
                           (none0(d - cols + c) & 64) | (none0(d - cols + c + 1) & 128);
        const Bytes level = load(inner + c);
        const Bytes narrowed = level & flat;
        const Bytes outlet = Bytes((level & ~flat) != none);
        const Bytes isFlat = Bytes(self == none);
        // Every cell's values are written, without a branch per cell: those of drained cells are
        // never read. Only the starts are found bit by bit.
        const Bytes kept = (isFlat & narrowed) | (~isFlat & level);
        std::memcpy(inner + c, &kept, sizeof kept);
        unsigned outlets = 0;
        for (int l = 0; l < 16; ++l) {
            towards[c + l] = outlet[l] ? 1 : kFar;
            outlets |= unsigned(outlet[l] & isFlat[l] & 1) << l;
        }
        for (; outlets != 0; outlets &= outlets - 1)
            outletNext(first + c + std::countr_zero(outlets));
    }
    for (; c < cols - 1; ++c) {
        if (d[c] != d8::kNone)
            continue;
        unsigned flat = 0;
        for (int k = 0; k < 8; ++k)
            flat |= d[c + d8::kRow[std::size_t(k)] * cols + d8::kCol[std::size_t(k)]] == d8::kNone
                        ? 1u << k
                        : 0u;
        towards[c] = (inner[c] & ~flat) != 0 ? 1 : kFar;
        inner[c] = std::uint8_t(inner[c] & flat);
        if (towards[c] == 1)
            outletNext(first + c);
    }
}

// Resolves the flats left without outflow by the first pass. Within a flat F, a cell's value is
// 2 T - A (+ a constant per flat that never changes a comparison inside F), T being its steps to
// the flat's outlet cells (drained cells of the same elevation) and A its steps from the flat's
// cells next to higher terrain (0 for the whole flat when it has none).
//
// A cell without outflow after the first pass is never on the grid's edge nor next to NoData
// (those flow outward), so its eight neighbours are data cells of the grid; and two flats of one
// elevation never touch (they would be one flat). A neighbour of the same elevation is therefore
// either a cell of the same flat (without outflow) or one of its outlets (drained), and the steps
// of all flats can be counted at once, over the whole grid, without knowing which flat a cell
// belongs to. The grid is cut into strips of rows, each owned by one thread at a time:
// 1. each strip notes its flat cells' neighbours in their flat (`inner`, bits in code order) and
//    counts T and A by breadth-first walks that stay within its rows;
// 2. then, round after round until no strip changes, each strip takes the shorter counts its
//    neighbouring strips offer across its border rows and spreads them through its rows (a walk
//    in order of the counts, from seeds of unequal counts). Counts only ever decrease towards
//    the true steps, which are unique, so the result is the same for any number of strips and
//    threads; a round is needed only where a shortest way crosses a border again;
// 3. a last scan gives each flat cell its code.
// Flats without an outlet (the bottoms of kept sinks) are never reached by the walks towards the
// outlets and keep 0.
// Idx numbers the cells in the walks' lists: 32 bits where the grid allows, which halves them.
template <class T, class Idx>
void ResolveFlats(const Grid<T>& z, Grid<std::uint8_t>& dir,
                  raster::detail::CellBuffer<std::uint8_t>& same,
                  raster::detail::CellBuffer<std::int32_t>& awayBuffer,
                  const std::vector<std::int64_t>& rowFlatCells, std::int64_t wantedStrips,
                  bool parallel)
{
    const std::int64_t rows = z.Rows(), cols = z.Cols(), n = z.CellCount();
    std::array<std::int64_t, 8> offset{};
    for (int k = 0; k < 8; ++k)
        offset[std::size_t(k)] = d8::kRow[std::size_t(k)] * cols + d8::kCol[std::size_t(k)];
    const T* zd = z.Data();
    std::uint8_t* d = dir.Data();
    // Written only near flat cells and read only at them, so that the pages of flat-free parts
    // stay untouched.
    raster::detail::CellBuffer<std::int32_t> towardsBuffer{std::size_t(n)};
    std::uint8_t* inner = same.data(); // the same-elevation neighbours, narrowed to the flat
    std::int32_t* towards = towardsBuffer.data();
    std::int32_t* away = awayBuffer.data();
    constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();

    // The strips (as many as threads, in the operator), each with about the same share of the flat
    // cells and rows (the scans' cost); fewer strips mean fewer rounds across their borders. Flat
    // cells are never in the first or last row or column.
    std::vector<std::int64_t> stripStart{1};
    {
        const std::int64_t rowCost = cols / 8 + 1;
        std::int64_t total = 0;
        for (std::int64_t r = 1; r < rows - 1; ++r)
            total += rowFlatCells[std::size_t(r)] + rowCost;
        std::int64_t sum = 0;
        for (std::int64_t r = 1; r < rows - 1; ++r) {
            sum += rowFlatCells[std::size_t(r)] + rowCost;
            const auto share = std::int64_t(stripStart.size());
            if (share < wantedStrips && r < rows - 2 && sum * wantedStrips >= total * share)
                stripStart.push_back(r + 1);
        }
        stripStart.push_back(std::max<std::int64_t>(1, rows - 1));
    }
    const auto strips = std::int64_t(stripStart.size()) - 1;
    auto stripRows = [&](std::int64_t s) {
        return std::pair{stripStart[std::size_t(s)], stripStart[std::size_t(s + 1)]};
    };
    std::vector<std::int64_t> stripFlat(static_cast<std::size_t>(strips), 0);
    for (std::int64_t s = 0; s < strips; ++s)
        for (std::int64_t r = stripStart[std::size_t(s)]; r < stripStart[std::size_t(s + 1)]; ++r)
            stripFlat[std::size_t(s)] += rowFlatCells[std::size_t(r)];
    struct Seed {
        std::int32_t steps;
        std::int64_t cell;
    };
    struct Strip {
        std::vector<Seed> towardsSeeds, awaySeeds; // the offers of a round
    };
    // A list of cells that grows without setting the cells it adds.
    struct CellList {
        std::unique_ptr<Idx[]> data;
        std::size_t size = 0, capacity = 0;
        void Reserve(std::size_t count)
        {
            if (count <= capacity)
                return;
            capacity = std::max(count, 2 * capacity);
            auto grown = std::make_unique_for_overwrite<Idx[]>(capacity);
            std::copy_n(data.get(), size, grown.get());
            data = std::move(grown);
        }
        void Push(std::int64_t cell)
        {
            Reserve(size + 1);
            data[size++] = Idx(cell);
        }
    };
    std::vector<Strip> strip(static_cast<std::size_t>(strips));

    // Spreads counts through the strip's cells [lo, hi), level by level, from the cells of
    // `frontier` (all at count `level`, already written) and from seeds of higher counts (sorted
    // by count, already written), each joining the walk at its own count. All eight neighbours
    // are tried, as a loop over those in the flat would mispredict its branches at every other
    // cell: one outside the flat or the strip is replaced by the cell itself, whose count is below
    // the next level's and so stays, and no other strip's cells are ever read or written.
    auto spread = [&](std::int32_t* dist, std::int32_t level, CellList& frontier,
                      const std::vector<Seed>& seeds, std::int64_t lo, std::int64_t hi,
                      std::int64_t flatCells, CellList& next) {
        std::size_t seed = 0;
        // A level's cells lie along its front, rows apart in memory: their counts are fetched
        // this many cells ahead, or the walk waits on memory at nearly every cell.
        constexpr std::size_t kAhead = 16;
        constexpr unsigned kUp = d8::kNorthWest | d8::kNorth | d8::kNorthEast;
        constexpr unsigned kDown = d8::kSouthEast | d8::kSouth | d8::kSouthWest;
        for (;; ++level) {
            for (; seed < seeds.size() && seeds[seed].steps == level; ++seed)
                if (dist[seeds[seed].cell] == level) // not bettered by another seed
                    frontier.Push(seeds[seed].cell);
            if (frontier.size == 0) {
                if (seed == seeds.size())
                    return;
                level = seeds[seed].steps - 1;
                continue;
            }
            // A level reaches each of the strip's flat cells at most once, and the last write
            // of an untaken neighbour goes one past the cells taken.
            next.Reserve(std::min(8 * frontier.size, std::size_t(flatCells)) + 1);
            Idx* out = next.data.get();
            std::size_t m = 0;
            const std::int32_t step = level + 1;
            for (std::size_t q = 0; q < frontier.size; ++q) {
                const std::int64_t i = frontier.data[q];
                if (q + kAhead < frontier.size) {
                    const std::int64_t a = frontier.data[q + kAhead];
                    __builtin_prefetch(inner + a);
                    __builtin_prefetch(dist + a - cols, 1);
                    __builtin_prefetch(dist + a, 1);
                    __builtin_prefetch(dist + a + cols, 1);
                }
                // Flat cells are never in the first or last column, so only the neighbours above
                // the strip's first row and below its last are outside the strip.
                const unsigned bits =
                    inner[i] & (i < lo + cols ? ~kUp : ~0u) & (i >= hi - cols ? ~kDown : ~0u);
#pragma GCC unroll 8
                for (int k = 0; k < 8; ++k) {
                    const std::int64_t j = i + offset[std::size_t(k)];
                    const std::int64_t t = (bits >> k) & 1u ? j : i;
                    const std::int32_t old = dist[t];
                    dist[t] = std::min(old, step);
                    out[m] = Idx(j);
                    m += old > step ? 1 : 0;
                }
            }
            next.size = m;
            std::swap(frontier, next);
        }
    };

    // 1. Within each strip.
#pragma omp parallel if (parallel)
    {
        CellList frontier, next;
        const std::vector<Seed> none;
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t s = 0; s < strips; ++s) {
            const auto [r0, r1] = stripRows(s);
            frontier.size = 0;
            for (std::int64_t r = r0; r < r1; ++r)
                FlatRow(d + r * cols, inner + r * cols, towards + r * cols, cols, r * cols,
                        [&](std::int64_t i) { frontier.Push(i); });
            const std::int64_t flatCells = stripFlat[std::size_t(s)];
            spread(towards, 1, frontier, none, r0 * cols, r1 * cols, flatCells, next);
            // The walk from the higher terrain starts from cells found again by a scan rather
            // than kept in a list beside the other walk's, which may be as long as the strip's
            // flat cells.
            frontier.size = 0;
            for (std::int64_t r = r0; r < r1; ++r)
                for (std::int64_t i = r * cols + 1, end = r * cols + cols - 1; i < end; ++i)
                    if (d[i] == d8::kNone && away[i] == 0)
                        frontier.Push(i);
            spread(away, 0, frontier, none, r0 * cols, r1 * cols, flatCells, next);
        }

        // 2. Across the borders, until nothing changes. The offers are read while no strip
        // writes, and spread while no strip reads another's cells.
        for (;;) {
#pragma omp for schedule(dynamic, 1)
            for (std::int64_t s = 0; s < strips; ++s) {
                auto& own = strip[std::size_t(s)];
                const auto [r0, r1] = stripRows(s);
                const std::int64_t lo = r0 * cols, hi = r1 * cols;
                auto offers = [&](std::int64_t r) {
                    for (std::int64_t i = r * cols + 1, end = r * cols + cols - 1; i < end; ++i) {
                        if (d[i] != d8::kNone)
                            continue;
                        std::int32_t t = towards[i], a = away[i];
                        for (unsigned bits = inner[i]; bits != 0; bits &= bits - 1) {
                            const std::int64_t j = i + offset[std::size_t(std::countr_zero(bits))];
                            if (j >= lo && j < hi)
                                continue;
                            if (towards[j] != kFar)
                                t = std::min(t, towards[j] + 1);
                            if (away[j] != kFar)
                                a = std::min(a, away[j] + 1);
                        }
                        if (t < towards[i])
                            own.towardsSeeds.push_back({t, i});
                        if (a < away[i])
                            own.awaySeeds.push_back({a, i});
                    }
                };
                // The first and the last strip have no flat cells beyond their outer rows.
                if (strips > 1) {
                    offers(r0);
                    if (r1 - 1 != r0)
                        offers(r1 - 1);
                }
            }
            bool any = false;
            for (const auto& st : strip)
                any = any || !st.towardsSeeds.empty() || !st.awaySeeds.empty();
            if (!any)
                break;
#pragma omp barrier
#pragma omp for schedule(dynamic, 1)
            for (std::int64_t s = 0; s < strips; ++s) {
                auto& own = strip[std::size_t(s)];
                const auto [r0, r1] = stripRows(s);
                auto apply = [&](std::int32_t* dist, std::vector<Seed>& seeds) {
                    std::sort(seeds.begin(), seeds.end(),
                              [](const Seed& a, const Seed& b) { return a.steps < b.steps; });
                    for (const Seed& seed : seeds)
                        dist[seed.cell] = std::min(dist[seed.cell], seed.steps);
                    frontier.size = 0;
                    if (!seeds.empty())
                        spread(dist, seeds[0].steps, frontier, seeds, r0 * cols, r1 * cols,
                               stripFlat[std::size_t(s)], next);
                    seeds.clear();
                };
                apply(towards, own.towardsSeeds);
                apply(away, own.awaySeeds);
            }
        }
    }

    // 3. The codes. Only `inner` and the counts tell the flat's cells from its outlets here, so
    // that the codes may be written as they are found.
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
    for (std::int64_t s = 0; s < strips; ++s) {
        const auto [r0, r1] = stripRows(s);
        for (std::int64_t r = r0; r < r1; ++r)
            for (std::int64_t i = r * cols + 1, end = r * cols + cols - 1; i < end; ++i) {
                if (d[i] != d8::kNone || towards[i] == kFar)
                    continue; // drained already, or in a flat without an outlet
                const unsigned bits = inner[i];
                if (towards[i] == 1) {
                    // Next to an outlet: the first outlet in code order.
                    const T level = zd[i];
                    for (int k = 0; k < 8; ++k)
                        if (!(bits & (1u << k)) && zd[i + offset[std::size_t(k)]] == level) {
                            d[i] = d8::kCode[std::size_t(k)];
                            break;
                        }
                    continue;
                }
                // A flat without higher neighbours counts 0 from them everywhere.
                auto value = [&](std::int64_t j) {
                    return 2 * std::int64_t(towards[j]) - (away[j] == kFar ? 0 : away[j]);
                };
                // All eight without branches, the ones outside the flat never lower: a branch per
                // neighbour would be mispredicted at every other one.
                std::int64_t best = value(i);
                int bestK = -1;
#pragma GCC unroll 8
                for (int k = 0; k < 8; ++k) {
                    const std::int64_t v = (bits >> k) & 1u
                                               ? value(i + offset[std::size_t(k)])
                                               : std::numeric_limits<std::int64_t>::max();
                    bestK = v < best ? k : bestK;
                    best = v < best ? v : best;
                }
                if (bestK >= 0)
                    d[i] = d8::kCode[std::size_t(bestK)];
            }
    }
}

// The flow directions, the flats resolved in `flatStrips` strips of rows.
template <class T> Grid<std::uint8_t> FlowDirectionImpl(const Grid<T>& z, std::int64_t flatStrips)
{
    const std::int64_t cols = z.Cols(), rows = z.Rows();
    const bool parallel = z.CellCount() >= detail::kParallelCells;
    auto dir =
        Grid<std::uint8_t>::Uninitialized(z.Geometry(), d8::kNoData); // pass 1 sets every cell
    // The steepest descent in strips of rows, one per thread.
    const std::int64_t strips =
        std::max<std::int64_t>(1, std::min<std::int64_t>(OperatorThreadCount(), rows));
    std::vector<std::int64_t> stripStart(static_cast<std::size_t>(strips + 1));
    for (std::int64_t s = 0; s <= strips; ++s)
        stripStart[std::size_t(s)] = rows * s / strips;
    // The steepest-descent pass's notes for the flat pass (see InteriorRow).
    raster::detail::CellBuffer<std::uint8_t> same{std::size_t(z.CellCount())};
    raster::detail::CellBuffer<std::int32_t> away{std::size_t(z.CellCount())};
    // The cells each row leaves without outflow, by which the flat pass shares out its work.
    std::vector<std::int64_t> rowFlatCells(static_cast<std::size_t>(rows), 0);
    const double noData =
        z.NoData() ? double(*z.NoData()) : std::numeric_limits<double>::quiet_NaN();
#pragma omp parallel for schedule(static, 1) if (parallel)
    for (std::int64_t s = 0; s < strips; ++s) {
        for (std::int64_t r = stripStart[std::size_t(s)]; r < stripStart[std::size_t(s + 1)]; ++r) {
            const T* row = z.RowData(r);
            std::uint8_t* out = dir.RowData(r);
            if (r > 0 && r < rows - 1 && cols > 2) {
                std::uint8_t* sameRow = same.data() + r * cols;
                std::int32_t* awayRow = away.data() + r * cols;
                InteriorRow(row - cols, row, row + cols, out, 1, cols - 1, noData, sameRow,
                            awayRow);
                out[0] = out[cols - 1] = kCheck;
                std::int64_t flatCells = 0;
                for (std::int64_t c = 0; c < cols; ++c) {
                    if (out[c] == kCheck) {
                        out[c] = z.IsNoDataValue(row[c]) ? d8::kNoData : SteepestCode(z, r, c);
                        if (out[c] == d8::kNone) {
                            // All eight neighbours are data cells of the grid (see ResolveFlats).
                            unsigned bits = 0;
                            bool higher = false;
                            for (int k = 0; k < 8; ++k) {
                                const T v =
                                    z(r + d8::kRow[std::size_t(k)], c + d8::kCol[std::size_t(k)]);
                                bits |= v == row[c] ? 1u << k : 0u;
                                higher = higher || v > row[c];
                            }
                            sameRow[c] = std::uint8_t(bits);
                            awayRow[c] = higher ? 0 : std::numeric_limits<std::int32_t>::max();
                        }
                    }
                    flatCells += out[c] == d8::kNone ? 1 : 0;
                }
                rowFlatCells[std::size_t(r)] = flatCells;
            } else {
                for (std::int64_t c = 0; c < cols; ++c)
                    out[c] = z.IsNoDataValue(row[c]) ? d8::kNoData : SteepestCode(z, r, c);
            }
        }
    }
    if (std::any_of(rowFlatCells.begin(), rowFlatCells.end(),
                    [](std::int64_t c) { return c > 0; })) {
        if (z.CellCount() <= std::int64_t(std::numeric_limits<std::uint32_t>::max()))
            ResolveFlats<T, std::uint32_t>(z, dir, same, away, rowFlatCells, flatStrips, parallel);
        else
            ResolveFlats<T, std::int64_t>(z, dir, same, away, rowFlatCells, flatStrips, parallel);
    }
    return dir;
}

} // namespace

template <class T> Grid<std::uint8_t> FlowDirection(const Grid<T>& z)
{
    detail::RequireCells(z.Geometry(), "Flow direction", "the surface raster");
    const bool parallel = z.CellCount() >= detail::kParallelCells;
    return FlowDirectionImpl(z, parallel ? OperatorThreadCount() : 1);
}

template Grid<std::uint8_t> FlowDirection(const Grid<std::uint8_t>&);
template Grid<std::uint8_t> FlowDirection(const Grid<std::int16_t>&);
template Grid<std::uint8_t> FlowDirection(const Grid<std::int32_t>&);
template Grid<std::uint8_t> FlowDirection(const Grid<float>&);
template Grid<std::uint8_t> FlowDirection(const Grid<double>&);

namespace detail
{

template <class T> Grid<std::uint8_t> FlowDirectionInStrips(const Grid<T>& surface, int strips)
{
    return FlowDirectionImpl(surface, std::max(1, strips));
}
template Grid<std::uint8_t> FlowDirectionInStrips(const Grid<float>&, int);
template Grid<std::uint8_t> FlowDirectionInStrips(const Grid<std::int32_t>&, int);

} // namespace detail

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
