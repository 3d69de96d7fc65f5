#include "platform/analysis/FlatSweeps.h"

#include "platform/analysis/D8.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

// A count is lowered to one more than the least count of its neighbours in the flat, again and
// again until nothing changes; the counts then are the steps of the shortest ways within the
// flats, whatever the order of the updates, since they only ever decrease and stay the lengths of
// real ways. A breadth-first walk makes each update once, but its front runs across the whole grid
// at every step and waits on memory for nearly every cell. A sweep takes the rows in order, each
// from the row before it (as updated already) and then along itself both ways, sixteen cells at a
// time: what takes a walk one step per cell takes a sweep one pass for each turn of the shortest
// ways. The strip is swept in tiles of rows, a tile again and again until it settles while its
// rows are still in the core's cache, and each row only in the chunks of columns next to which the
// row it takes from changed since their last sweep (and along the row from a chunk that changed):
// most of a strip settles in a few sweeps and is never read again.

namespace platform::analysis::detail
{
namespace
{

constexpr std::uint16_t kFar = 0xFFFF;
// Rows of a tile and columns of a chunk. Neither matters much, as measured on fractal surfaces of
// 16 and 100 million cells (16 to 64 rows, 128 to 512 columns).
constexpr std::int64_t kTileRows = 32;
constexpr std::int64_t kChunkCells = 256;

typedef __m256i Lanes; // sixteen counts

#define FLAT_SWEEPS_TARGET __attribute__((target("avx2"), always_inline)) inline

FLAT_SWEEPS_TARGET Lanes Load(const std::uint16_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

FLAT_SWEEPS_TARGET void Store(std::uint16_t* p, Lanes v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The lanes moved K places towards the last lane (kUp) or the first, with zeros moved in, or all
// ones (kOnes).
template <bool kUp, int K, bool kOnes> FLAT_SWEEPS_TARGET Lanes Shift(Lanes v)
{
    const Lanes fill = kOnes ? _mm256_set1_epi32(-1) : _mm256_setzero_si256();
    if constexpr (kUp) {
        const Lanes t = _mm256_permute2x128_si256(v, fill, 0x03);
        if constexpr (K == 8)
            return t;
        else
            return _mm256_alignr_epi8(v, t, 16 - 2 * K);
    } else {
        const Lanes t = _mm256_permute2x128_si256(v, fill, 0x21);
        if constexpr (K == 8)
            return t;
        else
            return _mm256_alignr_epi8(t, v, 2 * K);
    }
}

// Both counts of sixteen cells along the row: each lane takes from the lanes before it (towards
// the first lane when kUp, else towards the last) as far as the links between them reach, the
// link of a lane to its predecessor absent where `unlinked` is all ones. Doubling steps: after
// the step of K, a lane holds the least over the K lanes before it along unbroken links. Leaves
// in `unlinked` all ones at the lanes not linked all the way to the first lane (or the last).
template <bool kUp, int K>
FLAT_SWEEPS_TARGET void AlongRowStep(Lanes& towards, Lanes& away, Lanes& unlinked)
{
    const Lanes k = _mm256_set1_epi16(K);
    towards = _mm256_min_epu16(
        towards, _mm256_or_si256(_mm256_adds_epu16(Shift<kUp, K, true>(towards), k), unlinked));
    away = _mm256_min_epu16(
        away, _mm256_or_si256(_mm256_adds_epu16(Shift<kUp, K, true>(away), k), unlinked));
    unlinked = _mm256_or_si256(unlinked, Shift<kUp, K, false>(unlinked));
}

// No lambdas in these functions: a lambda would be compiled without AVX2.
template <bool kUp> FLAT_SWEEPS_TARGET void AlongRow(Lanes& towards, Lanes& away, Lanes& unlinked)
{
    AlongRowStep<kUp, 1>(towards, away, unlinked);
    AlongRowStep<kUp, 2>(towards, away, unlinked);
    AlongRowStep<kUp, 4>(towards, away, unlinked);
    AlongRowStep<kUp, 8>(towards, away, unlinked);
}

// One step of AlongRow for counts whose lanes are all linked to the ones before them.
template <bool kUp, int K> FLAT_SWEEPS_TARGET Lanes LinkedStep(Lanes v)
{
    return _mm256_min_epu16(v, _mm256_adds_epu16(Shift<kUp, K, true>(v), _mm256_set1_epi16(K)));
}

// AlongRow where every lane is linked to the one before it, which is most of a flat's inside.
template <bool kUp> FLAT_SWEEPS_TARGET void AlongLinkedRow(Lanes& towards, Lanes& away)
{
    towards =
        LinkedStep<kUp, 8>(LinkedStep<kUp, 4>(LinkedStep<kUp, 2>(LinkedStep<kUp, 1>(towards))));
    away = LinkedStep<kUp, 8>(LinkedStep<kUp, 4>(LinkedStep<kUp, 2>(LinkedStep<kUp, 1>(away))));
}

// True when all sixteen cells of `bytes` have all eight neighbours in their flat.
FLAT_SWEEPS_TARGET bool AllLinked(__m128i bytes)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(-1))) == 0xFFFF;
}

// All ones at the lanes whose bits lack `code`.
FLAT_SWEEPS_TARGET Lanes Absent(Lanes bits, Lanes code)
{
    return _mm256_cmpeq_epi16(_mm256_and_si256(bits, code), _mm256_setzero_si256());
}

// The counts of `now` but none, each plus one, into the highest of each lane so far: none plus
// one wraps round to 0.
FLAT_SWEEPS_TARGET void Highest(Lanes& highest, Lanes now)
{
    highest = _mm256_max_epu16(highest, _mm256_add_epi16(now, _mm256_set1_epi16(1)));
}

// The highest of the lanes of `highest` and of `into`, into `into`.
FLAT_SWEEPS_TARGET void KeepHighest(Lanes highest, std::uint16_t& into)
{
    std::uint16_t lanes[16];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), highest);
    for (const std::uint16_t v : lanes)
        into = std::max(into, v);
}

