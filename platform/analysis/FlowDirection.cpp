#include "platform/analysis/FlowDirection.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/CellMetrics.h"
#include "platform/analysis/D8.h"
#include "platform/analysis/FlatCodeRow.h"
#include "platform/analysis/FlatMap.h"
#include "platform/analysis/FlatSweeps.h"
#include "platform/analysis/FlowDirectionStrips.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/SteepestFloatRow.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <omp.h>
#include <optional>
#include <thread>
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

// The neighbours of an inner cell that have its elevation, as bits in code order.
template <class T> std::uint8_t SameLevelNeighbours(const Grid<T>& z, std::int64_t i)
{
    const T* cell = z.Data() + i;
    unsigned bits = 0;
    for (int k = 0; k < 8; ++k)
        bits |= cell[d8::kRow[std::size_t(k)] * z.Cols() + d8::kCol[std::size_t(k)]] == *cell
                    ? 1u << k
                    : 0u;
    return std::uint8_t(bits);
}

// Steepest descent of one cell, its drops weighed by the factors of its row (CellMetrics); kNone
// when no neighbour is lower and the cell is inside.
template <class T>
std::uint8_t SteepestCode(const Grid<T>& z, std::int64_t r, std::int64_t c, const double* factor)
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
        const double drop = (zc - double(z(nr, nc))) * factor[k];
        if (drop > best) {
            best = drop;
            bestK = k;
        }
    }
    if (bestK >= 0)
        return d8::kCode[std::size_t(bestK)];
    return outlet ? OutwardCode(z, r, c) : d8::kNone;
}

// The code of the first (`dc` -1) or last (`dc` 1) cell of an inner row, the three rows through
// it all data cells: the steepest descent among its five neighbours in the grid, else outward
// over the edge, as SteepestCode finds it.
template <class T>
std::uint8_t EdgeColumnCode(const T* up, const T* mid, const T* dn, std::int64_t c, int dc,
                            const double* factor)
{
    const double zc = double(mid[c]);
    double best = 0.0;
    int bestK = -1;
    for (int k = 0; k < 8; ++k) {
        const auto n = std::size_t(k);
        if (d8::kCol[n] == dc)
            continue; // beyond the edge
        const T* row = d8::kRow[n] < 0 ? up : (d8::kRow[n] > 0 ? dn : mid);
        const double drop = (zc - double(row[c + d8::kCol[n]])) * factor[n];
        if (drop > best) {
            best = drop;
            bestK = k;
        }
    }
    if (bestK >= 0)
        return d8::kCode[std::size_t(bestK)];
    return dc < 0 ? d8::kWest : d8::kEast;
}

// True when no cell of the row is NoData, NaN or infinite. Float cells are tested as floats (twice
// the lanes of doubles), which tells the same: the NoData of a float grid is a float. Written with
// vector types: the compiler makes a plain loop of these comparisons one branch per cell, as its
// NaN checks need.
template <class T>
__attribute__((target_clones("avx2", "default"))) bool CleanRow(const T* row, std::int64_t cols,
                                                                double noData)
{
    typedef std::conditional_t<std::is_same_v<T, float>, float, double> Value;
    const auto nd = Value(noData);
    std::int64_t c = 0;
    if constexpr (std::is_same_v<T, Value>) {
        typedef Value Values __attribute__((vector_size(32)));
        typedef std::conditional_t<sizeof(Value) == 4, std::int32_t, std::int64_t> Mask;
        typedef Mask Masks __attribute__((vector_size(32)));
        constexpr std::int64_t kLanes = 32 / sizeof(Value);
        const Values zero{}, missing = Values{} + nd;
        // Sixty-four cells between tests.
        for (; c + 64 <= cols; c += 64) {
            Masks bad{};
            for (std::int64_t k = c; k < c + 64; k += kLanes) {
                Values v;
                std::memcpy(&v, row + k, sizeof v);
                bad |= ((v - v) != zero) | (v == missing);
            }
            Mask any = 0;
            for (std::int64_t l = 0; l < kLanes; ++l)
                any |= bad[l];
            if (any != 0)
                return false;
        }
    }
    for (; c < cols; ++c) {
        const auto v = Value(row[c]);
        if (!(v - v == Value(0)) || v == nd)
            return false;
    }
    return true;
}

// Marks, during the steepest-descent pass, an interior cell with NoData among itself and its
// neighbours (left to the checked form). Neither a D8 code nor NoData.
constexpr std::uint8_t kCheck = 0xFE;

// Four float64 lanes, and four int64 lanes for their comparisons: the compiler's portable vector
// types (one AVX register each, or two SSE registers in the build without AVX), which the
// steepest-descent loop needs because a plain loop of comparisons and selects is compiled to
// branches (the NaN checks of == among them) rather than to SIMD.
typedef double Lanes __attribute__((vector_size(32)));
typedef std::int64_t LaneMask __attribute__((vector_size(32)));

// Four cells as float64 lanes, through a reference: returning a 32-byte vector from a function
// built without AVX would change how it is passed.
template <class T> inline __attribute__((always_inline)) void Load4(const T* p, Lanes& into)
{
    if constexpr (std::is_same_v<T, float>) {
        typedef float Floats __attribute__((vector_size(16)));
        Floats f;
        std::memcpy(&f, p, sizeof f);
        into = __builtin_convertvector(f, Lanes);
    } else {
        into = Lanes{double(p[0]), double(p[1]), double(p[2]), double(p[3])};
    }
}

