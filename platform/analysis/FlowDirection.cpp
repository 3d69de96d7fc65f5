#include "platform/analysis/FlowDirection.h"

#include "platform/analysis/D8.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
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
// neighbours (left to the checked form); during the flat pass, a flat cell already gathered.
// Neither value is a D8 code nor NoData.
constexpr std::uint8_t kCheck = 0xFE, kGathered = 0x03;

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
template <class T>
void InteriorRow(const T* up, const T* mid, const T* dn, std::uint8_t* out, std::int64_t from,
                 std::int64_t to, double noData)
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
        return check ? two(kCheck) : code;
    };
    std::int64_t c = from;
    for (; c + 1 < to; c += 2) {
        const LaneMask code = block(c);
        out[c] = std::uint8_t(code[0]);
        out[c + 1] = std::uint8_t(code[1]);
    }
    if (c < to)
        out[c] = kCheck; // an odd last cell: left to the checked form
}

// Resolves the flats left without outflow by the first pass. Within a flat F, a cell's value is
// 2 T - A (+ a constant per flat that never changes a comparison inside F), T being its steps to
// the flat's outlet cells (drained cells of the same elevation) and A its steps from the flat's
// cells next to higher terrain (0 for the whole flat when it has none).
//
// Only the flat cells are walked, found by a scan of the directions of each strip of rows.
// A cell without outflow after the first pass is never on the grid's edge nor next to NoData
// (those flow outward), so its eight neighbours are data cells of the grid, and two flats of one
// elevation never touch (they would be one flat): a flat's walks read only its own cells, its
// outlets and higher terrain, and flats can be resolved side by side.
//
// 1. Each strip gathers the pieces of flats within its rows by breadth-first walks, marking
//    gathered cells kGathered in `dir` (each strip writes only its own rows).
// 2. Pieces that touch across a strip border are joined with a union-find over the pieces.
// 3. Each flat, on its own, gets its steps from its outlets and from its high edges by
//    breadth-first walks over its compact cell list; `slot` maps a cell to its place in that list
//    and is written only at flat cells, so that the pages of flat-free parts are never touched.
template <class T>
void ResolveFlats(const Grid<T>& z, Grid<std::uint8_t>& dir,
                  const std::vector<std::int64_t>& stripStart,
                  const std::vector<std::int64_t>& stripFlatCells, bool parallel)
{
    const std::int64_t cols = z.Cols(), n = z.CellCount();
    const auto strips = std::int64_t(stripStart.size()) - 1;
    std::array<std::int64_t, 8> offset{};
    for (int k = 0; k < 8; ++k)
        offset[std::size_t(k)] = d8::kRow[std::size_t(k)] * cols + d8::kCol[std::size_t(k)];
    const T* zd = z.Data();
    std::uint8_t* d = dir.Data();

    // 1. Pieces per strip: cells[s] in piece order, pieceEnd[s] the end of each piece in it.
    // The pieces' first and last rows are what step 2 joins: firstRow[s] and lastRow[s] hold the
    // flat cells of the strip's first and last rows with their piece numbers.
    std::vector<std::vector<std::int64_t>> cells(static_cast<std::size_t>(strips)),
        pieceEnd(static_cast<std::size_t>(strips));
    struct BorderCell {
        std::int64_t cell;
        std::int64_t piece;
    };
    std::vector<std::vector<BorderCell>> lastRow(static_cast<std::size_t>(strips));
    std::vector<std::vector<BorderCell>> firstRow(static_cast<std::size_t>(strips));
#pragma omp parallel for schedule(static, 1) if (parallel)
    for (std::int64_t s = 0; s < strips; ++s) {
        const std::int64_t lo = stripStart[std::size_t(s)] * cols;
        const std::int64_t hi = stripStart[std::size_t(s + 1)] * cols;
        auto& out = cells[std::size_t(s)];
        auto& ends = pieceEnd[std::size_t(s)];
        if (stripFlatCells[std::size_t(s)] == 0)
            continue;
        out.reserve(std::size_t(stripFlatCells[std::size_t(s)]));
        const auto expected = std::size_t(stripFlatCells[std::size_t(s)]);
        for (std::int64_t seed = lo; seed < hi && out.size() < expected; ++seed) {
            if (d[seed] != d8::kNone)
                continue;
            const T level = zd[seed];
            d[seed] = kGathered;
            const auto piece = std::int64_t(ends.size());
            out.push_back(seed);
            for (std::size_t head = out.size() - 1; head < out.size(); ++head) {
                const std::int64_t i = out[head];
                if (i < lo + cols)
                    firstRow[std::size_t(s)].push_back({i, piece});
                if (i >= hi - cols)
                    lastRow[std::size_t(s)].push_back({i, piece});
                for (int k = 0; k < 8; ++k) {
                    const std::int64_t j = i + offset[std::size_t(k)];
                    if (j >= lo && j < hi && d[j] == d8::kNone && zd[j] == level) {
                        d[j] = kGathered;
                        out.push_back(j);
                    }
                }
            }
            ends.push_back(std::int64_t(out.size()));
        }
    }

    // 2. Join the pieces across strip borders. A piece's number is its strip's first number plus
    // its place in the strip.
    std::vector<std::int64_t> firstPiece(static_cast<std::size_t>(strips + 1), 0);
    for (std::int64_t s = 0; s < strips; ++s)
        firstPiece[std::size_t(s + 1)] =
            firstPiece[std::size_t(s)] + std::int64_t(pieceEnd[std::size_t(s)].size());
    const std::int64_t pieces = firstPiece[std::size_t(strips)];
    if (pieces == 0)
        return;
    std::vector<std::int64_t> parent(static_cast<std::size_t>(pieces));
    for (std::int64_t p = 0; p < pieces; ++p)
        parent[std::size_t(p)] = p;
    auto find = [&](std::int64_t x) {
        while (parent[std::size_t(x)] != x)
            x = parent[std::size_t(x)] = parent[std::size_t(parent[std::size_t(x)])];
        return x;
    };
    {
        // The piece of each flat cell in the last row above a border, by column.
        std::vector<std::int64_t> above(std::size_t(cols), -1);
        for (std::int64_t s = 1; s < strips; ++s) {
            const auto& low = lastRow[std::size_t(s - 1)];
            const auto& high = firstRow[std::size_t(s)];
            if (low.empty() || high.empty())
                continue;
            for (const auto& b : low)
                above[std::size_t(b.cell % cols)] = firstPiece[std::size_t(s - 1)] + b.piece;
            for (const auto& b : high) {
                const std::int64_t c = b.cell % cols;
                for (std::int64_t dc = -1; dc <= 1; ++dc) {
                    const std::int64_t p = above[std::size_t(c + dc)]; // c is never 0 nor cols-1
                    if (p < 0 || zd[b.cell - cols + dc] != zd[b.cell])
                        continue;
                    const std::int64_t x = find(p), y = find(firstPiece[std::size_t(s)] + b.piece);
                    if (x != y)
                        parent[std::size_t(std::max(x, y))] = std::min(x, y);
                }
            }
            for (const auto& b : low)
                above[std::size_t(b.cell % cols)] = -1;
        }
    }
    // Flats as lists of pieces: flatStart[f]..flatStart[f+1] in flatPieces.
    std::vector<std::int64_t> flatOf(static_cast<std::size_t>(pieces)), flatStart,
        flatPieces(static_cast<std::size_t>(pieces));
    {
        std::int64_t flatCount = 0;
        for (std::int64_t p = 0; p < pieces; ++p) {
            const std::int64_t root = find(p);
            flatOf[std::size_t(p)] = root == p ? flatCount++ : flatOf[std::size_t(root)];
        }
        flatStart.assign(std::size_t(flatCount + 1), 0);
        for (std::int64_t p = 0; p < pieces; ++p)
            ++flatStart[std::size_t(flatOf[std::size_t(p)] + 1)];
        for (std::int64_t f = 0; f < flatCount; ++f)
            flatStart[std::size_t(f + 1)] += flatStart[std::size_t(f)];
        std::vector<std::int64_t> fillAt(flatStart.begin(), flatStart.end() - 1);
        for (std::int64_t p = 0; p < pieces; ++p)
            flatPieces[std::size_t(fillAt[std::size_t(flatOf[std::size_t(p)])]++)] = p;
    }
    const auto flatCount = std::int64_t(flatStart.size()) - 1;
    std::vector<std::int64_t> stripOfPiece(static_cast<std::size_t>(pieces));
    for (std::int64_t s = 0; s < strips; ++s)
        for (std::int64_t p = firstPiece[std::size_t(s)]; p < firstPiece[std::size_t(s + 1)]; ++p)
            stripOfPiece[std::size_t(p)] = s;
    // The flats that take longest first, each taken by the next free thread, so that no thread is
    // left with a large flat once the others are done; the many small ones follow in chunks.
    auto pieceCells = [&](std::int64_t p) {
        const std::int64_t s = stripOfPiece[std::size_t(p)], local = p - firstPiece[std::size_t(s)];
        const auto& ends = pieceEnd[std::size_t(s)];
        return ends[std::size_t(local)] - (local == 0 ? 0 : ends[std::size_t(local - 1)]);
    };
    constexpr std::int64_t kLargeFlat = 4096;
    std::vector<std::int64_t> large;
    std::vector<std::int64_t> flatCells(static_cast<std::size_t>(flatCount), 0);
    for (std::int64_t p = 0; p < pieces; ++p)
        flatCells[std::size_t(flatOf[std::size_t(p)])] += pieceCells(p);
    for (std::int64_t f = 0; f < flatCount; ++f)
        if (flatCells[std::size_t(f)] >= kLargeFlat)
            large.push_back(f);
    std::sort(large.begin(), large.end(), [&](std::int64_t a, std::int64_t b) {
        return flatCells[std::size_t(a)] > flatCells[std::size_t(b)];
    });
    const auto largeCount = std::int64_t(large.size());

    // 3. Each flat on its own.
    raster::detail::CellBuffer<std::int32_t> slotBuffer{std::size_t(n)};
    std::int32_t* slot = slotBuffer.data();
    constexpr std::int32_t kUnreached = -1;
#pragma omp parallel if (parallel)
    {
        std::vector<std::int64_t> flat;
        std::vector<std::int32_t> queue, towards, away;
        // Per flat cell: its neighbours in the flat as bits in code order, and its first outlet.
        std::vector<std::uint8_t> codes, inner;
        std::vector<std::int8_t> outlet;
        // Breadth-first steps over the flat from the cells already in the queue, through the
        // neighbours marked in `inner`.
        auto spread = [&](std::vector<std::int32_t>& dist) {
            for (std::size_t head = 0; head < queue.size(); ++head) {
                const std::int32_t q = queue[head];
                const std::int64_t i = flat[std::size_t(q)];
                const std::int32_t step = dist[std::size_t(q)] + 1;
                for (unsigned bits = inner[std::size_t(q)]; bits != 0; bits &= bits - 1) {
                    const std::int32_t p = slot[i + offset[std::size_t(std::countr_zero(bits))]];
                    if (dist[std::size_t(p)] == kUnreached) {
                        dist[std::size_t(p)] = step;
                        queue.push_back(p);
                    }
                }
            }
        };
        // Large compact flats (lakes, mostly) take their steps from raster sweeps over their
        // bounding box, forward then backward until nothing changes: the same steps as the
        // breadth-first walks, but read in memory order, which matters once a flat outgrows the
        // caches. Returns false, leaving the flat to the walks, when the box is too sparse or the
        // flat too winding. Expects towards 1 at the outlets' neighbours and away 0 at the high
        // edges, kUnreached elsewhere.
        std::vector<std::uint8_t> inBox;
        std::vector<std::int32_t> boxTowards, boxAway;
        auto sweep = [&](bool anyHigh) {
            if (flat.size() < 1024)
                return false;
            std::int64_t r0 = std::numeric_limits<std::int64_t>::max(), r1 = -1, c0 = cols, c1 = -1;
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
            inBox.assign(std::size_t(w * h), 0);
            boxTowards.assign(std::size_t(w * h), kFar);
            boxAway.assign(std::size_t(w * h), kFar);
            auto local = [&](std::int64_t i) { return (i / cols - r0) * w + (i % cols - c0); };
            for (std::size_t q = 0; q < flat.size(); ++q) {
                const auto b = std::size_t(local(flat[q]));
                inBox[b] = 1;
                if (towards[q] == 1)
                    boxTowards[b] = 1;
                if (away[q] == 0)
                    boxAway[b] = 0;
            }
            // Relaxes dist over the box until it is stable: dist = min(dist, neighbour + 1). A
            // winding flat may need many rounds; after eight the walks take over.
            auto relax = [&](std::vector<std::int32_t>& dist) {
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
                                if (!inBox[std::size_t(q)])
                                    continue;
                                std::int32_t best = dist[std::size_t(q)];
                                const std::int64_t dy = forward ? -1 : 1, dx = forward ? -1 : 1;
                                // The four neighbours already visited in this direction.
                                const std::int64_t ny[4] = {y, y + dy, y + dy, y + dy};
                                const std::int64_t nx[4] = {x + dx, x + dx, x, x - dx};
                                for (int k = 0; k < 4; ++k) {
                                    if (ny[k] < 0 || ny[k] >= h || nx[k] < 0 || nx[k] >= w)
                                        continue;
                                    const std::int64_t p = ny[k] * w + nx[k];
                                    if (inBox[std::size_t(p)])
                                        best = std::min(best, dist[std::size_t(p)] + 1);
                                }
                                if (best < dist[std::size_t(q)]) {
                                    dist[std::size_t(q)] = best;
                                    changed = true;
                                }
                            }
                    }
                }
                return !changed;
            };
            if (!relax(boxTowards) || (anyHigh && !relax(boxAway)))
                return false;
            for (std::size_t q = 0; q < flat.size(); ++q) {
                const auto b = std::size_t(local(flat[q]));
                towards[q] = boxTowards[b];
                away[q] = anyHigh ? boxAway[b] : kUnreached;
            }
            return true;
        };
        auto resolve = [&](std::int64_t f) {
            flat.clear();
            for (std::int64_t q = flatStart[std::size_t(f)]; q < flatStart[std::size_t(f + 1)];
                 ++q) {
                const std::int64_t p = flatPieces[std::size_t(q)];
                const std::int64_t s = stripOfPiece[std::size_t(p)];
                const std::int64_t local = p - firstPiece[std::size_t(s)];
                const auto& ends = pieceEnd[std::size_t(s)];
                const std::int64_t b = local == 0 ? 0 : ends[std::size_t(local - 1)];
                const auto& src = cells[std::size_t(s)];
                flat.insert(flat.end(), src.begin() + b, src.begin() + ends[std::size_t(local)]);
            }
            const auto m = std::int32_t(flat.size());
            const T level = zd[flat[0]];
            towards.assign(std::size_t(m), kUnreached);
            away.assign(std::size_t(m), kUnreached);
            inner.resize(std::size_t(m));
            outlet.resize(std::size_t(m));
            queue.clear();
            bool anyHigh = false;
            for (std::int32_t q = 0; q < m; ++q)
                slot[flat[std::size_t(q)]] = q;
            for (std::int32_t q = 0; q < m; ++q) {
                const std::int64_t i = flat[std::size_t(q)];
                bool high = false;
                unsigned bits = 0;
                int first = -1;
                for (int k = 7; k >= 0; --k) {
                    const std::int64_t j = i + offset[std::size_t(k)];
                    const T zj = zd[j];
                    high = high || zj > level;
                    if (zj == level) {
                        if (d[j] == kGathered)
                            bits |= 1u << k;
                        else
                            first = k;
                    }
                }
                inner[std::size_t(q)] = std::uint8_t(bits);
                outlet[std::size_t(q)] = std::int8_t(first);
                if (first >= 0) {
                    towards[std::size_t(q)] = 1;
                    queue.push_back(q);
                }
                if (high) {
                    away[std::size_t(q)] = 0;
                    anyHigh = true;
                }
            }
            if (queue.empty()) {
                // No outlet: the flat stays without outflow.
                for (const std::int64_t i : flat)
                    d[i] = d8::kNone;
                return;
            }
            if (!sweep(anyHigh)) {
                spread(towards);
                if (anyHigh) {
                    queue.clear();
                    for (std::int32_t q = 0; q < m; ++q)
                        if (away[std::size_t(q)] == 0)
                            queue.push_back(q);
                    spread(away);
                }
            }
            auto value = [&](std::int32_t q) {
                const std::int32_t a = away[std::size_t(q)];
                return 2 * towards[std::size_t(q)] - (a > 0 ? a : 0);
            };
            // The codes are written once all are known, so that the flat's own cells still read
            // as gathered.
            codes.assign(std::size_t(m), d8::kNone);
            for (std::int32_t q = 0; q < m; ++q) {
                if (outlet[std::size_t(q)] >= 0) {
                    // An outlet, taken first in code order.
                    codes[std::size_t(q)] = d8::kCode[std::size_t(outlet[std::size_t(q)])];
                    continue;
                }
                const std::int64_t i = flat[std::size_t(q)];
                std::int32_t best = value(q);
                int bestK = -1;
                for (unsigned bits = inner[std::size_t(q)]; bits != 0; bits &= bits - 1) {
                    const int k = std::countr_zero(bits);
                    const std::int32_t v = value(slot[i + offset[std::size_t(k)]]);
                    if (v < best) {
                        best = v;
                        bestK = k;
                    }
                }
                if (bestK >= 0)
                    codes[std::size_t(q)] = d8::kCode[std::size_t(bestK)];
            }
            for (std::int32_t q = 0; q < m; ++q)
                d[flat[std::size_t(q)]] = codes[std::size_t(q)];
        };