// Lanes of `before` that `now` changed, added to `changed`.
FLAT_SWEEPS_TARGET void Note(Lanes& changed, Lanes now, Lanes before)
{
    changed = _mm256_or_si256(changed, _mm256_xor_si256(now, before));
}

// The carry of one count from one group of sixteen to the next along the row.
FLAT_SWEEPS_TARGET std::uint32_t Carry(std::uint32_t last, std::uint32_t carried, bool linked)
{
    return std::min(last, linked ? std::min<std::uint32_t>(carried + 16, kFar) : kFar);
}

// Both counts of the sixteen cells of `bits` along the row (see AlongRow), then from the carries:
// the counts of the cell before the first lane (after the last, backwards), which become those
// of the last lane (the first). With `allLinked` (see AllLinked), `bits` is not read.
template <bool kUp>
FLAT_SWEEPS_TARGET void AlongRowCarried(Lanes& towards, Lanes& away, Lanes bits, bool allLinked,
                                        std::uint32_t& ct, std::uint32_t& ca)
{
    constexpr int kOut = kUp ? 15 : 0;
    const Lanes steps =
        kUp ? _mm256_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)
            : _mm256_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    Lanes unlinked = _mm256_setzero_si256();
    if (allLinked) {
        AlongLinkedRow<kUp>(towards, away);
    } else {
        unlinked = Absent(bits, _mm256_set1_epi16(kUp ? d8::kWest : d8::kEast));
        AlongRow<kUp>(towards, away, unlinked);
    }
    const bool linked = _mm256_extract_epi16(unlinked, kOut) == 0;
    const auto lt = std::uint32_t(std::uint16_t(_mm256_extract_epi16(towards, kOut)));
    const auto la = std::uint32_t(std::uint16_t(_mm256_extract_epi16(away, kOut)));
    towards = _mm256_min_epu16(
        towards, _mm256_or_si256(_mm256_adds_epu16(_mm256_set1_epi16(short(ct)), steps), unlinked));
    away = _mm256_min_epu16(
        away, _mm256_or_si256(_mm256_adds_epu16(_mm256_set1_epi16(short(ca)), steps), unlinked));
    ct = Carry(lt, ct, linked);
    ca = Carry(la, ca, linked);
}

// The groups of sixteen of the cells [from, to).
inline std::int64_t Groups(std::int64_t from, std::int64_t to) { return (to - from + 15) / 16; }