// Steepest descent of the cells from..to-1 of an inner row (never its first or last column), the
// neighbours read through three row pointers, four columns at a time, with no bounds checks and
// no branches. Rows known to hold no NoData and no infinity (`kChecked` false) skip those checks.
// The steepest drop is the largest of the eight, and the code is that of the first neighbour whose
// drop equals it: the lowest code, as a loop over the codes keeping only strictly steeper drops
// would find. A cell with NoData or an infinity among itself and its neighbours gets kCheck. For
// the flat pass it also notes each cell's neighbours of the same elevation in `same` (bits in code
// order); the flat pass reads them only at cells without outflow (code 0), whose other neighbours
// are all higher.
template <bool kChecked, class T>
__attribute__((target_clones("avx2", "default"))) void
InteriorRow(const T* up, const T* mid, const T* dn, std::uint8_t* out, std::int64_t from,
            std::int64_t to, double noData, std::uint8_t* same, const double* factor)
{
    // The row's factors (CellMetrics); east and west are 1.
    const Lanes southEast = Lanes{} + factor[1], south = Lanes{} + factor[2],
                northWest = Lanes{} + factor[5], north = Lanes{} + factor[6];
    const Lanes zero = {}, nd = Lanes{} + noData;
    // No lambdas below: each clone of this function must compile all of it for its own target.
    if (to - from < 4) {
        for (std::int64_t c = from; c < to; ++c)
            out[c] = kCheck; // left to the checked form
        return;
    }
    // The last four end at `to`, over cells done already where fewer are left: they come out the
    // same again.
    for (std::int64_t c = from;; c += 4) {
        c = std::min(c, to - 4);
        Lanes zc, ve, vse, vs, vsw, vw, vnw, vn, vne;
        Load4(mid + c, zc);
        Load4(mid + c + 1, ve);
        Load4(dn + c + 1, vse);
        Load4(dn + c, vs);
        Load4(dn + c - 1, vsw);
        Load4(mid + c - 1, vw);
        Load4(up + c - 1, vnw);
        Load4(up + c, vn);
        Load4(up + c + 1, vne);
        // East and west have the factor 1, which changes nothing; the two diagonals south (and
        // north) have one factor.
        const Lanes e = zc - ve, se = (zc - vse) * southEast, s = (zc - vs) * south,
                    sw = (zc - vsw) * southEast;
        const Lanes w = zc - vw, nw = (zc - vnw) * northWest, n = (zc - vn) * north,
                    ne = (zc - vne) * northWest;
        const Lanes b1 = e > se ? e : se, b2 = s > sw ? s : sw, b3 = w > nw ? w : nw,
                    b4 = n > ne ? n : ne;
        const Lanes b12 = b1 > b2 ? b1 : b2, b34 = b3 > b4 ? b3 : b4;
        const Lanes best = b12 > b34 ? b12 : b34;
        LaneMask code = (ne == best) & d8::kNorthEast;
        code = n == best ? LaneMask{} + d8::kNorth : code;
        code = nw == best ? LaneMask{} + d8::kNorthWest : code;
        code = w == best ? LaneMask{} + d8::kWest : code;
        code = sw == best ? LaneMask{} + d8::kSouthWest : code;
        code = s == best ? LaneMask{} + d8::kSouth : code;
        code = se == best ? LaneMask{} + d8::kSouthEast : code;
        code = e == best ? LaneMask{} + d8::kEast : code;
        code = (best > zero) & code;
        if constexpr (kChecked) {
            // v - v is 0 for every finite value and NaN for NaN and the infinities, which go to
            // the checked form too: a difference of two infinities is NaN, which the
            // first-maximum rule would not skip as the code loop does. A NaN noData matches
            // nothing, which is what no NoData means.
            LaneMask check = ((zc - zc) != zero) | (zc == nd);
            for (const Lanes& v : {ve, vse, vs, vsw, vw, vnw, vn, vne})
                check |= ((v - v) != zero) | (v == nd);
            code = check ? LaneMask{} + kCheck : code;
        }
        const LaneMask level = ((e == zero) & 1) | ((se == zero) & 2) | ((s == zero) & 4) |
                               ((sw == zero) & 8) | ((w == zero) & 16) | ((nw == zero) & 32) |
                               ((n == zero) & 64) | ((ne == zero) & 128);
        // Written for every cell, without a branch; only those of cells without outflow are read.
        for (int l = 0; l < 4; ++l) {
            out[c + l] = std::uint8_t(code[l]);
            same[c + l] = std::uint8_t(level[l]);
        }
        if (c == to - 4)
            return;
    }
}

typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));

// The lanes of `mask` (each 0 or 0xFF) as bits, lane 0 the lowest.
inline unsigned LaneBits(Bytes16 mask)
{
    // Multiplying bytes of 0 or 1 by this gathers them, in order, into the top byte.
    constexpr std::uint64_t kGather = 0x0102040810204080ull;
    const Bytes16 ones = mask & 1;
    std::uint64_t low, high;
    std::memcpy(&low, &ones, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&ones) + sizeof low, sizeof high);
    return unsigned((low * kGather) >> 56) | unsigned((high * kGather) >> 56) << 8;
}

// Writes sixteen 16-bit counts: `yes` where the lane of `mask` is set, else far.
inline void Put16(std::uint16_t* to, Bytes16 mask, std::uint16_t yes)
{
    typedef std::uint8_t Bytes8 __attribute__((vector_size(8)));
    typedef std::uint16_t Halves8 __attribute__((vector_size(16)));
    constexpr std::uint16_t kFar = std::numeric_limits<std::uint16_t>::max();
    const Bytes8 low = __builtin_shufflevector(mask, mask, 0, 1, 2, 3, 4, 5, 6, 7);
    const Bytes8 high = __builtin_shufflevector(mask, mask, 8, 9, 10, 11, 12, 13, 14, 15);
    const Halves8 first =
        __builtin_convertvector(low, Halves8) != 0 ? Halves8{} + yes : Halves8{} + kFar;
    const Halves8 second =
        __builtin_convertvector(high, Halves8) != 0 ? Halves8{} + yes : Halves8{} + kFar;
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + 8, &second, sizeof second);
}

// Puts the cells of an inner row of codes `d` that have no outflow (code 0) in `map`, as row r,
// and gives them their same-elevation neighbours (`same`) for a code until FlatRow takes them:
// the flat pass then needs no byte per cell of its own beside the codes.
inline void NoteFlatCells(std::uint8_t* d, const std::uint8_t* same, std::int64_t cols,
                          std::int64_t r, detail::FlatMap& map)
{
    typedef Bytes16 Bytes;
    const Bytes none{};
    std::int64_t c = 1;
    // The last sixteen moved back to end at the last inner cell: of the cells done already, only
    // those without same-elevation neighbours are 0 again, and are done the same again.
    for (; cols - 1 - c >= 16; c = std::min(c + 16, cols - 17)) {
        Bytes codes, levels;
        std::memcpy(&codes, d + c, sizeof codes);
        std::memcpy(&levels, same + c, sizeof levels);
        const Bytes flat = Bytes(codes == none);
        if (const unsigned bits = LaneBits(flat); bits != 0) {
            map.Set16(r, c, bits);
            const Bytes kept = (flat & levels) | (~flat & codes);
            std::memcpy(d + c, &kept, sizeof kept);
        }
        if (c == cols - 17)
            return;
    }
    for (; c < cols - 1; ++c)
        if (d[c] == d8::kNone) {
            map.Set16(r, c, 1);
            d[c] = same[c];
        }
}

// A `higherNext` for FlatRow that takes none of the cells: the sweeps need no list of them.
struct IgnoreCells {
    void operator()(std::int64_t) const {}
};

