#include "platform/analysis/FlatSweeps.h"

#include "platform/analysis/D8.h"
#include "platform/analysis/FlatMap.h"

#include <algorithm>
#include <bit>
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
// rows are still in the core's cache, and each row only in the groups of sixteen cells next to
// which the row it takes from changed since their last sweep (and along the row from a group that
// changed): most of a strip settles in a few sweeps and is never read again.

namespace platform::analysis::detail
{
namespace
{

constexpr std::uint16_t kFar = 0xFFFF;
// Rows of a tile: 16 to 64 make no difference, as measured on fractal surfaces of 16 and 100
// million cells.
constexpr std::int64_t kTileRows = 32;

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

// Stores both counts of a group (`vt`, `va`, which were `ot`, `oa`), keeps the highest of each lane
// in `high` (see Highest), and tells whether a count changed.
FLAT_SWEEPS_TARGET bool StoreGroup(std::uint16_t* t, std::uint16_t* a, Lanes vt, Lanes va, Lanes ot,
                                   Lanes oa, Lanes& high)
{
    Lanes changed = _mm256_setzero_si256();
    Note(changed, vt, ot);
    Note(changed, va, oa);
    Highest(high, vt);
    Highest(high, va);
    Store(t, vt);
    Store(a, va);
    return !_mm256_testz_si256(changed, changed);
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

// The first group from g on (the last from g down, for Previous) whose bit is set in `bits`;
// `groups` (-1) when there is none.
inline std::int64_t Next(const std::uint64_t* bits, std::int64_t g, std::int64_t groups)
{
    while (g < groups) {
        const std::uint64_t word = bits[g / 64] >> (g % 64);
        if (word != 0)
            return std::min(groups, g + std::countr_zero(word));
        g = (g / 64 + 1) * 64;
    }
    return groups;
}

inline std::int64_t Previous(const std::uint64_t* bits, std::int64_t g)
{
    while (g >= 0) {
        const std::uint64_t word = bits[g / 64] << (63 - g % 64);
        if (word != 0)
            return g - std::countl_zero(word);
        g = g / 64 * 64 - 1;
    }
    return -1;
}

inline void Set(std::uint64_t* bits, std::int64_t g)
{
    bits[g / 64] |= std::uint64_t(1) << (g % 64);
}

inline bool IsSet(const std::uint64_t* bits, std::int64_t g)
{
    return (bits[g / 64] >> (g % 64)) & 1u;
}

// The cells [from, to) of a row (at least sixteen, within 1..cols-2), in groups of sixteen, the
// last group moved back to end at `to`: the lanes it shares with the group before come out the
// same again. A group's carry along the row is the count of the cell before it, as done already
// (or never linked to, at the row's first column). Return whether a count changed, and set in
// `changed` (a bit per group) the groups that did.
//
// A row swept both ways along itself before (`settled`) has no count more than one above a
// neighbour's along the row. A group there stays as it is unless the row beyond lowers one of its
// counts, or the carry its first (last, backwards) one: only the groups next to which the row
// beyond changed (`due`) are taken, and those after a group that changed, and of them those that
// the row beyond and the carry leave as they are are passed over quickly.

// The sweep from the neighbouring row `tn`/`an` (the neighbours there: the codes kLeft, kStraight
// and kRight, read at the columns before, at and after each cell), then along the row forwards.
template <unsigned kLeft, unsigned kStraight, unsigned kRight>
__attribute__((target("avx2"))) bool
SweepAcrossAndForward(std::uint16_t* t, const std::uint16_t* tn, std::uint16_t* a,
                      const std::uint16_t* an, const std::uint8_t* inner, std::int64_t from,
                      std::int64_t to, bool settled, const std::uint64_t* due,
                      std::uint64_t* changed, std::uint16_t& highest)
{
    Lanes high = _mm256_setzero_si256();
    const Lanes one = _mm256_set1_epi16(1);
    const Lanes left = _mm256_set1_epi16(kLeft), straight = _mm256_set1_epi16(kStraight),
                right = _mm256_set1_epi16(kRight);
    bool any = false;
    std::uint32_t ct = 0, ca = 0;
    const std::int64_t groups = Groups(from, to);
    for (std::int64_t g = Next(due, 0, groups), done = -2; g < groups;) {
        std::int64_t c = from + 16 * g;
        // Groups that share cells are never passed over: the changes of one must reach the rest
        // of the other.
        const bool shared = c > to - 16;
        if (shared)
            c = to - 16;
        // After a group passed by, the carry is the count before this one as it stands.
        if (shared || g != done + 1) {
            ct = t[c - 1];
            ca = a[c - 1];
        }
        done = g;
        bool groupChanged = false;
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
                    g = Next(due, g + 1, groups);
                    continue;
                }
            }
            AlongRowCarried<true>(vt, va, bits, allLinked, ct, ca);
            groupChanged = StoreGroup(t + c, a + c, vt, va, ot, oa, high);
        }
        if (groupChanged) {
            Set(changed, g);
            any = true;
            ++g; // whose carry may lower the next group
        } else {
            g = Next(due, g + 1, groups);
        }
    }
    KeepHighest(high, highest);
    return any;
}