// The cells [from, to) of a row (at least sixteen, within 1..cols-2), in groups of sixteen, the
// last group moved back to end at `to`: the lanes it shares with the group before come out the
// same again. A group's carry along the row is the count of the cell before it, as done already
// (or never linked to, at the row's first column). Return whether a count changed, and note in
// `changedGroups` (one per group) the groups that did.
//
// A row swept both ways along itself before (`settled`) has no count more than one above a
// neighbour's along the row. A group there stays as it is unless the row beyond lowers one of its
// counts, or the carry its first (last, backwards) one, and is passed over: most of a row is, once
// it has settled.

// The sweep from the neighbouring row `tn`/`an` (the neighbours there: the codes kLeft, kStraight
// and kRight, read at the columns before, at and after each cell), then along the row forwards.
template <unsigned kLeft, unsigned kStraight, unsigned kRight>
__attribute__((target("avx2"))) bool
SweepAcrossAndForward(std::uint16_t* t, const std::uint16_t* tn, std::uint16_t* a,
                      const std::uint16_t* an, const std::uint8_t* inner, std::int64_t from,
                      std::int64_t to, bool settled, std::uint8_t* changedGroups,
                      std::uint16_t& highest)
{
    Lanes high = _mm256_setzero_si256();
    const Lanes one = _mm256_set1_epi16(1);
    const Lanes left = _mm256_set1_epi16(kLeft), straight = _mm256_set1_epi16(kStraight),
                right = _mm256_set1_epi16(kRight);
    bool any = false;
    std::uint32_t ct = t[from - 1], ca = a[from - 1];
    for (std::int64_t g = 0, groups = Groups(from, to); g < groups; ++g) {
        std::int64_t c = from + 16 * g;
        // Groups that share cells are never passed over: the changes of one must reach the rest
        // of the other.
        bool shared = false;
        if (c > to - 16) {
            c = to - 16;
            ct = t[c - 1];
            ca = a[c - 1];
            shared = true;
        }
        changedGroups[g] = 0;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inner + c));
        if (_mm_testz_si128(bytes, bytes)) {
            // No cell of a flat here, so none links across.
            ct = ca = kFar;
        } else {
            const Lanes bits = _mm256_cvtepu8_epi16(bytes);
            const Lanes ot = Load(t + c), oa = Load(a + c);
            const bool allLinked = AllLinked(bytes);
            Lanes mt, ma;
            if (allLinked) {
                mt = _mm256_min_epu16(_mm256_min_epu16(Load(tn + c - 1), Load(tn + c)),
                                      Load(tn + c + 1));
                ma = _mm256_min_epu16(_mm256_min_epu16(Load(an + c - 1), Load(an + c)),
                                      Load(an + c + 1));
            } else {
                const Lanes nl = Absent(bits, left), ns = Absent(bits, straight),
                            nr = Absent(bits, right);
                mt = _mm256_min_epu16(_mm256_min_epu16(_mm256_or_si256(Load(tn + c - 1), nl),
                                                       _mm256_or_si256(Load(tn + c), ns)),
                                      _mm256_or_si256(Load(tn + c + 1), nr));
                ma = _mm256_min_epu16(_mm256_min_epu16(_mm256_or_si256(Load(an + c - 1), nl),
                                                       _mm256_or_si256(Load(an + c), ns)),
                                      _mm256_or_si256(Load(an + c + 1), nr));
            }
            Lanes vt = _mm256_min_epu16(ot, _mm256_adds_epu16(mt, one));
            Lanes va = _mm256_min_epu16(oa, _mm256_adds_epu16(ma, one));
            if (settled && !shared) {
                const Lanes lowered =
                    _mm256_or_si256(_mm256_xor_si256(vt, ot), _mm256_xor_si256(va, oa));
                if (_mm256_testz_si256(lowered, lowered) &&
                    ((inner[c] & d8::kWest) == 0 || (ct + 1 >= t[c] && ca + 1 >= a[c]))) {
                    ct = t[c + 15];
                    ca = a[c + 15];
                    continue;
                }
            }
            AlongRowCarried<true>(vt, va, bits, allLinked, ct, ca);
            Lanes changed = _mm256_setzero_si256();
            Note(changed, vt, ot);
            Note(changed, va, oa);
            const bool groupChanged = !_mm256_testz_si256(changed, changed);
            changedGroups[g] = groupChanged ? 1 : 0;
            any = any || groupChanged;
            Highest(high, vt);
            Highest(high, va);
            Store(t + c, vt);
            Store(a + c, va);
        }
    }
    KeepHighest(high, highest);
    return any;
}