// For the cells 1..cols-2 of inner row r without outflow (those in `map`), whose codes `d` hold
// their same-elevation neighbours (bits in code order) as the steepest descents left them: sets
// T = 1 where a neighbour of their elevation but not of their flat (an outlet) is next to them,
// else far, and A = 0 where a neighbour is higher (one not of the same elevation: none is lower),
// else far, and gives them the code 0 again. With `inner`, notes there each cell's neighbours in
// its flat (0 at cells outside the flats). Sixteen cells at a time as bytes; other cells get counts
// that are never read (left unwritten where sixteen cells in a row are not in a flat, unless
// `allCounts`, which sets them far). Hands `outletNext` the cells next to an outlet with the code
// of their first outlet in code order (their direction), and `higherNext` those next to higher
// terrain (the starts of the two walks), in row order, numbered from `first` (the row's first
// cell).
template <class Count, class OutletNext, class HigherNext>
void FlatRow(std::uint8_t* d, const detail::FlatMap& map, std::int64_t r, std::uint8_t* inner,
             Count* towards, Count* away, std::int64_t cols, std::int64_t first, bool allCounts,
             OutletNext&& outletNext, HigherNext&& higherNext)
{
    typedef Bytes16 Bytes;
    constexpr Count kFar = std::numeric_limits<Count>::max();
    auto load = [](const std::uint8_t* p) {
        Bytes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const Bytes none = load(std::array<std::uint8_t, 16>{}.data());
    // The first and last columns are never in a flat, but the sweeps read them with the rest.
    towards[0] = away[0] = towards[cols - 1] = away[cols - 1] = kFar;
    // Neighbours in the flat: those without outflow, which have the cell's elevation; into
    // `inner` where it is wanted, else for this row alone.
    std::unique_ptr<std::uint8_t[]> rowInner;
    if (!inner) {
        rowInner = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(cols));
        inner = rowInner.get();
    }
    if (cols > 2)
        map.InnerRow(r, 1, cols - 1, inner + 1);
    std::int64_t c = 1;
    for (; c + 16 <= cols - 1; c += 16) {
        if (!map.Any16(r, c)) {
            // No cell of a flat: no neighbours in one either. The counts are left unwritten,
            // but for the rows whose counts are compared whole (`allCounts`) and in the last
            // sixteen, which the sweeps take together with the cells after them.
            if (allCounts || c + 32 > cols - 1)
                for (int l = 0; l < 16; ++l)
                    towards[c + l] = away[c + l] = kFar;
            continue;
        }
        const Bytes flat = load(inner + c);
        std::array<std::uint8_t, 16> inMap;
        map.Lanes16(r, c, inMap.data());
        const Bytes isFlat = load(inMap.data());
        const Bytes level = load(d + c) & isFlat;
        const Bytes outlets = level & ~flat;
        const Bytes outlet = Bytes(outlets != none);
        const Bytes higher = Bytes(level != Bytes(~none));
        // Every cell's values are written, without a branch per cell: those of drained cells are
        // never read. Only the starts are found bit by bit.
        const Bytes codes = load(d + c) & ~isFlat;
        std::memcpy(d + c, &codes, sizeof codes);
        if constexpr (sizeof(Count) == 2) {
            Put16(towards + c, outlet, 1);
            Put16(away + c, higher, 0);
        } else {
            for (int l = 0; l < 16; ++l) {
                towards[c + l] = outlet[l] ? 1 : kFar;
                away[c + l] = higher[l] ? 0 : kFar;
            }
        }
        unsigned starts = LaneBits(outlet & isFlat), highs = LaneBits(higher & isFlat);
        for (; starts != 0; starts &= starts - 1) {
            const int l = std::countr_zero(starts);
            outletNext(first + c + l, std::uint8_t(outlets[l] & -outlets[l]));
        }
        if constexpr (!std::is_same_v<std::remove_cvref_t<HigherNext>, IgnoreCells>)
            for (; highs != 0; highs &= highs - 1)
                higherNext(first + c + std::countr_zero(highs));
    }
    for (; c < cols - 1; ++c) {
        const unsigned flat = inner[c];
        if (flat == 0 && !map.Has(r, c)) {
            towards[c] = away[c] = kFar;
            continue;
        }
        const unsigned level = d[c];
        const unsigned outlets = level & ~flat;
        towards[c] = outlets != 0 ? 1 : kFar;
        away[c] = level != 0xFF ? 0 : kFar;
        d[c] = d8::kNone;
        if (outlets != 0)
            outletNext(first + c, std::uint8_t(outlets & -outlets));
        if (away[c] == 0)
            higherNext(first + c);
    }
}

typedef std::int32_t Ints8 __attribute__((vector_size(32)));

// 2 T - A of eight cells from `at` (A far counts 0), through a reference (see Load4).
inline __attribute__((always_inline)) void
FlatValues(const std::uint16_t* towards, const std::uint16_t* away, std::int64_t at, Ints8& into)
{
    typedef std::uint16_t Halves __attribute__((vector_size(16)));
    constexpr std::uint16_t kFar = std::numeric_limits<std::uint16_t>::max();
    Halves t, a;
    std::memcpy(&t, towards + at, sizeof t);
    std::memcpy(&a, away + at, sizeof a);
    const Ints8 ti = __builtin_convertvector(t, Ints8), ai = __builtin_convertvector(a, Ints8);
    into = 2 * ti - (ai == kFar ? Ints8{} : ai);
}