#pragma omp for schedule(dynamic, 1) nowait
        for (std::int64_t q = 0; q < largeCount; ++q)
            resolve(large[std::size_t(q)]);
#pragma omp for schedule(dynamic, 64)
        for (std::int64_t f = 0; f < flatCount; ++f)
            if (flatCells[std::size_t(f)] < kLargeFlat)
                resolve(f);
    }
}

} // namespace

template <class T> Grid<std::uint8_t> FlowDirection(const Grid<T>& z)
{
    detail::RequireCells(z.Geometry(), "Flow direction", "the surface raster");
    const std::int64_t cols = z.Cols(), rows = z.Rows();
    const bool parallel = z.CellCount() >= detail::kParallelCells;
    auto dir =
        Grid<std::uint8_t>::Uninitialized(z.Geometry(), d8::kNoData); // pass 1 sets every cell
    // Strips of rows, as many as there are threads whatever the grid's size, so that the joining
    // of flats across strips is the same code on small grids as on large ones.
    const std::int64_t strips =
        std::max<std::int64_t>(1, std::min<std::int64_t>(OperatorThreadCount(), rows));
    std::vector<std::int64_t> stripStart(static_cast<std::size_t>(strips + 1));
    for (std::int64_t s = 0; s <= strips; ++s)
        stripStart[std::size_t(s)] = rows * s / strips;
    // The cells each strip leaves without outflow, so that the flat pass knows their number.
    std::vector<std::int64_t> stripFlatCells(static_cast<std::size_t>(strips), 0);
    const double noData =
        z.NoData() ? double(*z.NoData()) : std::numeric_limits<double>::quiet_NaN();
#pragma omp parallel for schedule(static, 1) if (parallel)
    for (std::int64_t s = 0; s < strips; ++s) {
        std::int64_t flatCells = 0;
        for (std::int64_t r = stripStart[std::size_t(s)]; r < stripStart[std::size_t(s + 1)]; ++r) {
            const T* row = z.RowData(r);
            std::uint8_t* out = dir.RowData(r);
            if (r > 0 && r < rows - 1 && cols > 2) {
                InteriorRow(row - cols, row, row + cols, out, 1, cols - 1, noData);
                out[0] = out[cols - 1] = kCheck;
                for (std::int64_t c = 0; c < cols; ++c) {
                    if (out[c] == kCheck)
                        out[c] = z.IsNoDataValue(row[c]) ? d8::kNoData : SteepestCode(z, r, c);
                    flatCells += out[c] == d8::kNone ? 1 : 0;
                }
            } else {
                for (std::int64_t c = 0; c < cols; ++c)
                    out[c] = z.IsNoDataValue(row[c]) ? d8::kNoData : SteepestCode(z, r, c);
            }
        }
        stripFlatCells[std::size_t(s)] = flatCells;
    }
    ResolveFlats(z, dir, stripStart, stripFlatCells, parallel);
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