// The sweep along the row backwards, over the same groups, the last first; `changedGroups` as
// the forward sweep left them (clear where it did not run).
__attribute__((target("avx2"))) bool SweepBackward(std::uint16_t* t, std::uint16_t* a,
                                                   const std::uint8_t* inner, std::int64_t from,
                                                   std::int64_t to, bool settled,
                                                   const std::uint8_t* changedGroups,
                                                   std::uint16_t& highest)
{
    Lanes changed = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    std::uint32_t ct = 0, ca = 0;
    std::int64_t after = -1; // the first cell of the group done last
    for (std::int64_t g = Groups(from, to) - 1; g >= 0; --g) {
        const std::int64_t c = std::min(from + 16 * g, to - 16);
        const bool shared = after != c + 16;
        if (shared) {
            // The last group, or one moved back over cells of the group done before it.
            ct = t[c + 16];
            ca = a[c + 16];
        }
        after = c;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inner + c));
        if (_mm_testz_si128(bytes, bytes)) {
            ct = ca = kFar;
        } else if (settled && !shared && changedGroups[g] == 0 &&
                   ((inner[c + 15] & d8::kEast) == 0 ||
                    (ct + 1 >= t[c + 15] && ca + 1 >= a[c + 15]))) {
            ct = t[c];
            ca = a[c];
        } else {
            const Lanes bits = _mm256_cvtepu8_epi16(bytes);
            const Lanes ot = Load(t + c), oa = Load(a + c);
            Lanes vt = ot, va = oa;
            AlongRowCarried<false>(vt, va, bits, AllLinked(bytes), ct, ca);
            Note(changed, vt, ot);
            Note(changed, va, oa);
            Highest(high, vt);
            Highest(high, va);
            Store(t + c, vt);
            Store(a + c, va);
        }
    }
    KeepHighest(high, highest);
    return !_mm256_testz_si256(changed, changed);
}

} // namespace

bool FlatSweepsAvailable(std::int64_t cols) { return cols >= 18 && __builtin_cpu_supports("avx2"); }

FlatSweepStrip::FlatSweepStrip(std::uint16_t* towards, std::uint16_t* away,
                               const std::uint8_t* inner, std::int64_t cols, std::int64_t first,
                               std::int64_t last, std::int64_t rows,
                               const std::int64_t* rowFlatCells)
    : towards_(towards), away_(away), inner_(inner), cols_(cols), first_(first), last_(last),
      gridRows_(rows), chunks_(std::max<std::int64_t>(1, (cols - 2) / kChunkCells)),
      flat_(std::size_t(last - first + 2), 0), changed_(flat_.size() * std::size_t(chunks_), 1),
      fromAbove_(changed_.size(), 0), fromBelow_(changed_.size(), 0),
      above_(std::size_t(2 * cols), kFar), below_(std::size_t(2 * cols), kFar),
      firstRow_(std::size_t(2 * cols), kFar), lastRow_(std::size_t(2 * cols), kFar),
      forward_(std::size_t(chunks_)), swept_(flat_.size(), 0),
      groups_(std::size_t(cols / 16 + 2), 0), fromAboveDue_(flat_.size(), 1),
      fromBelowDue_(flat_.size(), 1), rowChanged_(flat_.size(), 0)
{
    for (std::int64_t r = first; r < last; ++r)
        flat_[std::size_t(r - first + 1)] = rowFlatCells[r] > 0 ? 1 : 0;
}

bool FlatSweepStrip::TakeRowChanged(std::int64_t r)
{
    std::uint8_t& changed = rowChanged_[std::size_t(r - first_ + 1)];
    const bool was = changed != 0;
    changed = 0;
    return was;
}