// The codes of the flat cells in [from, to) away from their outlets, eight at a time with 16-bit
// counts in 32-bit lanes (2 T - A does not fit 16): the steepest fall of 2 T - A among the
// neighbours in the flat, the first in code order on ties, as `cellCode` finds it for one cell.
// The cells next to an outlet are left alone. Returns the first cell not done.
__attribute__((target_clones("avx2", "default"))) std::int64_t
FlatCodes(std::uint8_t* d, const std::uint8_t* innerRow, std::int64_t rowStart,
          const std::uint16_t* towards, const std::uint16_t* away,
          const std::array<std::int64_t, 8>& offset, std::int64_t from, std::int64_t to)
{
    typedef std::uint16_t Halves __attribute__((vector_size(16)));
    typedef std::uint8_t Bytes __attribute__((vector_size(8)));
    constexpr std::uint16_t kFar = std::numeric_limits<std::uint16_t>::max();
    std::int64_t i = from;
    for (; i + 8 <= to; i += 8) {
        std::uint64_t any;
        std::memcpy(&any, innerRow + (i - rowStart), sizeof any);
        if (any == 0)
            continue; // no cell with neighbours in its flat
        Halves t;
        std::memcpy(&t, towards + i, sizeof t);
        Bytes b, own;
        std::memcpy(&b, innerRow + (i - rowStart), sizeof b);
        std::memcpy(&own, d + i, sizeof own);
        const Ints8 bits = __builtin_convertvector(b, Ints8);
        Ints8 best, code{};
        FlatValues(towards, away, i, best);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            Ints8 v;
            FlatValues(towards, away, i + offset[std::size_t(k)], v);
            const Ints8 take = ((bits & (1 << k)) != 0) & (v < best);
            code = take ? Ints8{} + (1 << k) : code;
            best = take ? v : best;
        }
        // Written without a branch per cell: drained cells and those without an outlet keep
        // their code, those next to an outlet get theirs later.
        const Ints8 self = __builtin_convertvector(own, Ints8),
                    steps = __builtin_convertvector(t, Ints8);
        const Ints8 kept = (bits != 0) & (steps != kFar) & (steps != 1) ? code : self;
        const Bytes written = __builtin_convertvector(kept, Bytes);
        std::memcpy(d + i, &written, sizeof written);
    }
    return i;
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
// 1. each strip finds its flat cells' outlets and higher neighbours (from the same-elevation
//    neighbours the steepest descents left in their codes, and `map`, which holds the flat cells:
//    two of them next to each other are of one flat) and counts T and A by breadth-first walks
//    that stay within its rows; the cells next to an outlet flow to the first of them in code
//    order, which is known at once (their code is written when no other row reads the row's codes
//    any more);
// 2. then, round after round until no strip changes, each strip takes the shorter counts its
//    neighbouring strips offer across its border rows and spreads them through its rows (a walk
//    in order of the counts, from seeds of unequal counts). Counts only ever decrease towards
//    the true steps, which are unique, so the result is the same for any number of strips and
//    threads; a round is needed only where a shortest way crosses a border again;
// 3. a last scan gives each flat cell its code.
// With `sweepsWanted` and 16-bit counts, sweeps over the rows (see FlatSweeps.cpp) take the place
// of the walks in 1 and 2: the walks wait on memory at nearly every cell, the sweeps go through
// it in order, several times but sixteen cells at a time; they end with the same counts. The
// strips then also pass their border rows to each other as they settle, and write codes of rows
// that may still change (see keepSettling), before the rounds of 2 confirm the counts.
// Flats without an outlet (the bottoms of kept sinks) are never reached by the walks towards the
// outlets and keep 0.
// Idx numbers the cells in the walks' lists: 32 bits where the grid allows, which halves them.
// Count holds T and A (`towards`, `away`, a count per cell of the grid each, made by the
// caller): 16 bits halve the memory the walks and the last scan go through, but a long winding
// flat may need more steps; then the result is false, some codes are written already, and the
// caller starts again with 32 bits (and walks).
template <class T, class Idx, class Count>
bool ResolveFlats(const Grid<T>& z, Grid<std::uint8_t>& dir, const detail::FlatMap& map,
                  const std::vector<std::int64_t>& rowFlatCells, std::int64_t wantedStrips,
                  bool parallel, bool sweepsWanted, Count* towards, Count* away)
{
    const bool sweeps = sweepsWanted && std::is_same_v<Count, std::uint16_t>;
    const std::int64_t rows = z.Rows(), cols = z.Cols();
    const std::array<std::int64_t, 8> offset = d8::NeighbourOffsets(cols);
    std::uint8_t* d = dir.Data();
    // Each cell's neighbours in its flat, a byte per cell, for the walks, which take them cell by
    // cell; the sweeps and the codes find them in `map` as they go, sixteen cells at a time, which
    // keeps the bytes of the whole grid out of memory. Written only near flat cells and read only
    // at them.
    raster::detail::CellBuffer<std::uint8_t> innerCells;
    if (!sweeps)
        innerCells = raster::detail::CellBuffer<std::uint8_t>{std::size_t(z.CellCount())};
    std::uint8_t* const inner = innerCells.data();
    constexpr Count kFar = std::numeric_limits<Count>::max();
    std::atomic<bool> overflow{false}, outOfMemory{false};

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
    struct Seed {
        std::int32_t steps;
        std::int64_t cell;
    };
    struct Outlet {
        Idx cell;
        std::uint8_t code;
    };
    struct Strip {
        std::vector<Seed> towardsSeeds, awaySeeds; // the offers of a round
        std::vector<Outlet> outlets;               // the cells next to an outlet, with their codes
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
    std::vector<std::unique_ptr<detail::FlatSweepStrip>> sweeper(static_cast<std::size_t>(strips));
    std::vector<std::uint8_t> sweeperChanged(static_cast<std::size_t>(strips));

    // Spreads counts through the strip's cells [lo, hi), level by level, from the cells of
    // `frontier` (all at count `level`, already written) and from seeds of higher counts (sorted
    // by count, already written), each joining the walk at its own count. All eight neighbours
    // are tried, as a loop over those in the flat would mispredict its branches at every other
    // cell: one outside the flat or the strip is replaced by the cell itself, whose count is below
    // the next level's and so stays, and no other strip's cells are ever read or written.
    auto spread = [&](Count* dist, std::int32_t level, CellList& frontier,
                      const std::vector<Seed>& seeds, std::int64_t lo, std::int64_t hi,
                      CellList& next) {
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
            if (level + 1 >= std::int64_t(kFar)) {
                overflow.store(true, std::memory_order_relaxed);
                return;
            }
            // A cell adds at most eight, and the last write of an untaken neighbour goes one
            // past the cells taken. The list grows with the level, as a bound of eight per cell
            // would reserve (and the kernel clear) many times the cells a level takes.
            next.Reserve(frontier.size + 9);
            Idx* out = next.data.get();
            std::size_t m = 0;
            const Count step = Count(level + 1);
            for (std::size_t q = 0; q < frontier.size; ++q) {
                if (m + 9 > next.capacity) {
                    next.size = m;
                    next.Reserve(m + 9);
                    out = next.data.get();
                }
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
                    const Count old = dist[t];
                    dist[t] = std::min(old, step);
                    out[m] = Idx(j);
                    m += old > step ? 1 : 0;
                }
            }
            next.size = m;
            std::swap(frontier, next);
        }
    };

    // The codes (3. below). Only `inner` and the counts tell the flat's cells from its outlets
    // here, so that the codes may be written as they are found, and written again after the
    // counts they come from changed.
    auto cellCode = [&](std::int64_t i, unsigned bits) {
        // Drained already (no neighbours in a flat), in a flat without an outlet, or next to an
        // outlet (its code is known).
        if (bits == 0 || towards[i] == kFar || towards[i] == 1)
            return;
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
            const std::int64_t v = (bits >> k) & 1u ? value(i + offset[std::size_t(k)])
                                                    : std::numeric_limits<std::int64_t>::max();
            bestK = v < best ? k : bestK;
            best = v < best ? v : best;
        }
        if (bestK >= 0)
            d[i] = d8::kCode[std::size_t(bestK)];
    };
    const bool codeRows = detail::FlatCodeRowAvailable();
    auto codeRow = [&](std::int64_t r) {
        const std::int64_t rowStart = r * cols;
        std::int64_t i = rowStart + 1;
        const std::int64_t end = rowStart + cols - 1;
        // The row's neighbours in the flats, column by column, from `map` where the sweeps took
        // them.
        std::unique_ptr<std::uint8_t[]> found;
        const std::uint8_t* innerRow = inner ? inner + rowStart : nullptr;
        if (!innerRow) {
            found = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(cols));
            map.InnerRow(r, 1, cols - 1, found.get() + 1);
            innerRow = found.get();
        }
        if constexpr (std::is_same_v<Count, std::uint16_t>) {
            if (codeRows)
                i = detail::FlatCodeRow(d, innerRow, rowStart, towards, away, cols, i, end);
            i = FlatCodes(d, innerRow, rowStart, towards, away, offset, i, end);
        }
        for (; i < end; ++i)
            cellCode(i, innerRow[i - rowStart]);
    };
    // The rows whose codes are written, from counts that have not changed since.
    std::vector<std::uint8_t> coded(static_cast<std::size_t>(rows), 0);
    // Gives the first inner row from `next` on (of a strip ending at r1) that has no codes yet
    // its codes, and moves `next` past it; false when there is none.
    auto codeNextRow = [&](std::int64_t r1, std::int64_t& next) {
        while (next + 1 < r1 && coded[std::size_t(next)])
            ++next;
        if (next + 1 >= r1)
            return false;
        codeRow(next);
        coded[std::size_t(next)] = 1;
        ++next;
        return true;
    };
    // The strips the rounds (2. below) have settled, counted as each is done.
    std::atomic<std::int64_t> settledStrips{0};

    // The strips whose sweep state is made, for their neighbours to take their border rows from.
    std::vector<std::atomic<detail::FlatSweepStrip*>> ready(static_cast<std::size_t>(strips));
    // The codes of a row of strip s with a changed count, and of the rows next to it, are done
    // again.
    auto recode = [&](std::int64_t s) {
        const auto [r0, r1] = stripRows(s);
        for (std::int64_t q = r0; q < r1; ++q)
            if (sweeper[std::size_t(s)]->TakeRowChanged(q))
                for (std::int64_t n = std::max(q - 1, r0); n <= std::min(q + 1, r1 - 1); ++n)
                    coded[std::size_t(n)] = 0;
    };
    // Once swept within its own rows, a strip goes on, when each strip has a thread of its own:
    // it takes the border rows its neighbours publish as they settle and settles again, until no
    // strip finds new rows from its neighbours, so that counts cross the borders without waiting
    // for the rounds below; and meanwhile gives its inner rows their codes (most strips keep their
    // counts from here on; the rows whose counts change later are done again at the end). Its
    // first and last rows wait for the neighbours' final counts. Every publishing counts one in
    // `published`; a strip that found nothing new from its neighbours since `published` last read
    // n notes n in `idleAt`, and all have stopped when all note the count as it still is.
    std::atomic<std::uint64_t> published{0};
    // The `idleAt` of a strip whose sweep state could not be made: not waited for.
    constexpr std::uint64_t kNoStrip = std::numeric_limits<std::uint64_t>::max() - 1;
    std::vector<std::atomic<std::uint64_t>> idleAt(static_cast<std::size_t>(strips));
    for (auto& at : idleAt)
        at.store(std::numeric_limits<std::uint64_t>::max(), std::memory_order_relaxed);
    // Between its first sweeps, once its rows are set, a strip with a thread of its own publishes
    // its border rows, which its neighbours may take when they have settled once already (and wait
    // in keepSettling), and it takes theirs, but only from those that have: counts not yet settled
    // would be taken and swept once more for nothing, while the strip is still to settle. A flat
    // across several strips then need not wait for each strip to settle in turn. True when the
    // rows taken changed.
    std::vector<std::atomic<bool>> settledOnce(static_cast<std::size_t>(strips));
    auto exchange = [&](std::int64_t s) {
        detail::FlatSweepStrip& own = *sweeper[std::size_t(s)];
        own.Publish();
        ready[std::size_t(s)].store(&own, std::memory_order_release);
        published.fetch_add(1, std::memory_order_acq_rel);
        auto settled = [&](std::int64_t n) -> const detail::FlatSweepStrip* {
            if (n < 0 || n >= strips ||
                !settledOnce[std::size_t(n)].load(std::memory_order_acquire))
                return nullptr;
            return ready[std::size_t(n)].load(std::memory_order_acquire);
        };
        return own.TakeFrom(settled(s - 1), settled(s + 1));
    };
    auto keepSettling = [&](std::int64_t s) {
        settledOnce[std::size_t(s)].store(true, std::memory_order_release);
        detail::FlatSweepStrip& own = *sweeper[std::size_t(s)];
        const auto [r0, r1] = stripRows(s);
        own.Publish();
        ready[std::size_t(s)].store(&own, std::memory_order_release);
        published.fetch_add(1, std::memory_order_acq_rel);
        for (std::int64_t q = r0; q < r1; ++q)
            own.TakeRowChanged(q);
        std::uint64_t seenAbove = 0, seenBelow = 0;
        std::int64_t next = r0 + 1; // the next row to give its codes
        for (;;) {
            // Read before the neighbours' versions: a neighbour that publishes after them counts
            // one more here.
            const std::uint64_t count = published.load(std::memory_order_acquire);
            const detail::FlatSweepStrip* above =
                s > 0 ? ready[std::size_t(s - 1)].load(std::memory_order_acquire) : nullptr;
            const detail::FlatSweepStrip* below =
                s + 1 < strips ? ready[std::size_t(s + 1)].load(std::memory_order_acquire)
                               : nullptr;
            const std::uint64_t versionAbove = above ? above->Version() : 0,
                                versionBelow = below ? below->Version() : 0;
            if (versionAbove != seenAbove || versionBelow != seenBelow) {
                seenAbove = versionAbove;
                seenBelow = versionBelow;
                if (own.TakeFrom(above, below)) {
                    own.Settle();
                    own.Publish();
                    published.fetch_add(1, std::memory_order_acq_rel);
                    recode(s);
                    next = r0 + 1;
                }
                continue;
            }
            idleAt[std::size_t(s)].store(count, std::memory_order_release);
            if (published.load(std::memory_order_acquire) == count &&
                std::all_of(idleAt.begin(), idleAt.end(), [&](const auto& at) {
                    const std::uint64_t strip = at.load(std::memory_order_acquire);
                    return strip == count || strip == kNoStrip;
                }))
                return;
            if (!codeNextRow(r1, next))
                std::this_thread::yield();
        }
    };

    // 1. Within each strip.