// The sweep along the row backwards, over the same groups, the last first: those the forward
// sweep changed (`forward`; all those with a cell of a flat, `flatGroups`, if the row is not
// `settled`) and those before a group that changed. Sets in `changed` the groups that changed.
__attribute__((target("avx2"))) bool
SweepBackward(std::uint16_t* t, std::uint16_t* a, const std::uint8_t* inner, std::int64_t from,
              std::int64_t to, bool settled, const std::uint64_t* forward,
              const std::uint64_t* flatGroups, std::uint64_t* changed, std::uint16_t& highest)
{
    Lanes high = _mm256_setzero_si256();
    bool any = false;
    std::uint32_t ct = 0, ca = 0;
    const std::int64_t groups = Groups(from, to);
    auto next = [&](std::int64_t g) { return Previous(settled ? forward : flatGroups, g); };
    std::int64_t after = -1; // the first cell of the group done last
    for (std::int64_t g = next(groups - 1); g >= 0;) {
        const std::int64_t c = std::min(from + 16 * g, to - 16);
        // The last group (moved back to end at `to`), and the one whose cells it shares, are never
        // passed over.
        const bool last = c == to - 16;
        const bool shared = after >= 0 && after < c + 16;
        // After a group passed by, the carry is the count after this one as it stands.
        if (after != c + 16) {
            ct = t[c + 16];
            ca = a[c + 16];
        }
        after = c;
        bool groupChanged = false;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inner + c));
        if (_mm_testz_si128(bytes, bytes)) {
            ct = ca = kFar;
        } else if (settled && !shared && !last && !IsSet(forward, g) &&
                   ((inner[c + 15] & d8::kEast) == 0 ||
                    (ct + 1 >= t[c + 15] && ca + 1 >= a[c + 15]))) {
            ct = t[c];
            ca = a[c];
        } else {
            const Lanes bits = _mm256_cvtepu8_epi16(bytes);
            const Lanes ot = Load(t + c), oa = Load(a + c);
            Lanes vt = ot, va = oa;
            AlongRowCarried<false>(vt, va, bits, AllLinked(bytes), ct, ca);
            groupChanged = StoreGroup(t + c, a + c, vt, va, ot, oa, high);
        }
        if (groupChanged) {
            Set(changed, g);
            any = true;
        }
        // The group before one that changed, here or forwards, may take its carry; the one
        // before the last group shares cells with it.
        g = groupChanged || IsSet(forward, g) || last ? g - 1 : next(g - 1);
    }
    KeepHighest(high, highest);
    return any;
}

// Sets in `groups` (a bit per group, as the sweeps take them) the groups of the row's inner
// cells at `inner` with a cell of a flat.
void FlatGroups(const std::uint8_t* inner, std::int64_t cols, std::int64_t count,
                std::uint64_t* groups)
{
    for (std::int64_t g = 0; g < count; ++g) {
        const std::int64_t c = std::min(1 + 16 * g, cols - 17);
        std::uint64_t half[2];
        std::memcpy(half, inner + c, sizeof half);
        groups[g / 64] |= std::uint64_t((half[0] | half[1]) != 0) << (g % 64);
    }
}

} // namespace