// Row i of the strip's numbering (0 above it, last - first + 1 below) from `towards` and `away`
// into `copy`; true when they differ from it.
bool FlatSweepStrip::Take(const std::uint16_t* towards, const std::uint16_t* away,
                          std::vector<std::uint16_t>& copy, std::int64_t i)
{
    const std::size_t bytes = std::size_t(cols_) * sizeof(std::uint16_t);
    if (std::memcmp(copy.data(), towards, bytes) == 0 &&
        std::memcmp(copy.data() + cols_, away, bytes) == 0)
        return false;
    std::memcpy(copy.data(), towards, bytes);
    std::memcpy(copy.data() + cols_, away, bytes);
    const std::int64_t now = ++clock_;
    for (std::int64_t k = 0; k < chunks_; ++k)
        changed_[At(i, k)] = now;
    Touch(i);
    return true;
}

bool FlatSweepStrip::TakeNeighbours()
{
    bool changed = false;
    // The grid's first and last rows hold no flat cells.
    if (first_ > 1)
        changed = Take(towards_ + (first_ - 1) * cols_, away_ + (first_ - 1) * cols_, above_, 0) ||
                  changed;
    if (last_ < gridRows_ - 1)
        changed =
            Take(towards_ + last_ * cols_, away_ + last_ * cols_, below_, last_ - first_ + 1) ||
            changed;
    return changed;
}

void FlatSweepStrip::Publish()
{
    const std::size_t bytes = std::size_t(cols_) * sizeof(std::uint16_t);
    const std::lock_guard lock(published_);
    std::memcpy(firstRow_.data(), towards_ + first_ * cols_, bytes);
    std::memcpy(firstRow_.data() + cols_, away_ + first_ * cols_, bytes);
    std::memcpy(lastRow_.data(), towards_ + (last_ - 1) * cols_, bytes);
    std::memcpy(lastRow_.data() + cols_, away_ + (last_ - 1) * cols_, bytes);
    version_.fetch_add(1, std::memory_order_release);
}

bool FlatSweepStrip::TakeFrom(const FlatSweepStrip* above, const FlatSweepStrip* below)
{
    bool changed = false;
    if (above) {
        const std::lock_guard lock(above->published_);
        changed = Take(above->lastRow_.data(), above->lastRow_.data() + cols_, above_, 0);
    }
    if (below) {
        const std::lock_guard lock(below->published_);
        changed = Take(below->firstRow_.data(), below->firstRow_.data() + cols_, below_,
                       last_ - first_ + 1) ||
                  changed;
    }
    return changed;
}

std::pair<std::int64_t, std::int64_t> FlatSweepStrip::Chunk(std::int64_t k) const
{
    // The last chunk takes the columns left over, so that no group of sixteen crosses a chunk's
    // start.
    const std::int64_t from = 1 + k * kChunkCells;
    return {from, k == chunks_ - 1 ? cols_ - 1 : from + kChunkCells};
}

// Whether chunk k of row i has been swept from its side (`swept`, the row `side` beyond it) since
// the chunks of that row next to it last changed.
bool FlatSweepStrip::Stale(std::int64_t i, std::int64_t side, std::int64_t k,
                           const std::vector<std::int64_t>& swept) const
{
    const std::int64_t since = swept[At(i, k)];
    bool stale = changed_[At(side, k)] > since;
    if (k > 0)
        stale = stale || changed_[At(side, k - 1)] > since;
    if (k + 1 < chunks_)
        stale = stale || changed_[At(side, k + 1)] > since;
    return stale;
}

void FlatSweepStrip::Touch(std::int64_t i)
{
    if (i + 1 < std::int64_t(flat_.size()))
        fromAboveDue_[std::size_t(i + 1)] = 1;
    if (i > 0)
        fromBelowDue_[std::size_t(i - 1)] = 1;
}

bool FlatSweepStrip::Needed(std::int64_t i) const
{
    const auto k = std::size_t(i);
    return flat_[k] && (fromAboveDue_[k] || fromBelowDue_[k]);
}

