/*
 * Computes statistics, maxima and shapes per zone of an integer raster, and grows, shrinks or
 * refills zones. Public functions check the zone raster, let OperatorInputs supply grids that
 * share one cell index, and visit their cell types. Statistics take one of two paths:
 * SummariseDense uses the zone value itself as array index and runs in parallel, and when the
 * value range is too wide, or another statistic is wanted, IndexZones and Summarise number the
 * zones first. Spread and SpreadDense then write the per-zone results back to the cells. Expand
 * and Shrink hand a per-pass step to Iterate, which owns the current and next grids.
 */
#include "platform/analysis/Zonal.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/CellMetrics.h"
#include "platform/analysis/Distance.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/OperatorInputs.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <omp.h>
#include <optional>
#include <unordered_map>

namespace platform::analysis
{

namespace
{

using raster::AnyGrid;
using raster::Grid;
using raster::GridGeometry;

// Looks at the grid as the caller passed it, before OperatorInputs is built. The role only goes
// into the message, to say which input was refused.
void RequireInteger(const GridRef& grid, const char* source, const std::string& role)
{
    if (!grid.IsInteger())
        throw Error(errors::kInvalidArgument, source,
                    "The " + role + " " + grid.Name("raster") +
                        " has floating-point cells; it must have integer cells.");
}

// The infinite starting extremes let the first counted value replace both, so no first-cell case
// is needed. They stay infinite while count is 0, which is why readers go through HasRow first.
struct Accumulator {
    std::int64_t count = 0;
    double sum = 0;
    double squares = 0; // sum of squared deviations from the mean, filled in a second pass
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    double majority = 0;
    double area = 0;      // of the counted cells, when asked for
    bool spoiled = false; // a NoData value cell when NoData is not ignored
};

// The zones of a zone grid and the statistics of the value cells in each.
struct ZoneSummary {
    // Position k here belongs to acc[k], and zoneIndex holds such positions, so the three must
    // come from the same IndexZones call.
    std::vector<std::int64_t> zones;     // ascending
    std::vector<std::int32_t> zoneIndex; // per cell: index into zones, -1 for no zone
    std::vector<Accumulator> acc;