#pragma omp parallel if (parallel)
    {
        CellList frontier, next, highs;
        const bool ownThreads = omp_get_num_threads() >= strips;
        const std::vector<Seed> none;
        std::vector<Outlet> row, above; // the cells next to an outlet of this row and the last
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t s = 0; s < strips; ++s) {
            const auto [r0, r1] = stripRows(s);
            auto& deferred = strip[std::size_t(s)].outlets;
            frontier.size = highs.size = 0;
            above.clear();
            std::int64_t r = r0; // the next row to set up
            auto setUp = [&](std::int64_t end) {
                for (; r < std::min(end, r1); ++r) {
                    row.clear();
                    auto outletNext = [&](std::int64_t i, std::uint8_t code) {
                        if (!sweeps)
                            frontier.Push(i);
                        row.push_back({Idx(i), code});
                    };
                    // The strips compare their border rows whole (see FlatSweepStrip).
                    const bool border = r == r0 || r == r1 - 1;
                    if (sweeps)
                        FlatRow(d + r * cols, map, r, nullptr, towards + r * cols, away + r * cols,
                                cols, r * cols, border, outletNext, IgnoreCells{});
                    else
                        FlatRow(d + r * cols, map, r, inner + r * cols, towards + r * cols,
                                away + r * cols, cols, r * cols, border, outletNext,
                                [&](std::int64_t i) { highs.Push(i); });
                    // The row above is read by no other row now, so its cells next to an outlet
                    // take their codes, unless it is the strip's first, which the strip above
                    // reads.
                    if (r - 1 == r0)
                        deferred.insert(deferred.end(), above.begin(), above.end());
                    else
                        for (const Outlet& outlet : above)
                            d[outlet.cell] = outlet.code;
                    std::swap(row, above);
                }
            };
            bool swept = false;
            if constexpr (std::is_same_v<Count, std::uint16_t>) {
                if (sweeps) {
                    // Made here, by the strip's own thread, which is faster than one thread
                    // making all of them; a failed allocation is reported after the threads.
                    // The strip's rows are set up as the first sweeps reach them, and swept
                    // while still in the core's cache; the rows beyond the strip count as none
                    // until they are taken from the neighbours (exchange, keepSettling, the
                    // rounds below).
                    try {
                        sweeper[std::size_t(s)] = std::make_unique<detail::FlatSweepStrip>(
                            towards, away, map, cols, r0, r1, rows, rowFlatCells.data());
                        if (ownThreads)
                            sweeper[std::size_t(s)]->Settle(setUp, [&] { return exchange(s); });
                        else
                            sweeper[std::size_t(s)]->Settle(setUp);
                    } catch (const std::bad_alloc&) {
                        outOfMemory.store(true, std::memory_order_relaxed);
                    }
                    swept = true;
                }
            }
            setUp(r1);
            // The last row is read by the strip below.
            deferred.insert(deferred.end(), above.begin(), above.end());
            if (swept) {
                // A strip whose sweep state could not be made is not waited for.
                if (!sweeper[std::size_t(s)])
                    idleAt[std::size_t(s)].store(kNoStrip, std::memory_order_release);
                else if (ownThreads)
                    keepSettling(s);
                continue;
            }
            spread(towards, 1, frontier, none, r0 * cols, r1 * cols, next);
            spread(away, 0, highs, none, r0 * cols, r1 * cols, next);
        }

        // 2. Sweeps instead of walks: each strip settles while the rows beyond it are as they
        // were at the last round's end, until no strip finds them changed (`outOfMemory` is read
        // by every thread between the same two barriers).
        // How many strips the rounds so far have settled once all of them are done, as each
        // thread counts it (see settledStrips).
        std::int64_t settleTarget = 0;
        while (sweeps && !outOfMemory.load(std::memory_order_relaxed)) {
#pragma omp for schedule(dynamic, 1)
            for (std::int64_t s = 0; s < strips; ++s)
                sweeperChanged[std::size_t(s)] = sweeper[std::size_t(s)]->TakeNeighbours() ? 1 : 0;
            // Read by every thread between the same two barriers.
            const auto changedStrips = std::count_if(sweeperChanged.begin(), sweeperChanged.end(),
                                                     [](std::uint8_t c) { return c != 0; });
            if (changedStrips == 0)
                break;
            settleTarget += changedStrips;
#pragma omp for schedule(dynamic, 1) nowait
            for (std::int64_t s = 0; s < strips; ++s) {
                if (!sweeperChanged[std::size_t(s)])
                    continue;
                sweeper[std::size_t(s)]->Settle();
                recode(s);
                settledStrips.fetch_add(1, std::memory_order_relaxed);
            }
            // Meanwhile the other strips' inner rows take their codes, as in keepSettling.
#pragma omp for schedule(dynamic, 1)
            for (std::int64_t s = 0; s < strips; ++s) {
                if (sweeperChanged[std::size_t(s)])
                    continue;
                const auto [r0, r1] = stripRows(s);
                std::int64_t uncoded = r0 + 1;
                while (settledStrips.load(std::memory_order_relaxed) < settleTarget &&
                       codeNextRow(r1, uncoded)) {
                }
            }
        }

        // 2. Across the borders, until nothing changes. The offers are read while no strip
        // writes, and spread while no strip reads another's cells.
        while (!sweeps) {
            // Read by every thread between the same two barriers.
            if (overflow.load(std::memory_order_relaxed))
                break;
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
                auto apply = [&](Count* dist, std::vector<Seed>& seeds) {
                    std::sort(seeds.begin(), seeds.end(),
                              [](const Seed& a, const Seed& b) { return a.steps < b.steps; });
                    // Offers are below the cells' counts, so never far.
                    for (const Seed& seed : seeds)
                        dist[seed.cell] =
                            Count(std::min<std::int32_t>(dist[seed.cell], seed.steps));
                    frontier.size = 0;
                    if (!seeds.empty())
                        spread(dist, seeds[0].steps, frontier, seeds, r0 * cols, r1 * cols, next);
                    seeds.clear();
                };
                apply(towards, own.towardsSeeds);
                apply(away, own.awaySeeds);
            }
        }
    }

    if (outOfMemory.load())
        throw std::bad_alloc();
    // A sweep leaves a count that does not fit as none: counted again in 32 bits.
    if (overflow.load() || std::any_of(sweeper.begin(), sweeper.end(), [](const auto& strip) {
            return strip && strip->MayHaveOverflowed();
        }))
        return false;