// Sweeps row i from the row above (`down`) or below: the chunks that row changed next to since
// their last sweep from it, and along the row those next to a chunk that changes. False when
// no chunk needed it.
bool FlatSweepStrip::SweepRow(std::int64_t i, bool down)
{
    std::uint8_t& due = (down ? fromAboveDue_ : fromBelowDue_)[std::size_t(i)];
    if (!flat_[std::size_t(i)] || !due)
        return false;
    due = 0;
    const std::int64_t side = down ? i - 1 : i + 1;
    std::vector<std::int64_t>& swept = down ? fromAbove_ : fromBelow_;
    const std::int64_t r = first_ + i - 1;
    const bool beyond = down ? i == 1 : r == last_ - 1;
    const std::vector<std::uint16_t>& copy = down ? above_ : below_;
    const std::uint16_t* tn = beyond ? copy.data() : towards_ + (r + (down ? -1 : 1)) * cols_;
    const std::uint16_t* an = beyond ? copy.data() + cols_ : away_ + (r + (down ? -1 : 1)) * cols_;
    std::uint16_t* t = towards_ + r * cols_;
    std::uint16_t* a = away_ + r * cols_;
    const std::uint8_t* in = inner_ + r * cols_;
    const std::int64_t now = clock_ + 1;
    // Until its first sweep, a row has never been swept along itself.
    const bool settled = swept_[std::size_t(i)] != 0;
    bool any = false, before = false;
    for (std::int64_t k = 0; k < chunks_; ++k) {
        const auto [from, to] = Chunk(k);
        std::uint8_t* groups = groups_.data() + (from - 1) / 16;
        bool changed = false;
        if (before || Stale(i, side, k, swept)) {
            swept[At(i, k)] = now;
            any = true;
            changed = down ? SweepAcrossAndForward<d8::kNorthWest, d8::kNorth, d8::kNorthEast>(
                                 t, tn, a, an, in, from, to, settled, groups, highest_)
                           : SweepAcrossAndForward<d8::kSouthWest, d8::kSouth, d8::kSouthEast>(
                                 t, tn, a, an, in, from, to, settled, groups, highest_);
        } else {
            std::fill_n(groups, Groups(from, to), std::uint8_t(0));
        }
        forward_[std::size_t(k)] = changed ? 1 : 0;
        before = changed;
    }
    if (!any)
        return false;
    clock_ = now;
    swept_[std::size_t(i)] = 1;
    bool after = false;
    for (std::int64_t k = chunks_ - 1; k >= 0; --k) {
        const bool changedForward = forward_[std::size_t(k)] != 0;
        bool changed = changedForward;
        if (changedForward || after || !settled) {
            const auto [from, to] = Chunk(k);
            changed = SweepBackward(t, a, in, from, to, settled, groups_.data() + (from - 1) / 16,
                                    highest_) ||
                      changed;
        }
        if (changed) {
            changed_[At(i, k)] = now;
            Touch(i);
            rowChanged_[std::size_t(i)] = 1;
        }
        after = changed;
    }
    return true;
}

// Sweeps the rows [from, to) down and up until a pass both ways sweeps none; the rows swept.
std::int64_t FlatSweepStrip::SweepTile(std::int64_t from, std::int64_t to)
{
    std::int64_t total = 0;
    for (;;) {
        std::int64_t swept = 0;
        for (std::int64_t i = from; i < to; ++i)
            swept += SweepRow(i, true) ? 1 : 0;
        for (std::int64_t i = to - 1; i >= from; --i)
            swept += SweepRow(i, false) ? 1 : 0;
        if (swept == 0)
            return total;
        total += swept;
    }
}

void FlatSweepStrip::Settle(const std::function<void(std::int64_t)>& prepare)
{
    const auto rows = std::int64_t(flat_.size()) - 2;
    auto tileNeeded = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t i = from; i < to; ++i)
            if (Needed(i))
                return true;
        return false;
    };
    // The tiles down the strip and back up until none needs a sweep: a tile's changes reach the
    // next tile down at once, and the one above on the way back.
    for (bool first = true;; first = false) {
        std::int64_t swept = 0;
        for (std::int64_t from = 1; from <= rows; from += kTileRows) {
            const std::int64_t to = std::min(rows + 1, from + kTileRows);
            // A tile's sweeps read the row below it too (row `to`, grid row first + to - 1).
            if (first && prepare)
                prepare(first_ + to);
            if (tileNeeded(from, to))
                swept += SweepTile(from, to);
        }
        for (std::int64_t from = ((rows - 1) / kTileRows) * kTileRows + 1; from >= 1;
             from -= kTileRows) {
            const std::int64_t to = std::min(rows + 1, from + kTileRows);
            if (tileNeeded(from, to))
                swept += SweepTile(from, to);
        }
        if (swept == 0)
            return;
    }
}

} // namespace platform::analysis::detail