bool FlatSweepsAvailable(std::int64_t cols) { return cols >= 18 && __builtin_cpu_supports("avx2"); }

FlatSweepStrip::FlatSweepStrip(std::uint16_t* towards, std::uint16_t* away, const FlatMap& map,
                               std::int64_t cols, std::int64_t first, std::int64_t last,
                               std::int64_t rows, const std::int64_t* rowFlatCells)
    : towards_(towards), away_(away), map_(map), cols_(cols), first_(first), last_(last),
      gridRows_(rows), groups_(Groups(1, cols - 1)), words_((groups_ + 63) / 64),
      flat_(std::size_t(last - first + 2), 0),
      // Every group of every row is due for its first sweeps.
      dueFromAbove_(flat_.size() * std::size_t(words_), ~std::uint64_t(0)),
      dueFromBelow_(dueFromAbove_), above_(std::size_t(2 * cols), kFar),
      below_(std::size_t(2 * cols), kFar), firstRow_(std::size_t(2 * cols), kFar),
      lastRow_(std::size_t(2 * cols), kFar), due_(std::size_t(words_)),
      forward_(std::size_t(words_)), changed_(std::size_t(words_)), swept_(flat_.size(), 0),
      flatGroups_(dueFromAbove_.size(), 0), fromAboveDue_(flat_.size(), 1),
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
// into `copy`; true when they differ from it. The groups next to those that differ are due.
bool FlatSweepStrip::Take(const std::uint16_t* towards, const std::uint16_t* away,
                          std::vector<std::uint16_t>& copy, std::int64_t i)
{
    constexpr std::size_t kGroupBytes = 16 * sizeof(std::uint16_t);
    std::fill(changed_.begin(), changed_.end(), 0);
    bool any = false;
    for (std::int64_t g = 0; g < groups_; ++g) {
        // The last group moved back to end at the last inner cell, as the sweeps take it.
        const std::int64_t c = std::min(1 + 16 * g, cols_ - 17);
        if (std::memcmp(copy.data() + c, towards + c, kGroupBytes) != 0 ||
            std::memcmp(copy.data() + cols_ + c, away + c, kGroupBytes) != 0) {
            Set(changed_.data(), g);
            any = true;
        }
    }
    if (!any)
        return false;
    const std::size_t bytes = std::size_t(cols_) * sizeof(std::uint16_t);
    std::memcpy(copy.data(), towards, bytes);
    std::memcpy(copy.data() + cols_, away, bytes);
    MarkDue(i, changed_.data());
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

void FlatSweepStrip::MarkDue(std::int64_t i, const std::uint64_t* changed)
{
    // A cell's neighbours in the rows beyond lie in its group and the groups next to it.
    auto add = [&](std::vector<std::uint64_t>& due, std::int64_t row) {
        std::uint64_t* into = due.data() + row * words_;
        for (std::int64_t w = 0; w < words_; ++w) {
            const std::uint64_t bits = changed[w];
            const std::uint64_t before = w > 0 ? changed[w - 1] >> 63 : 0;
            const std::uint64_t after = w + 1 < words_ ? changed[w + 1] << 63 : 0;
            into[w] |= bits | bits << 1 | bits >> 1 | before | after;
        }
    };
    if (i + 1 < std::int64_t(flat_.size())) {
        add(dueFromAbove_, i + 1);
        fromAboveDue_[std::size_t(i + 1)] = 1;
    }
    if (i > 0) {
        add(dueFromBelow_, i - 1);
        fromBelowDue_[std::size_t(i - 1)] = 1;
    }
}

bool FlatSweepStrip::Needed(std::int64_t i) const
{
    const auto k = std::size_t(i);
    return flat_[k] && (fromAboveDue_[k] || fromBelowDue_[k]);
}

// Sweeps row i from the row above (`down`) or below: the groups next to which that row changed
// since their last sweep from it, and along the row those next to a group that changes. False
// when no group needed it.
bool FlatSweepStrip::SweepRow(std::int64_t i, bool down)
{
    std::uint8_t& dueRow = (down ? fromAboveDue_ : fromBelowDue_)[std::size_t(i)];
    if (!flat_[std::size_t(i)] || !dueRow)
        return false;
    dueRow = 0;
    std::uint64_t* due = (down ? dueFromAbove_ : dueFromBelow_).data() + i * words_;
    std::copy_n(due, words_, due_.data());
    std::fill_n(due, words_, 0);
    const std::int64_t r = first_ + i - 1;
    const bool beyond = down ? i == 1 : r == last_ - 1;
    const std::vector<std::uint16_t>& copy = down ? above_ : below_;
    const std::uint16_t* tn = beyond ? copy.data() : towards_ + (r + (down ? -1 : 1)) * cols_;
    const std::uint16_t* an = beyond ? copy.data() + cols_ : away_ + (r + (down ? -1 : 1)) * cols_;
    std::uint16_t* t = towards_ + r * cols_;
    std::uint16_t* a = away_ + r * cols_;
    const std::uint8_t* in = TileInner(i);
    // Until its first sweep, a row has never been swept along itself: all of it is taken then.
    // Groups without a cell of a flat are never taken: they have no count to lower, and no cell
    // next to them along the row is linked to them, so that no carry passes through them.
    const bool settled = swept_[std::size_t(i)] != 0;
    swept_[std::size_t(i)] = 1;
    std::uint64_t* flatGroups = flatGroups_.data() + i * words_;
    if (!settled)
        FlatGroups(in, cols_, groups_, flatGroups);
    for (std::int64_t w = 0; w < words_; ++w)
        due_[std::size_t(w)] = (settled ? due_[std::size_t(w)] : ~std::uint64_t(0)) & flatGroups[w];
    std::fill(forward_.begin(), forward_.end(), 0);
    std::fill(changed_.begin(), changed_.end(), 0);
    bool any =
        down ? SweepAcrossAndForward<d8::kNorthWest, d8::kNorth, d8::kNorthEast>(
                   t, tn, a, an, in, 1, cols_ - 1, settled, due_.data(), forward_.data(), highest_)
             : SweepAcrossAndForward<d8::kSouthWest, d8::kSouth, d8::kSouthEast>(
                   t, tn, a, an, in, 1, cols_ - 1, settled, due_.data(), forward_.data(), highest_);
    if (any || !settled)
        any = SweepBackward(t, a, in, 1, cols_ - 1, settled, forward_.data(), flatGroups,
                            changed_.data(), highest_) ||
              any;
    if (any) {
        for (std::int64_t w = 0; w < words_; ++w)
            changed_[std::size_t(w)] |= forward_[std::size_t(w)];
        MarkDue(i, changed_.data());
        rowChanged_[std::size_t(i)] = 1;
    }
    return true;
}

// The neighbours in their flat of the cells of row i of the tile being swept, by column, found
// when the tile's sweeps first take the row.
const std::uint8_t* FlatSweepStrip::TileInner(std::int64_t i)
{
    const auto k = std::size_t(i - tileFrom_);
    std::uint8_t* row = tileInner_.data() + k * std::size_t(cols_);
    if (!tileRowFound_[k]) {
        map_.InnerRow(first_ + i - 1, 1, cols_ - 1, row + 1);
        tileRowFound_[k] = 1;
    }
    return row;
}

// Sweeps the rows [from, to) down and up until a pass both ways sweeps none; the rows swept.
std::int64_t FlatSweepStrip::SweepTile(std::int64_t from, std::int64_t to)
{
    if (tileInner_.empty()) {
        tileInner_.resize(std::size_t(kTileRows * cols_));
        tileRowFound_.resize(std::size_t(kTileRows));
    }
    tileFrom_ = from;
    std::fill(tileRowFound_.begin(), tileRowFound_.end(), 0);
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

void FlatSweepStrip::Settle(const std::function<void(std::int64_t)>& prepare,
                            const std::function<bool()>& between)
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
        bool took = between && between();
        for (std::int64_t from = ((rows - 1) / kTileRows) * kTileRows + 1; from >= 1;
             from -= kTileRows) {
            const std::int64_t to = std::min(rows + 1, from + kTileRows);
            if (tileNeeded(from, to))
                swept += SweepTile(from, to);
        }
        if (between && between())
            took = true;
        if (swept == 0 && !took)
            return;
    }
}

} // namespace platform::analysis::detail