#pragma omp parallel if (parallel)
    {
        // Rows in small blocks handed out as threads come free (see the first pass).
#pragma omp for schedule(dynamic, 16)
        for (std::int64_t r = 1; r < rows - 1; ++r) {
            if (!coded[std::size_t(r)])
                codeRow(r);
        }
        // Each strip's sweep state and lists are let go here too, on all threads: on one thread,
        // after, they took 20 microseconds at a million cells (3 % of the run).
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t s = 0; s < strips; ++s) {
            for (const Outlet& outlet : strip[std::size_t(s)].outlets)
                d[outlet.cell] = outlet.code;
            sweeper[std::size_t(s)].reset();
            strip[std::size_t(s)] = Strip{};
        }
    }
    return true;
}

// The flow directions, the flats resolved in `flatStrips` strips of rows with 16-bit counts, or
// with 32 when `wideCounts` is set or a flat turns out to need them. The 16-bit counts are found as
// `counting` says, the 32-bit ones by walks.
// With `spent` (the memory of z's own cells, at least two 16-bit counts per cell), the surface is
// not needed after the steepest descent, and the 16-bit counts are kept in its cells instead of a
// buffer of their own: no other grid of the surface's size is made. z is then lost once the flats
// are taken, and a flat that needs 32-bit counts gives no result (the caller starts again from the
// surface).
// The flats' rounds run to their end once begun: a cancel is seen before and after them.
template <class T>
std::optional<Grid<std::uint8_t>> FlowDirectionImpl(const Grid<T>& z, std::int64_t flatStrips,
                                                    bool wideCounts, detail::FlatCounting counting,
                                                    detail::CancelPoints& cancel,
                                                    std::uint16_t* spent = nullptr)
{
    const std::int64_t cols = z.Cols(), rows = z.Rows();
    const bool parallel = z.CellCount() >= detail::kParallelCells;
    auto dir =
        Grid<std::uint8_t>::Uninitialized(z.Geometry(), d8::kNoData); // pass 1 sets every cell
    // The cells the steepest descents leave without outflow, for the flat pass, which finds their
    // same-elevation neighbours (see InteriorRow) in their codes meanwhile.
    detail::FlatMap map(rows, cols);
    // The cells each row leaves without outflow, by which the flat pass shares out its work.
    std::vector<std::int64_t> rowFlatCells(static_cast<std::size_t>(rows), 0);
    const double noData =
        z.NoData() ? double(*z.NoData()) : std::numeric_limits<double>::quiet_NaN();
    // The drops' factors of each row: its cells' width and height (on the ellipsoid of a
    // geographic grid).
    const CellMetrics metrics(z.Geometry());
    // In small blocks of rows handed out as threads come free, so that a thread slowed by other
    // work on the machine does not hold up the others.
    constexpr std::int64_t kBlockRows = 16;
    const bool floatRows = std::is_same_v<T, float> && detail::SteepestFloatRowAvailable();
    const std::int64_t blocks = (rows + kBlockRows - 1) / kBlockRows;
    // The flats' 16-bit counts, made now: T then A in one buffer, each from a cache line's start
    // (an allocation fewer: at a million cells each took 12 to 25 microseconds). When they lie in
    // huge pages, and the pages are no more than the threads, each page is first touched before the
    // steepest descent's blocks, so that the kernel clears them on several threads at once while
    // the other threads go on with the blocks. A huge page is cleared on first touch by one
    // thread, and every thread that touches it meanwhile waits: at a million cells the counts are
    // two pages, which every strip of flats waited for. With more pages the strips' own first
    // touches spread the clearing as well, and touching them all first was slower (at 100 million
    // cells, on a process's first run); in 4 KiB pages one thread would take each page's fault in
    // turn.
    // In the surface's own cells (`spent`), A follows T at once: the cells hold no more than that.
    typedef raster::detail::CellBuffer<std::uint16_t> Counts;
    const std::int64_t countStride = spent ? z.CellCount() : (z.CellCount() + 31) / 32 * 32;
    Counts counts16;
    if (!wideCounts && !spent)
        counts16 = Counts{std::size_t(2 * countStride)};
    std::uint16_t* const towards16 = spent ? spent : counts16.data();
    constexpr auto kPieceCells = std::int64_t(Counts::kHugePage / sizeof(std::uint16_t));
    const std::int64_t countPages = (2 * countStride + kPieceCells - 1) / kPieceCells;
    const bool touchFirst = !wideCounts && !spent && parallel &&
                            countPages <= OperatorThreadCount() &&
                            Counts::OnHugePages(std::size_t(2 * countStride));
    const std::int64_t pieces = touchFirst ? countPages : 0;
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
    for (std::int64_t b = -pieces; b < blocks; ++b) {
        if (cancel.Stopped())
            continue;
        if (b < 0) {
            const std::int64_t from = (b + pieces) * kPieceCells;
            const std::int64_t to = std::min(2 * countStride, from + kPieceCells);
            for (std::int64_t i = from; i < to; i += 4096 / sizeof(std::uint16_t))
                counts16.data()[i] = 0;
            continue;
        }
        const std::int64_t r0 = b * kBlockRows, r1 = std::min(rows, r0 + kBlockRows);
        // The same-elevation neighbours of the row's cells (see InteriorRow).
        const auto sameRow = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(cols));
        // Rows without NoData or infinities: the steepest descent takes three of them without
        // checking a single cell. Each is checked just before the row above it is taken, while
        // it is about to be read anyway (the rows next to a block twice).
        auto clean = [&](std::int64_t r) {
            return r >= 0 && r < rows && CleanRow(z.RowData(r), cols, noData);
        };
        bool above = clean(r0 - 1), here = clean(r0);
        for (std::int64_t r = r0; r < r1; ++r) {
            map.ClearRow(r);
            const bool below = clean(r + 1);
            const T* row = z.RowData(r);
            std::uint8_t* out = dir.RowData(r);
            const double* factor = metrics.DropFactors(r).data();
            if (r > 0 && r < rows - 1 && cols > 2) {
                if (above && here && below) {
                    std::int64_t c = 1;
                    if constexpr (std::is_same_v<T, float>)
                        if (floatRows)
                            c = detail::SteepestFloatRow(row - cols, row, row + cols, out,
                                                         sameRow.get(), 1, cols - 1, factor);
                    InteriorRow<false>(row - cols, row, row + cols, out, c, cols - 1, noData,
                                       sameRow.get(), factor);
                    out[0] = EdgeColumnCode(row - cols, row, row + cols, 0, -1, factor);
                    out[cols - 1] =
                        EdgeColumnCode(row - cols, row, row + cols, cols - 1, 1, factor);
                } else {
                    InteriorRow<true>(row - cols, row, row + cols, out, 1, cols - 1, noData,
                                      sameRow.get(), factor);
                    out[0] = out[cols - 1] = kCheck;
                }
                // Found by memchr and counted by std::count, both many cells at a time: a row
                // without NoData has none to check (but where it has fewer than four inner cells).
                std::uint8_t* const end = out + cols;
                for (std::uint8_t* p = out;
                     p < end && (p = static_cast<std::uint8_t*>(
                                     std::memchr(p, kCheck, std::size_t(end - p)))) != nullptr;
                     ++p) {
                    const std::int64_t c = p - out;
                    *p = z.IsNoDataValue(row[c]) ? d8::kNoData : SteepestCode(z, r, c, factor);
                    if (*p == d8::kNone) {
                        // All eight neighbours are data cells of the grid (see ResolveFlats).
                        sameRow[c] = SameLevelNeighbours(z, r * cols + c);
                    }
                }
                rowFlatCells[std::size_t(r)] = std::count(out, end, d8::kNone);
                if (rowFlatCells[std::size_t(r)] > 0)
                    NoteFlatCells(out, sameRow.get(), cols, r, map);
            } else {
                for (std::int64_t c = 0; c < cols; ++c)
                    out[c] = z.IsNoDataValue(row[c]) ? d8::kNoData : SteepestCode(z, r, c, factor);
            }
            above = here;
            here = below;
        }
    }
    cancel.Check();
    if (std::any_of(rowFlatCells.begin(), rowFlatCells.end(),
                    [](std::int64_t c) { return c > 0; })) {
        const bool narrow =
            z.CellCount() <= std::int64_t(std::numeric_limits<std::uint32_t>::max());
        // Below about half a million cells the walks' counts stay in the cache the cores share,
        // and the walks are as fast as the sweeps; above it, slower (a fifth at a million cells,
        // as measured on fractal surfaces of 0.1 to 100 million cells on fifteen threads).
        constexpr std::int64_t kSweepCells = std::int64_t(1) << 19;
        const bool sweeps =
            !wideCounts && detail::FlatSweepsAvailable(cols) &&
            (counting == detail::FlatCounting::kSweeps ||
             (counting == detail::FlatCounting::kBySize && z.CellCount() >= kSweepCells));
        raster::detail::CellBuffer<std::int32_t> counts32;
        auto resolve = [&]<class Idx, class Count>() {
            if constexpr (std::is_same_v<Count, std::uint16_t>)
                return ResolveFlats<T, Idx, Count>(z, dir, map, rowFlatCells, flatStrips, parallel,
                                                   sweeps, towards16, towards16 + countStride);
            else {
                counts32 = raster::detail::CellBuffer<std::int32_t>{std::size_t(2 * countStride)};
                return ResolveFlats<T, Idx, Count>(z, dir, map, rowFlatCells, flatStrips, parallel,
                                                   sweeps, counts32.data(),
                                                   counts32.data() + countStride);
            }
        };
        const bool resolved =
            wideCounts ? (narrow ? resolve.template operator()<std::uint32_t, std::int32_t>()
                                 : resolve.template operator()<std::int64_t, std::int32_t>())
                       : (narrow ? resolve.template operator()<std::uint32_t, std::uint16_t>()
                                 : resolve.template operator()<std::int64_t, std::uint16_t>());
        // The failed try has written some of the codes already: start again, without the
        // 16-bit counts (from the surface as it was, which the caller has when it is spent).
        if (!resolved) {
            if (spent)
                return std::nullopt;
            counts16 = Counts();
            return FlowDirectionImpl(z, flatStrips, true, counting, cancel);
        }
    }
    return dir;
}

