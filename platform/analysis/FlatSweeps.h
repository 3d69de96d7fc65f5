// Private to platform/analysis: the step counts of the flats (see FlowDirection.cpp), lowered by
// sweeps over the rows instead of breadth-first walks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform::analysis::detail
{

class FlatMap;

/// True when this processor runs the sweeps (they need AVX2) on grids of `cols` columns (at least
/// 18: the sweeps take 16 inner cells at a time).
bool FlatSweepsAvailable(std::int64_t cols);

/// The counts of one strip of rows [first, last) of a grid, 16 bits each and 0xFFFF for none yet:
/// `towards` and `away`, both lowered to one more than the least count among each cell's
/// neighbours in its flat (as `map` gives them, bits in code order) until no
/// count changes. The rows next to the strip are read from copies taken by TakeNeighbours, so
/// that the strips of a grid can be swept at once, each by one thread, and then take each other's
/// border rows, round after round until none changes. A count that would exceed 0xFFFE stays
/// 0xFFFF, so that the counts are right only unless MayHaveOverflowed.
class FlatSweepStrip
{
  public:
    /// Rows [first, last) of a grid of `rows` rows and `cols` columns, 1 <= first < last <=
    /// rows - 1; `rowFlatCells`: the number of flat cells of each row of the grid (rows without
    /// any are never swept).
    FlatSweepStrip(std::uint16_t* towards, std::uint16_t* away, const FlatMap& map,
                   std::int64_t cols, std::int64_t first, std::int64_t last, std::int64_t rows,
                   const std::int64_t* rowFlatCells);

    /// Copies the rows just above and below the strip as they are now; true when they differ
    /// from the last copy (at first, none in every cell, with which the strip is to be settled
    /// once before). To be called while no strip is swept.
    bool TakeNeighbours();

    /// Sweeps until no count of the strip changes, the rows beyond it as last taken. With
    /// `prepare`, the strip's rows are not set yet: prepare(end) is called, with ends that only
    /// grow, before the sweeps first read a row of the grid before `end`. With `between`, called
    /// after each pass over the strip once every row is set, the sweeps go on while it returns
    /// true (it may publish the strip's rows and take its neighbours' meanwhile).
    void Settle(const std::function<void(std::int64_t)>& prepare = {},
                const std::function<bool()>& between = {});

    /// Copies the strip's first and last rows for TakeFrom, a new Version. To be called by the
    /// strip's own thread, while no sweep of it runs; other strips may be swept meanwhile.
    void Publish();

    /// Counts the copies published: compared by the neighbours before they call TakeFrom.
    std::uint64_t Version() const { return version_.load(std::memory_order_acquire); }

    /// As TakeNeighbours, from the rows the strips above and below (either may be null) published
    /// last; safe while they are swept.
    bool TakeFrom(const FlatSweepStrip* above, const FlatSweepStrip* below);

    /// True when a count of row r of the grid (one of the strip's) changed since the last call
    /// for it (or since the strip was made).
    bool TakeRowChanged(std::int64_t r);

    /// True when a sweep has written a count of 0xFFEE or more: a way longer than 0xFFFE steps
    /// passes through every count below its own, so a count cut off at 0xFFFF leaves one of these
    /// next to it, whichever strip it is in.
    bool MayHaveOverflowed() const { return highest_ >= 0xFFEE + 1; }

  private:
    bool Take(const std::uint16_t* towards, const std::uint16_t* away,
              std::vector<std::uint16_t>& copy, std::int64_t i);
    bool SweepRow(std::int64_t i, bool down);
    std::int64_t SweepTile(std::int64_t from, std::int64_t to);
    bool Needed(std::int64_t i) const;
    const std::uint8_t* TileInner(std::int64_t i);
    void MarkDue(std::int64_t i, const std::uint64_t* changed);

    std::uint16_t* towards_;
    std::uint16_t* away_;
    const FlatMap& map_;
    // The neighbours in their flat of the cells of the rows of the tile being swept (see
    // TileInner), the tile's first row in the strip's numbering, and the rows found.
    std::vector<std::uint8_t> tileInner_;
    std::int64_t tileFrom_ = 0;
    std::vector<std::uint8_t> tileRowFound_;
    std::int64_t cols_, first_, last_, gridRows_;
    std::int64_t groups_; // groups of sixteen of each row's inner cells
    std::int64_t words_;  // 64-bit words of a bit per group
    // The strip's rows numbered from 1, the row above it 0 and the one below last - first + 1.
    std::vector<std::uint8_t> flat_;
    // The groups of each row next to which the row above (below) changed since their last sweep
    // from it, `words_` per row.
    std::vector<std::uint64_t> dueFromAbove_, dueFromBelow_;
    std::vector<std::uint16_t> above_, below_; // towards then away of each
    // The strip's first and last rows as last published, towards then away of each.
    std::vector<std::uint16_t> firstRow_, lastRow_;
    mutable std::mutex published_;
    std::atomic<std::uint64_t> version_{0};
    // Of one row's sweep: the groups due, those the forward sweep changed, and all it changed
    // (and in Take, the groups of a border row that differ).
    std::vector<std::uint64_t> due_, forward_, changed_;
    std::vector<std::uint8_t> swept_; // the rows swept at least once
    // The groups of each row with a cell of a flat, `words_` per row, found at its first sweep:
    // the only groups its sweeps take.
    std::vector<std::uint64_t> flatGroups_;
    std::uint16_t highest_ = 0; // one more than the highest count written but none, 0 for none
    // The rows with a group due from above (below): the quick test before the groups' own.
    std::vector<std::uint8_t> fromAboveDue_, fromBelowDue_;
    std::vector<std::uint8_t> rowChanged_; // see TakeRowChanged
};

} // namespace platform::analysis::detail