    // False for a zone whose value cells are all NoData, and for one spoiled by a single NoData
    // cell. Mean and Std divide by the count, so this test has to precede Value.
    bool HasRow(std::size_t z) const { return acc[z].count > 0 && !acc[z].spoiled; }
};

// The distinct zone values in ascending order and each cell's index among them.
template <class Z>
void IndexZones(const Grid<Z>& zones, std::vector<std::int64_t>& values,
                std::vector<std::int32_t>& index)
{
    // Numbers the zones in order of first appearance; the ranks computed below turn these into
    // ascending positions. For cells 7, 3, 7 the map is 7 to 0 and 3 to 1, and the index starts as
    // 0, 1, 0.
    std::unordered_map<std::int64_t, std::int32_t> seen;
    const std::int64_t n = zones.CellCount();
    index.assign(std::size_t(n), -1);
    // Zones come in runs along a row: look a value up only when it changes.
    std::int64_t lastValue = 0;
    std::int32_t lastIndex = -1;
    detail::CancelPoints cancel("Zonal statistics");
    for (std::int64_t i = 0; i < n; ++i) {
        // True once in 65536 cells, which keeps the cost of the check out of the inner loop.
        if ((i & 0xffff) == 0)
            cancel.Check();
        if (zones.IsNoData(i))
            continue;
        const std::int64_t value = std::int64_t(zones[i]);
        // The test for a negative lastIndex covers the first zone cell: without it a zone of value
        // 0 would match the initial lastValue and be given index -1.
        if (lastIndex < 0 || value != lastValue) {
            // The size is taken before the insertion, so a new value gets the next free number.
            // For a known value emplace changes nothing and returns the existing entry.
            lastIndex = seen.emplace(value, std::int32_t(seen.size())).first->second;
            lastValue = value;
        }
        index[std::size_t(i)] = lastIndex;
    }
    values.resize(seen.size());
    for (const auto& [value, first] : seen)
        values[std::size_t(first)] = value;
    std::vector<std::int32_t> order(values.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = std::int32_t(k);
    std::sort(order.begin(), order.end(),
              [&](std::int32_t a, std::int32_t b) { return values[a] < values[b]; });
    // The inverse of order: order[k] is the old number of the k-th smallest value, rank maps an
    // old number to its k. With 7 and 3 numbered 0 and 1, order is 1, 0 and rank is 1, 0, so the
    // index 0, 1, 0 becomes 1, 0, 1 over the zones 3, 7.
    std::vector<std::int32_t> rank(values.size());
    std::vector<std::int64_t> sorted(values.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        rank[std::size_t(order[k])] = std::int32_t(k);
        sorted[k] = values[std::size_t(order[k])];
    }
    values = std::move(sorted);
    // Cells without a zone keep their -1, which must not be used as a position in rank.
    for (auto& z : index)
        if (z >= 0)
            z = rank[std::size_t(z)];
}

// With `metrics`, the areas of the counted cells too.
template <class Z, class V>
ZoneSummary Summarise(const Grid<Z>& zones, const Grid<V>& values, bool ignoreNoData, bool majority,
                      const CellMetrics* metrics = nullptr)
{
    // Both grids are read with the same cell index, so they must have the same rows and columns.
    // The passes depend on their order: the deviations need the finished sums and counts of the
    // first one.
    ZoneSummary s;
    IndexZones(zones, s.zones, s.zoneIndex);
    s.acc.resize(s.zones.size());
    const std::int64_t n = zones.CellCount(), cols = zones.Cols();
    detail::CancelPoints cancel("Zonal statistics");
    for (std::int64_t r = 0; r < zones.Rows(); ++r) {
        cancel.Check();
        // Looked up once per row, since the area depends on the row only. Without metrics every
        // area total stays 0 and must not be read as a result.
        const double cellArea = metrics ? metrics->Area(r) : 0.0;
        for (std::int64_t i = r * cols; i < r * cols + cols; ++i) {
            const std::int32_t z = s.zoneIndex[std::size_t(i)];
            if (z < 0)
                continue;
            Accumulator& a = s.acc[std::size_t(z)];
            if (values.IsNoData(i)) {
                // Once set, the flag stays set for the zone, whatever cells follow. With
                // ignoreNoData the cell is passed over and leaves no trace.
                a.spoiled |= !ignoreNoData;
                continue;
            }
            const double v = double(values[i]);
            ++a.count;
            a.sum += v;
            a.minimum = std::min(a.minimum, v);
            a.maximum = std::max(a.maximum, v);
            a.area += cellArea;
        }
    }
    // Squared deviations from the mean in a second pass: no cancellation as in sum-of-squares.
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t z = s.zoneIndex[std::size_t(i)];
        if (z < 0 || values.IsNoData(i))
            continue;
        Accumulator& a = s.acc[std::size_t(z)];
        // The count cannot be 0 here: this same cell passed the same two tests in the first pass
        // and was counted.
        const double d = double(values[i]) - a.sum / double(a.count);
        a.squares += d * d;
    }
    if (majority) {
        // Holds one entry per counted cell, so this step costs memory and a sort in proportion to
        // the grid; it runs only when the majority is asked for.
        std::vector<std::pair<std::int32_t, double>> pairs;
        for (std::int64_t i = 0; i < n; ++i)
            if (s.zoneIndex[std::size_t(i)] >= 0 && !values.IsNoData(i))
                pairs.emplace_back(s.zoneIndex[std::size_t(i)], double(values[i]));
        // Sorting by zone and then by value puts equal pairs side by side, so that each run from i
        // to j is one value's frequency in one zone.
        std::sort(pairs.begin(), pairs.end());
        std::vector<std::int64_t> best(s.zones.size(), 0);
        for (std::size_t i = 0; i < pairs.size();) {
            std::size_t j = i;
            while (j < pairs.size() && pairs[j] == pairs[i])
                ++j;
            const std::size_t z = std::size_t(pairs[i].first);
            // Ascending values within a zone: a later value must be strictly more frequent.
            if (std::int64_t(j - i) > best[z]) {
                // The strict comparison settles ties for the smaller value. With 2, 2, 5, 5 in a
                // zone, the run of 2 sets best to 2 and the run of 5, also 2 long, does not
                // replace it, so the majority is 2.
                best[z] = std::int64_t(j - i);
                s.acc[z].majority = pairs[i].second;
            }
            i = j;
        }
    }
    return s;
}

// Needs a zone with at least one counted cell; otherwise the extremes are infinite and the mean is
// a division of zero by zero. Majority is meaningful only if Summarise was told to compute it.
double Value(const Accumulator& a, ZonalStatistic statistic)
{
    switch (statistic) {
    case ZonalStatistic::Minimum:
        return a.minimum;
    case ZonalStatistic::Maximum:
        return a.maximum;
    case ZonalStatistic::Mean:
        return a.sum / double(a.count);
    case ZonalStatistic::Sum:
        return a.sum;
    case ZonalStatistic::Range:
        return a.maximum - a.minimum;
    case ZonalStatistic::Count:
        return double(a.count);
    case ZonalStatistic::Majority:
        return a.majority;
    case ZonalStatistic::Std:
        // The population form, divided by the count and not by one less: values 2 and 4 have mean
        // 3 and squared deviations 1 + 1, giving the root of 2 / 2, which is 1. A zone of one cell
        // gives 0.
        return std::sqrt(a.squares / double(a.count));
    }
    return 0;
}

// Works out one result per zone first and then copies it to the cells, so the statistic is
// evaluated once per zone however many cells it has. Cells without a zone or without a result are
// left as NoDataGrid made them.
template <class R>
AnyGrid Spread(const GridGeometry& lattice, const ZoneSummary& s, ZonalStatistic statistic)
{
    Grid<R> out = detail::NoDataGrid<R>(lattice);
    std::vector<std::optional<R>> perZone(s.zones.size());
    for (std::size_t z = 0; z < s.zones.size(); ++z) {
        if (!s.HasRow(z))
            continue;
        const double v = Value(s.acc[z], statistic);
        if constexpr (std::is_integral_v<R>) {
            // Converting a double outside the range of an integer type is undefined, so such a
            // zone gets no result. Two Int32 cells of 2000000000 sum to 4000000000, above
            // 2147483647, and their zone is left out. The lowest value itself is left out too.
            if (v <= double(std::numeric_limits<R>::lowest()) ||
                v > double(std::numeric_limits<R>::max()))
                continue;
        }
        perZone[z] = R(v);
    }
    for (std::int64_t i = 0; i < out.CellCount(); ++i) {
        const std::int32_t z = s.zoneIndex[std::size_t(i)];
        if (z >= 0 && perZone[std::size_t(z)])
            out[i] = *perZone[std::size_t(z)];
    }
    return out;
}

// The extremes and counts of the value cells of each zone, for zone values in a range not much
// wider than the grid: the zone is the index itself, with no table to look it up in, and the cells
// are summed up on all cores, each thread in its own accumulators (joined exactly: minima, maxima
// and counts do not depend on the order). Nothing when the zones' range is too wide.
struct DenseZones {
    // Slot k of the arrays stands for zone value first + k, including values that do not occur.
    // Zones 10 and 13 give first = 10 and four slots, of which slots 1 and 2 keep count 0.
    std::int64_t first = 0; // the smallest zone value
    std::vector<std::int64_t> count;
    std::vector<double> minimum, maximum;
    // Bytes, not vector<bool>: threads joining their results write neighbouring elements at the
    // same time, which packed bits would not allow.
    std::vector<std::uint8_t> spoiled;
};

// Two kinds of empty result must be told apart: nullopt means the range is too wide and the caller
// has to take another path, while a DenseZones without slots means the grid has no zone cells and
// is a valid answer.
template <class Z, class V>
std::optional<DenseZones> SummariseDense(const Grid<Z>& zones, const Grid<V>& values,
                                         bool ignoreNoData)
{
    const WorkThreadsScope workThreads(zones.CellCount());
    const std::int64_t n = zones.CellCount();
    const bool parallel = n > detail::kParallelCells;
    // Starting with the bounds crossed leaves hi below lo exactly when no cell has a zone, which
    // is tested below.
    std::int64_t lo = std::numeric_limits<std::int64_t>::max();
    std::int64_t hi = std::numeric_limits<std::int64_t>::lowest();
#pragma omp parallel for schedule(static) reduction(min : lo) reduction(max : hi) if (parallel)
    for (std::int64_t i = 0; i < n; ++i)
        if (!zones.IsNoData(i)) {
            lo = std::min(lo, std::int64_t(zones[i]));
            hi = std::max(hi, std::int64_t(zones[i]));
        }
    DenseZones s;
    // With no slots nothing can be indexed; the readers are kept from trying because each cell of
    // such a grid is NoData and skipped.
    if (hi < lo)
        return s;
    const std::int64_t range = hi - lo + 1;
    // A small grid may still use 65536 slots. With 1000 cells, zones 1 to 65536 are accepted,
    // while adding zone 65537 makes the range too wide.
    if (range > std::max<std::int64_t>(n, 1 << 16))
        return std::nullopt;
    s.first = lo;
    const auto size = std::size_t(range);
    constexpr double kInf = std::numeric_limits<double>::infinity();
    s.count.assign(size, 0);
    s.minimum.assign(size, kInf);
    s.maximum.assign(size, -kInf);
    s.spoiled.assign(size, 0);
    detail::CancelPoints cancel("Zonal statistics");
    // Writes only to the accumulators it is given, so that threads can run it at once on separate
    // ranges and separate targets.
    auto add = [&](DenseZones& into, std::int64_t from, std::int64_t to) {
        for (std::int64_t i = from; i < to; ++i) {
            // An exception must not leave an OpenMP region, so the loop only polls and breaks.
            // What it has gathered is then incomplete, which is why Check follows before the
            // result is returned.
            if ((i & 0xffff) == 0 && cancel.Stopped())
                break;
            if (zones.IsNoData(i))
                continue;
            const auto z = std::size_t(std::int64_t(zones[i]) - lo);
            if (values.IsNoData(i)) {
                into.spoiled[z] |= ignoreNoData ? 0 : 1;
                continue;
            }
            const double v = double(values[i]);
            ++into.count[z];
            into.minimum[z] = std::min(into.minimum[z], v);
            into.maximum[z] = std::max(into.maximum[z], v);
        }
    };
    // Each thread's own accumulators, as long as they weigh less than the zone grid itself.
    const int threads = parallel ? OperatorThreadCount() : 1;
    // One slot weighs 25 bytes: 8 for the count, 8 for each extreme and 1 for the flag. For
    // 1000000 cells of 4 bytes and 8 threads, 20000 slots come to 4000000 bytes and still run in
    // parallel; one slot more falls back to a single pass.
    if (threads == 1 || std::int64_t(size) * threads * 25 > n * std::int64_t(sizeof(Z))) {
        add(s, 0, n);
        cancel.Check();
        return s;
    }
    // Declared outside the parallel region so that in the joining step every thread can read the
    // accumulators of the others.
    std::vector<DenseZones> partial(static_cast<std::size_t>(threads));
#pragma omp parallel num_threads(threads)
    {
        // OpenMP may start fewer threads than requested. The cells are therefore divided by the
        // actual team size; dividing by the requested number would leave cells uncounted.
        const int t = omp_get_thread_num(), team = omp_get_num_threads();
        DenseZones& own = partial[std::size_t(t)];
        own.count.assign(size, 0);
        own.minimum.assign(size, kInf);
        own.maximum.assign(size, -kInf);
        own.spoiled.assign(size, 0);
        // Consecutive ranges meet without gap or overlap: 10 cells and 3 threads give 0 to 3, 3 to
        // 6 and 6 to 10. The barrier after this is needed because the join reads the partial
        // results of all threads, not just its own.
        add(own, n * t / team, n * (t + 1) / team);
#pragma omp barrier
        // Zones shared out between the threads to be joined.
#pragma omp for schedule(static)
        for (std::int64_t z = 0; z < range; ++z)
            for (const DenseZones& p : partial) {
                // Entries for threads that were never started were not sized and must not be
                // indexed.
                if (p.count.empty())
                    continue;
                const auto k = std::size_t(z);
                // The work is split by zone, so a slot of the shared result is written by one
                // thread only and needs no lock.
                s.count[k] += p.count[k];
                s.minimum[k] = std::min(s.minimum[k], p.minimum[k]);
                s.maximum[k] = std::max(s.maximum[k], p.maximum[k]);
                s.spoiled[k] |= p.spoiled[k];
            }
    }
    cancel.Check();
    return s;
}

// The zones' minimum, maximum, range or count on every cell of the zone, in parallel; as Spread.
template <class R, class Z>
AnyGrid SpreadDense(const GridGeometry& lattice, const Grid<Z>& zones, const DenseZones& s,
                    ZonalStatistic statistic)
{
    // The zone grid must be the one the dense summary was made from, as its values are used as
    // offsets without a range check.
    const WorkThreadsScope workThreads(lattice.CellCount());
    std::vector<R> perZone(s.count.size());
    std::vector<std::uint8_t> has(s.count.size(), 0);
    for (std::size_t z = 0; z < s.count.size(); ++z) {
        if (s.count[z] == 0 || s.spoiled[z])
            continue;
        // The last branch catches whatever is not an extreme or a range, so a mean or sum asked
        // for here would come out as the count. ZonalStatistics admits only the four statistics
        // handled.
        const double v = statistic == ZonalStatistic::Minimum   ? s.minimum[z]
                         : statistic == ZonalStatistic::Maximum ? s.maximum[z]
                         : statistic == ZonalStatistic::Range   ? s.maximum[z] - s.minimum[z]
                                                                : double(s.count[z]);
        // The same limits as in Spread, so that a zone gets or lacks a result alike on both paths.
        if constexpr (std::is_integral_v<R>) {
            if (v <= double(std::numeric_limits<R>::lowest()) ||
                v > double(std::numeric_limits<R>::max()))
                continue;
        }
        perZone[z] = R(v);
        has[z] = 1;
    }
    // The memory is not initialised, so the loop below has to write each cell, including those
    // that only receive NoData.
    auto out = Grid<R>::Uninitialized(lattice, raster::DefaultNoData<R>());
    const R noData = *out.NoData();
#pragma omp parallel for schedule(static) if (out.CellCount() > detail::kParallelCells)
    for (std::int64_t i = 0; i < out.CellCount(); ++i) {
        R v = noData;
        if (!zones.IsNoData(i)) {
            const auto z = std::size_t(std::int64_t(zones[i]) - s.first);
            if (has[z])
                v = perZone[z];
        }
        out[i] = v;
    }
    return out;
}

// Up to eight neighbour values and how often each occurs.
struct Tally {
    // Room for eight distinct values and no bounds check in Add: a tally must be given at most
    // eight values, one per neighbour.
    std::int64_t value[8];
    int count[8];
    int size = 0;
    void Add(std::int64_t v)
    {
        for (int k = 0; k < size; ++k)
            if (value[k] == v) {
                ++count[k];
                return;
            }
        value[size] = v;
        count[size++] = 1;
    }
    // The most frequent value, the smallest of equally frequent ones.
    std::int64_t Most() const
    {
        // Needs at least one added value, since value[0] is uninitialised before that. Callers
        // test size first.
        int best = 0;
        for (int k = 1; k < size; ++k)
            if (count[k] > count[best] || (count[k] == count[best] && value[k] < value[best]))
                best = k;
        return value[best];
    }
};

// Read in pairs, the two tables give the row and column steps to the eight neighbours, without the
// cell itself.
constexpr int kRow[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int kCol[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

// Runs the step `cells` times, each on the result of the one before. A step gets next as a copy of
// current, so it writes only the cells that change, and it must read from current alone or the
// outcome would depend on the order of cells.
template <class Step>
AnyGrid Iterate(const GridRef& input, int cells, const char* source, const AnalysisEnvironment& env,
                Step&& step)
{
    RequireInteger(input, source, "raster");
    if (cells < 0)
        throw Error(errors::kInvalidArgument, source,
                    "The number of cells " + std::to_string(cells) + " is negative.");
    detail::OperatorInputs inputs(env, {input});
    AnyGrid out = std::visit(
        [&](auto g) -> AnyGrid {
            using T = typename std::decay_t<decltype(*g)>::value_type;
            if constexpr (std::is_integral_v<T>) {
                Grid<T> current = *g;
                // Shrink writes the grid's NoData value through current.NoData(), so one has to be
                // set before the first pass. With zero passes the grid is returned with this as
                // its only change.
                if (!current.NoData())
                    current.SetNoData(raster::DefaultNoData<T>());
                for (int k = 0; k < cells; ++k) {
                    Grid<T> next = current;
                    step(current, next);
                    current = std::move(next);
                }
                return current;
            } else {
                // Needed because the visit must compile for every cell type; floating-point
                // rasters were refused at the top.
                return *g;
            }
        },
        inputs[0].Get());
    // Applied once to the finished result, not between the passes.
    inputs.ApplyMask(out);
    return out;
}

// Expand of a single zone: grown `cells` times by its 8-neighbours, it takes exactly the cells
// within `cells` rows and `cells` columns of one of its cells; the others keep their values. Two
// sliding windows find them, along the rows and then down the columns, in a time that does not
// grow with the number of cells grown by.
template <class T> void GrowOneZone(const Grid<T>& grid, std::int64_t zone, int cells, Grid<T>& out)
{
    // Expects out to be a copy of the grid already: only cells near the zone are written here, and
    // the rest must hold their values.
    const WorkThreadsScope workThreads(grid.CellCount());
    const std::int64_t rows = grid.Rows(), cols = grid.Cols(), k = cells;
    const bool parallel = grid.CellCount() > detail::kParallelCells;
    auto inZone = [&](std::int64_t i) {
        return !grid.IsNoData(i) && std::int64_t(grid[i]) == zone;
    };
    // Along the rows: whether a zone cell lies within k columns.
    std::vector<std::uint8_t> near(std::size_t(grid.CellCount()), 0);
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t r = 0; r < rows; ++r) {
        // The window for column c spans c - k to c + k. The first k cells are counted beforehand,
        // and each step adds the one entering and drops the one leaving. With k = 2, column 0
        // starts with cells 0 and 1 and adds 2; column 3 drops cell 0. If k exceeds the row
        // length, the whole row stays in the window.
        std::int64_t count = 0;
        for (std::int64_t c = 0; c < std::min(k, cols); ++c)
            count += inZone(r * cols + c);
        for (std::int64_t c = 0; c < cols; ++c) {
            if (c + k < cols)
                count += inZone(r * cols + c + k);
            if (c - k - 1 >= 0)
                count -= inZone(r * cols + c - k - 1);
            near[std::size_t(r * cols + c)] = count > 0;
        }
    }
    // Down the columns, in bands read row by row: whether such a cell lies within k rows.
    constexpr std::int64_t kBand = 256;
    // A zone value that does not fit the cell type does no harm: 300 would become 44 in unsigned
    // 8-bit cells, but no cell compares equal to 300, so the counts stay 0 and the value is never
    // written.
    const T value = T(zone);
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t c0 = 0; c0 < cols; c0 += kBand) {
        const std::int64_t c1 = std::min(cols, c0 + kBand);
        // One running count per column of the band, so that rows can be read in memory order while
        // the windows slide down. Bands cover separate columns, hence threads write separate
        // cells.
        std::vector<std::int64_t> count(std::size_t(c1 - c0), 0);
        for (std::int64_t r = 0; r < std::min(k, rows); ++r)
            for (std::int64_t c = c0; c < c1; ++c)
                count[std::size_t(c - c0)] += near[std::size_t(r * cols + c)];
        for (std::int64_t r = 0; r < rows; ++r)
            for (std::int64_t c = c0; c < c1; ++c) {
                // Counting near cells rather than zone cells is what makes the window square: a
                // lone cell at row 5, column 5 with k = 2 marks columns 3 to 7 of row 5, and these
                // then reach rows 3 to 7, 25 cells in all.
                std::int64_t& n = count[std::size_t(c - c0)];
                if (r + k < rows)
                    n += near[std::size_t((r + k) * cols + c)];
                if (r - k - 1 >= 0)
                    n -= near[std::size_t((r - k - 1) * cols + c)];
                if (n > 0)
                    out[r * cols + c] = value;
            }
    }
}

// NoData as a tally value: below every cell value, so it wins ties.
constexpr std::int64_t kNoDataKey = std::numeric_limits<std::int64_t>::min();

} // namespace

// Gives one row per zone in ascending order of zone value. Zones without a counted cell, or
// spoiled by NoData when it is not ignored, are left out rather than listed with empty figures.
std::vector<ZonalStatisticsRow> ZonalStatisticsAsTable(const GridRef& zones, const GridRef& values,
                                                       bool ignoreNoData,
                                                       const AnalysisEnvironment& env)
{
    RequireInteger(zones, "ZonalStatistics", "zone raster");
    detail::OperatorInputs inputs(env, {zones, values});
    const CellMetrics metrics(inputs.Lattice());
    // Cells alike: their count times their area, as exact as the area itself.
    const bool uniform = metrics.Uniform();
    const ZoneSummary s = std::visit(
        [&](auto z, auto v) {
            // Without metrics Summarise adds no areas; the table then multiplies by the area of
            // row 0, which holds for every row of a uniform grid.
            return Summarise(*z, *v, ignoreNoData, true, uniform ? nullptr : &metrics);
        },
        inputs[0].Get(), inputs[1].Get());
    std::vector<ZonalStatisticsRow> rows;
    for (std::size_t z = 0; z < s.zones.size(); ++z) {
        if (!s.HasRow(z))
            continue;
        const Accumulator& a = s.acc[z];
        // The values are matched to the members of ZonalStatisticsRow by position, so a change of
        // order there has to be repeated here.
        rows.push_back({s.zones[z], a.count, uniform ? double(a.count) * metrics.Area(0) : a.area,
                        a.minimum, a.maximum, a.maximum - a.minimum, Value(a, ZonalStatistic::Mean),
                        Value(a, ZonalStatistic::Std), a.sum, a.majority});
    }
    return rows;
}

AnyGrid ZonalStatistics(const GridRef& zones, const GridRef& values, ZonalStatistic statistic,
                        bool ignoreNoData, const AnalysisEnvironment& env)
{
    RequireInteger(zones, "ZonalStatistics", "zone raster");
    detail::OperatorInputs inputs(env, {zones, values});
    AnyGrid out = std::visit(
        [&](auto z, auto v) -> AnyGrid {
            using V = typename std::decay_t<decltype(*v)>::value_type;
            const GridGeometry& lattice = inputs.Lattice();
            // Extremes and counts in one pass over the cells, on all cores, where they can.
            if (statistic == ZonalStatistic::Minimum || statistic == ZonalStatistic::Maximum ||
                statistic == ZonalStatistic::Range || statistic == ZonalStatistic::Count)
                if (const auto dense = SummariseDense(*z, *v, ignoreNoData)) {
                    // Integer values and counts give Int32 cells whatever the width of the input,
                    // while extremes and ranges of floating-point values keep the input type. The
                    // slower path below follows the same rule, so the result type does not depend
                    // on the path taken.
                    if (statistic == ZonalStatistic::Count || std::is_integral_v<V>)
                        return SpreadDense<std::int32_t>(lattice, *z, *dense, statistic);
                    return SpreadDense<V>(lattice, *z, *dense, statistic);
                }
            // Reached for the remaining statistics, and for extremes, ranges and counts when the
            // zone values lie too far apart. The majority sort is requested only when its result
            // will be used.
            const ZoneSummary s =
                Summarise(*z, *v, ignoreNoData, statistic == ZonalStatistic::Majority);
            using Real = std::conditional_t<std::is_same_v<V, double>, double, float>;
            // These are fractions even for integer values, so they are stored as float, or as
            // double when the values are double.
            if (statistic == ZonalStatistic::Mean || statistic == ZonalStatistic::Std)
                return Spread<Real>(lattice, s, statistic);
            if (statistic == ZonalStatistic::Count || std::is_integral_v<V>)
                return Spread<std::int32_t>(lattice, s, statistic);
            return Spread<V>(lattice, s, statistic);
        },
        inputs[0].Get(), inputs[1].Get());
    inputs.ApplyMask(out);
    return out;
}

namespace
{

// The zones whose maximum picks cells: those with a value, and for integer values a maximum that
// the zonal statistic would give (one outside the Int32 range picks no cell, as there).
template <class V> std::vector<std::uint8_t> ZonesWithMaximum(const DenseZones& dense)
{
    // The limits have to agree with those in SpreadDense: the fallback of ZonalMaximumCells
    // compares against that statistic's output, and both routes should pick the same cells.
    std::vector<std::uint8_t> has(dense.count.size(), 0);
    for (std::size_t k = 0; k < has.size(); ++k)
        has[k] = dense.count[k] > 0 &&
                 (!std::is_integral_v<V> ||
                  (dense.maximum[k] > double(std::numeric_limits<std::int32_t>::lowest()) &&
                   dense.maximum[k] <= double(std::numeric_limits<std::int32_t>::max())));
    return has;
}

// Whether cell i holds its zone's maximum.
template <class Z, class V>
bool AtZoneMaximum(const Grid<Z>& z, const Grid<V>& v, const DenseZones& dense,
                   const std::vector<std::uint8_t>& has, std::int64_t i)
{
    if (z.IsNoData(i) || v.IsNoData(i))
        return false;
    const auto k = std::size_t(std::int64_t(z[i]) - dense.first);
    // An exact comparison is sound because the maximum was formed from the same conversion to
    // double. All cells that tie for the maximum qualify, not just the first.
    return has[k] && double(v[i]) == dense.maximum[k];
}

constexpr std::int64_t kMaximumBlock = std::int64_t(1) << 16;

} // namespace

// Keeps the zone value on cells that hold their zone's maximum and gives NoData elsewhere. For
// zone 4 with values 3, 9, 9 the result is NoData, 4, 4.
AnyGrid ZonalMaximumCells(const GridRef& zones, const GridRef& values,
                          const AnalysisEnvironment& env)
{
    const WorkThreadsScope workThreads(zones.Geometry().CellCount());
    RequireInteger(zones, "ZonalStatistics", "zone raster");
    {
        detail::OperatorInputs inputs(env, {zones, values});
        std::optional<AnyGrid> out = std::visit(
            [&](auto z, auto v) -> std::optional<AnyGrid> {
                using Z = typename std::decay_t<decltype(*z)>::value_type;
                using V = typename std::decay_t<decltype(*v)>::value_type;
                // NoData values are ignored here and in the fallback below, so a NoData cell never
                // disqualifies its zone.
                const auto dense = SummariseDense(*z, *v, true);
                if (!dense)
                    return std::nullopt;
                const auto has = ZonesWithMaximum<V>(*dense);
                auto cells = Grid<Z>::Uninitialized(inputs.Lattice(), raster::DefaultNoData<Z>());
                const Z noData = *cells.NoData();
                detail::CancelPoints cancel("Zonal statistics");
                const std::int64_t n = cells.CellCount();
                // Rounds up so that a last, shorter block is included: 100000 cells give two
                // blocks, of 65536 and 34464.
                const std::int64_t blocks = (n + kMaximumBlock - 1) / kMaximumBlock;
#pragma omp parallel for schedule(static) if (n > detail::kParallelCells)
                for (std::int64_t b = 0; b < blocks; ++b) {
                    // An OpenMP loop cannot be left with break, so once a stop is signalled the
                    // remaining blocks are passed over one by one.
                    if (cancel.Stopped())
                        continue;
                    for (std::int64_t i = b * kMaximumBlock, end = std::min(n, i + kMaximumBlock);
                         i < end; ++i)
                        cells[i] = AtZoneMaximum(*z, *v, *dense, has, i) ? (*z)[i] : noData;
                }
                // Skipped blocks leave cells uninitialised, so this has to come before the grid is
                // handed out.
                cancel.Check();
                return AnyGrid(std::move(cells));
            },
            inputs[0].Get(), inputs[1].Get());
        if (out) {
            inputs.ApplyMask(*out);
            return std::move(*out);
        }
    }
    // Zone values too far apart for the dense pass.
    const AnyGrid maximum = ZonalStatistics(zones, values, ZonalStatistic::Maximum, true, env);
    // The condition is true where a value differs from its zone's maximum; those cells are cleared
    // and the others take their value from the zone raster.
    return SetNull(NotEqual(maximum, values, env), zones, env);
}

// Picks the cells by the same test as ZonalMaximumCells but returns index and zone pairs, so the
// dense path needs no output grid. The indices ascend on both paths.
ZoneCells ZonalMaximumCellList(const GridRef& zones, const GridRef& values,
                               const AnalysisEnvironment& env)
{
    const WorkThreadsScope workThreads(zones.Geometry().CellCount());
    RequireInteger(zones, "ZonalStatistics", "zone raster");
    {
        detail::OperatorInputs inputs(env, {zones, values});
        std::optional<ZoneCells> out = std::visit(
            [&](auto z, auto v) -> std::optional<ZoneCells> {
                using V = typename std::decay_t<decltype(*v)>::value_type;
                const auto dense = SummariseDense(*z, *v, true);
                if (!dense)
                    return std::nullopt;
                const auto has = ZonesWithMaximum<V>(*dense);
                detail::CancelPoints cancel("Zonal statistics");
                const std::int64_t n = z->CellCount();
                const std::int64_t blocks = (n + kMaximumBlock - 1) / kMaximumBlock;
                // Each block's cells apart, joined in the blocks' order: row-major.
                std::vector<std::vector<ZoneCell>> found(
                    std::size_t(std::max<std::int64_t>(blocks, 0)));
#pragma omp parallel for schedule(static) if (n > detail::kParallelCells)
                // A block is handled by one thread, which appends only to that block's list, so
                // the lists need no lock and the order does not depend on the number of threads.
                for (std::int64_t b = 0; b < blocks; ++b) {
                    if (cancel.Stopped())
                        continue;
                    // There is no output grid to apply the mask to, so excluded cells are dropped
                    // one at a time as they are found.
                    for (std::int64_t i = b * kMaximumBlock, end = std::min(n, i + kMaximumBlock);
                         i < end; ++i)
                        if (AtZoneMaximum(*z, *v, *dense, has, i) && !inputs.Excludes(i))
                            found[std::size_t(b)].push_back({i, std::int64_t((*z)[i])});
                }
                cancel.Check();
                ZoneCells list{inputs.Lattice(), {}};
                for (auto& block : found)
                    list.cells.insert(list.cells.end(), block.begin(), block.end());
                return list;
            },
            inputs[0].Get(), inputs[1].Get());
        if (out)
            return std::move(*out);
    }
    // The mask has already been applied to this grid, so the scan only has to skip NoData.
    const AnyGrid grid = ZonalMaximumCells(zones, values, env);
    ZoneCells list{raster::GeometryOf(grid), {}};
    std::visit(
        [&](const auto& g) {
            for (std::int64_t i = 0; i < g.CellCount(); ++i)
                if (!g.IsNoData(i))
                    list.cells.push_back({i, std::int64_t(g[i])});
        },
        grid);
    return list;
}

std::vector<ZonalGeometryRow> ZonalGeometry(const GridRef& zones, const AnalysisEnvironment& env)
{
    RequireInteger(zones, "ZonalGeometry", "zone raster");
    detail::OperatorInputs inputs(env, {zones});
    const GridGeometry& g = inputs.Lattice();
    return std::visit(
        [&](auto zp) {
            const auto& z = *zp;
            std::vector<std::int64_t> values;
            std::vector<std::int32_t> index;
            IndexZones(z, values, index);
            // The new rows are value-initialised, so the cell counts start at 0 and can be
            // incremented directly.
            std::vector<ZonalGeometryRow> rows(values.size());
            std::vector<double> sumX(values.size()), sumY(values.size());
            // Cells and edges on the ground, row by row (the same in every row of a projected
            // grid, where the sums are counts times lengths): the area, the edges along rows
            // (north and south sides) and those along columns.
            const CellMetrics metrics(g);
            std::vector<double> area(values.size()), rowEdges(values.size()),
                columnEdges(values.size());
            detail::CancelPoints cancel("Zonal geometry");
            for (std::int64_t r = 0; r < g.rows; ++r) {
                cancel.Check();
                const double cellArea = metrics.Area(r), height = metrics.Height(r);
                // The south edge of a row is the north edge of the next, hence r + 1; on the last
                // row this asks for the edge one past the row index.
                const double northEdge = metrics.EdgeWidth(r), southEdge = metrics.EdgeWidth(r + 1);
                for (std::int64_t c = 0; c < g.cols; ++c) {
                    const std::int32_t k = index[std::size_t(r * g.cols + c)];
                    if (k < 0)
                        continue;
                    ++rows[std::size_t(k)].cellCount;
                    area[std::size_t(k)] += cellArea;
                    // Each cell centre has the same weight, so the centroid is the plain mean of
                    // the centres, even where cell areas differ by row. For a bent zone it may lie
                    // outside the zone.
                    sumX[std::size_t(k)] += g.CellCenterX(c);
                    sumY[std::size_t(k)] += g.CellCenterY(r);
                    constexpr int dr[4] = {-1, 1, 0, 0}, dc[4] = {0, 0, -1, 1};
                    for (int d = 0; d < 4; ++d) {
                        const std::int64_t rr = r + dr[d], cc = c + dc[d];
                        // Contains comes first, as it guards the index lookup. The grid's border,
                        // NoData and other zones all count as boundary, and an edge between two
                        // zones is added to both. Two cells side by side, 30 wide and 20 high, get
                        // 4 x 30 along rows and 2 x 20 along columns, a perimeter of 160.
                        if (z.Contains(rr, cc) && index[std::size_t(rr * g.cols + cc)] == k)
                            continue;
                        if (dr[d] != 0)
                            rowEdges[std::size_t(k)] += dr[d] < 0 ? northEdge : southEdge;
                        else
                            columnEdges[std::size_t(k)] += height;
                    }
                }
            }
            for (std::size_t k = 0; k < rows.size(); ++k) {
                ZonalGeometryRow& row = rows[k];
                row.zone = values[k];
                row.area = area[k];
                row.perimeter = rowEdges[k] + columnEdges[k];
                // The count is at least 1, because IndexZones lists only values found in some
                // cell.
                row.centroidX = sumX[k] / double(row.cellCount);
                row.centroidY = sumY[k] / double(row.cellCount);
            }
            return rows;
        },
        inputs[0].Get());
}

AnyGrid Expand(const GridRef& input, int cells, std::span<const std::int64_t> zoneValues,
               const AnalysisEnvironment& env)
{
    const WorkThreadsScope workThreads(input.Geometry().CellCount());
    // A sorted copy, since binary_search needs ascending order and the caller's span is read-only.
    // Duplicates do no harm.
    std::vector<std::int64_t> zoneSet(zoneValues.begin(), zoneValues.end());
    std::sort(zoneSet.begin(), zoneSet.end());
    // One zone has no rival, so a single pass with a wide window gives what repeated passes would.
    // Zero or negative counts go on to the general path, where Iterate refuses the negative ones.
    if (zoneSet.size() == 1 && cells > 0)
        return Iterate(input, 1, "Expand", env, [&](const auto& current, auto& next) {
            GrowOneZone(current, zoneSet[0], cells, next);
        });
    // Several zones compete for the same cells, so growth goes one ring per pass. Cells of a
    // listed zone never change hands; all others, NoData included, can be taken.
    return Iterate(input, cells, "Expand", env, [&](const auto& current, auto& next) {
        auto inZone = [&](std::int64_t i) {
            return !current.IsNoData(i) &&
                   std::binary_search(zoneSet.begin(), zoneSet.end(), std::int64_t(current[i]));
        };
        // Each pass reads `current` and writes `next` only, so rows are independent.
#pragma omp parallel for schedule(static) if (current.CellCount() > detail::kParallelCells)
        for (std::int64_t r = 0; r < current.Rows(); ++r)
            for (std::int64_t c = 0; c < current.Cols(); ++c) {
                if (inZone(r * current.Cols() + c))
                    continue;
                // Neighbours 3, 7, 7 give 7, while 3, 7 is a tie and gives the smaller value, 3.
                // With no listed zone nearby the tally is empty and the cell keeps its value.
                Tally tally;
                for (int k = 0; k < 8; ++k) {
                    const std::int64_t rr = r + kRow[k], cc = c + kCol[k];
                    if (current.Contains(rr, cc) && inZone(rr * current.Cols() + cc))
                        tally.Add(std::int64_t(current(rr, cc)));
                }
                if (tally.size > 0)
                    next(r, c) = typename std::decay_t<decltype(current)>::value_type(tally.Most());
            }
    });
}

// Peels one ring of cells off the listed zones per pass, giving each peeled cell the most frequent
// differing value among its neighbours. That value may belong to another listed zone.
AnyGrid Shrink(const GridRef& input, int cells, std::span<const std::int64_t> zoneValues,
               const AnalysisEnvironment& env)
{
    const WorkThreadsScope workThreads(input.Geometry().CellCount());
    std::vector<std::int64_t> zoneSet(zoneValues.begin(), zoneValues.end());
    std::sort(zoneSet.begin(), zoneSet.end());
    return Iterate(input, cells, "Shrink", env, [&](const auto& current, auto& next) {
        using T = typename std::decay_t<decltype(current)>::value_type;
        // Positions outside the grid count as NoData, so zones also shrink from the grid's border.
        // A listed cell in a corner has five such neighbours against three inside, and therefore
        // turns to NoData.
        auto key = [&](std::int64_t r, std::int64_t c) {
            if (!current.Contains(r, c) || current.IsNoData(r, c))
                return kNoDataKey;
            return std::int64_t(current(r, c));
        };
#pragma omp parallel for schedule(static) if (current.CellCount() > detail::kParallelCells)
        for (std::int64_t r = 0; r < current.Rows(); ++r)
            for (std::int64_t c = 0; c < current.Cols(); ++c) {
                const std::int64_t own = key(r, c);
                // The NoData test is separate so that a zone list containing the key's own value
                // cannot select NoData cells.
                if (own == kNoDataKey || !std::binary_search(zoneSet.begin(), zoneSet.end(), own))
                    continue;
                Tally tally;
                for (int k = 0; k < 8; ++k) {
                    const std::int64_t v = key(r + kRow[k], c + kCol[k]);
                    if (v != own)
                        tally.Add(v);
                }
                // All eight neighbours share the cell's value, so it is interior for this pass. It
                // may become an edge cell in the next one.
                if (tally.size == 0)
                    continue;
                const std::int64_t v = tally.Most();
                // The key is a marker for the tally and not a cell value, so it is translated to
                // the grid's NoData, which Iterate has made sure exists.
                next(r, c) = v == kNoDataKey ? *current.NoData() : T(v);
            }
    });
}

AnyGrid ZoneExpansion(const GridRef& zones, std::optional<double> maxDistance,
                      const AnalysisEnvironment& env)
{
    // Checked here so that the error carries this function's name; the distances and the limit are
    // then left entirely to the allocation.
    RequireInteger(zones, "ZoneExpansion", "zone raster");
    return EuclideanAllocation(zones, maxDistance, env);
}

// Replaces the cells where the mask is NoData by the nearest kept value. For input 4, 9, 9, 6 with
// the two middle cells masked out, the kept cells are 4 and 6 and the result is 4, 4, 6, 6.
AnyGrid FillFromNearest(const GridRef& input, const GridRef& mask, const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {input, mask});
    AnyGrid out = std::visit(
        [&](auto in, auto m) -> AnyGrid {
            using T = typename std::decay_t<decltype(*in)>::value_type;
            Grid<T> kept = *in;
            // The cells to be filled are blanked with this value next, so the copy needs one even
            // if the input has none.
            if (!kept.NoData())
                kept.SetNoData(raster::DefaultNoData<T>());
            for (std::int64_t i = 0; i < kept.CellCount(); ++i)
                if (m->IsNoData(i))
                    kept[i] = *kept.NoData();
            // Already on the lattice: the allocation needs no environment of its own.
            const AnyGrid nearest = EuclideanAllocation(kept, std::nullopt, AnalysisEnvironment{});
            // Relies on the allocation returning the cell type it was given; std::get throws for
            // another type.
            const Grid<T>& fill = std::get<Grid<T>>(nearest);
            Grid<T> result = kept;
            // Unmasked cells are copied from the input, not from the allocation, so a cell that is
            // NoData there but valid in the mask stays NoData instead of being filled.
            for (std::int64_t i = 0; i < result.CellCount(); ++i)
                result[i] = m->IsNoData(i) ? fill[i] : (*in)[i];
            return result;
        },
        inputs[0].Get(), inputs[1].Get());
    inputs.ApplyMask(out);
    return out;
}

} // namespace platform::analysis