// A strip of flats per 65536 cells at least: below that, the rounds across more borders, each
// waiting for every strip, cost more than the strips take over (a million cells: fifteen, a fifth
// faster than seven, as measured on fractal surfaces of 0.36 to 1 million cells).
std::int64_t FlatStrips(std::int64_t cells)
{
    return cells >= detail::kParallelCells ? OperatorThreadCount(cells, 1 << 16) : 1;
}

// True when the cells of a T hold the two 16-bit counts of the flats.
template <class T> constexpr bool HoldsCounts() { return sizeof(T) >= 2 * sizeof(std::uint16_t); }

// The memory of a surface's cells as the flats' counts. Once the steepest descent is done no float
// or integer of the surface is read again: the counts are the only objects in that memory from
// then on.
template <class T> std::uint16_t* CellsAsCounts(Grid<T>& surface)
{
    static_assert(HoldsCounts<T>());
    return reinterpret_cast<std::uint16_t*>(static_cast<void*>(surface.Data()));
}

} // namespace

template <class T> Grid<std::uint8_t> FlowDirection(const Grid<T>& z)
{
    const WorkThreadsScope workThreads(z.CellCount());
    detail::RequireCells(z.Geometry(), "Flow direction", "the surface raster");
    detail::CancelPoints cancel("Flow direction");
    auto directions = FlowDirectionImpl(z, FlatStrips(z.CellCount()), false,
                                        detail::FlatCounting::kBySize, cancel);
    cancel.Check();
    return std::move(*directions);
}

template Grid<std::uint8_t> FlowDirection(const Grid<std::uint8_t>&);
template Grid<std::uint8_t> FlowDirection(const Grid<std::int16_t>&);
template Grid<std::uint8_t> FlowDirection(const Grid<std::int32_t>&);
template Grid<std::uint8_t> FlowDirection(const Grid<float>&);
template Grid<std::uint8_t> FlowDirection(const Grid<double>&);

namespace detail
{

template <class T>
Grid<std::uint8_t> FlowDirectionInStrips(const Grid<T>& surface, int strips, bool wideCounts,
                                         FlatCounting counting, bool spendCopy)
{
    const WorkThreadsScope workThreads(surface.CellCount());
    detail::CancelPoints cancel("Flow direction");
    if (spendCopy) {
        Grid<T> copy = surface;
        if (auto directions = FlowDirectionImpl(copy, std::max(1, strips), wideCounts, counting,
                                                cancel, CellsAsCounts(copy)))
            return std::move(*directions);
    }
    return std::move(
        *FlowDirectionImpl(surface, std::max(1, strips), wideCounts, counting, cancel));
}
template Grid<std::uint8_t> FlowDirectionInStrips(const Grid<float>&, int, bool, FlatCounting,
                                                  bool);
template Grid<std::uint8_t> FlowDirectionInStrips(const Grid<std::int32_t>&, int, bool,
                                                  FlatCounting, bool);

} // namespace detail

Grid<std::uint8_t> FlowDirection(const GridRef& surface)
{
    detail::RequireCells(surface.Geometry(), "Flow direction", surface.Name("the surface raster"));
    return std::visit([](auto g) { return FlowDirection(*g); }, surface.Get());
}

Grid<std::uint8_t> FlowDirectionSpending(raster::AnyGrid&& surface,
                                         const std::function<raster::AnyGrid()>& again,
                                         const std::string& name)
{
    raster::AnyGrid spent = std::move(surface);
    const WorkThreadsScope workThreads(raster::GeometryOf(spent).CellCount());
    const std::string what = name.empty() ? "the surface raster" : name;
    detail::RequireCells(raster::GeometryOf(spent), "Flow direction", what);
    detail::CancelPoints cancel("Flow direction");
    std::optional<Grid<std::uint8_t>> directions = std::visit(
        [&](auto& z) -> std::optional<Grid<std::uint8_t>> {
            typedef typename std::remove_cvref_t<decltype(z)>::value_type Cell;
            if constexpr (HoldsCounts<Cell>())
                return FlowDirectionImpl(z, FlatStrips(z.CellCount()), false,
                                         detail::FlatCounting::kBySize, cancel, CellsAsCounts(z));
            else
                return FlowDirectionImpl(z, FlatStrips(z.CellCount()), false,
                                         detail::FlatCounting::kBySize, cancel);
        },
        spent);
    if (!directions) {
        // A flat longer than 16-bit counts reach, after its surface was spent: from the surface
        // again, which this run no longer holds meanwhile.
        spent = raster::AnyGrid();
        const raster::AnyGrid surfaceAgain = again();
        detail::RequireCells(raster::GeometryOf(surfaceAgain), "Flow direction", what);
        directions = std::visit(
            [&](const auto& z) {
                return FlowDirectionImpl(z, FlatStrips(z.CellCount()), true,
                                         detail::FlatCounting::kBySize, cancel);
            },
            surfaceAgain);
    }
    cancel.Check();
    return std::move(*directions);
}

namespace
{

// A grid chosen as flow directions that holds another value is some other grid (an elevation
// grid, say): taking its values for "no outflow" would give results that mean nothing.
[[noreturn]] void NotFlowDirections(const std::string& name, std::int64_t value,
                                    const raster::GridGeometry& geometry, std::int64_t cell)
{
    detail::HydrologyError(errors::kInvalidArgument, "Flow direction",
                           name + " is not a flow direction grid: it holds " +
                               std::to_string(value) + " at row " +
                               std::to_string(cell / geometry.cols + 1) + ", column " +
                               std::to_string(cell % geometry.cols + 1) +
                               ", which is no D8 code (0, 1, 2, 4, 8, 16, 32, 64 or 128).");
}

// A cell of a flow-direction raster as a D8 byte: its code, 255 for NoData.
template <class T>
std::uint8_t D8Byte(const Grid<T>& directions, std::int64_t i, const std::string& name)
{
    if (directions.IsNoData(i))
        return d8::kNoData;
    const std::int64_t value = std::int64_t(directions[i]);
    if (value != 0 && d8::IndexOf(value) < 0)
        NotFlowDirections(name, value, directions.Geometry(), i);
    return std::uint8_t(value);
}

} // namespace

Grid<std::uint8_t> AsFlowDirection(const GridRef& directions)
{
    const std::string name = directions.Name("the flow direction raster");
    detail::RequireCells(directions.Geometry(), "Flow direction", name);
    if (!directions.IsInteger())
        detail::HydrologyError(errors::kNotSupported, "Flow direction",
                               name + " has floating-point cells; flow directions are integers.");
    return std::visit(
        [&name](auto g) {
            auto out = Grid<std::uint8_t>::Uninitialized(g->Geometry(), d8::kNoData);
            for (std::int64_t i = 0; i < g->CellCount(); ++i)
                out[i] = D8Byte(*g, i, name);
            return out;
        },
        directions.Get());
}

Grid<std::uint8_t> AsFlowDirectionInPlace(raster::AnyGrid&& directions, const std::string& name)
{
    const WorkThreadsScope workThreads(raster::GeometryOf(directions).CellCount());
    auto* codes = std::get_if<Grid<std::uint8_t>>(&directions);
    if (!codes)
        return AsFlowDirection(GridRef(directions, name));
    const std::string label = name.empty() ? "the flow direction raster" : name;
    detail::RequireCells(codes->Geometry(), "Flow direction", label);
    // What each byte becomes depends on the byte alone: one table, then one pass on all cores
    // (a cell at a time, with its NoData test, 100 M cells took up to a third of a second).
    std::array<std::uint8_t, 256> byteOf{};
    std::array<bool, 256> foreign{};
    for (int v = 0; v < 256; ++v) {
        const bool noData = codes->IsNoDataValue(std::uint8_t(v));
        const bool code = v == 0 || d8::kIndexOfByte[std::size_t(v)] >= 0;
        byteOf[std::size_t(v)] = noData ? d8::kNoData : std::uint8_t(v);
        foreign[std::size_t(v)] = !noData && !code;
    }
    std::uint8_t* cells = codes->Data();
    const std::int64_t count = codes->CellCount();
    const int threads = OperatorThreadCount(count, std::int64_t(1) << 22);
    bool anyForeign = false;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(|| : anyForeign)
    for (std::int64_t i = 0; i < count; ++i)
        anyForeign = anyForeign || foreign[cells[i]];
    if (anyForeign) {
        std::int64_t i = 0;
        while (!foreign[cells[i]])
            ++i;
        NotFlowDirections(label, cells[i], codes->Geometry(), i);
    }
#pragma omp parallel for schedule(static) num_threads(threads)
    for (std::int64_t i = 0; i < count; ++i)
        cells[i] = byteOf[cells[i]];
    codes->SetNoData(d8::kNoData);
    return std::move(*codes);
}

} // namespace platform::analysis
