#include "platform/analysis/OutlineFlowLength.h"

#include "platform/analysis/CellMetrics.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <limits>
#include <new>
#include <omp.h>
#include <optional>

namespace platform::analysis
{
namespace
{

constexpr const char* kOp = "Flow length";

// A zone's best outline cell so far.
struct Best {
    double length = -std::numeric_limits<double>::infinity();
    std::int64_t cell = -1;

    bool Beaten(double otherLength, std::int64_t otherCell) const
    {
        return otherLength > length || (otherLength == length && otherCell < cell);
    }
};

// A cell a walk is to visit, with its flow length.
struct Item {
    std::int32_t row, col;
    double length;
};

// A walk hands over the older half of its stack, the cells nearest where it began and so the
// largest parts of the tree still to walk, after every so many cells.
constexpr std::int64_t kHandOver = std::int64_t(1) << 12;

// One bit per cell, set on the outline cells of the zones: those with one of their 8 neighbours
// in another zone, in none or beyond the grid. Each row starts a word, so that the rows are set
// side by side; a row is set from the zones of it and the rows beside it, spread out into cells.
class OutlineBits
{
  public:
    OutlineBits(const PolygonRuns& zones, int threads)
        : m_cols(zones.lattice.cols), m_wordsPerRow((m_cols + 63) / 64),
          m_words(std::size_t(zones.lattice.rows * m_wordsPerRow))
    {
        const std::int64_t rows = zones.lattice.rows, cols = m_cols;
        std::uint64_t* const words = m_words.data();
#pragma omp parallel num_threads(threads)
        {
            // The zones of rows r - 1, r and r + 1, with a cell of none on each side.
            std::vector<std::int32_t> band[3];
            for (auto& row : band)
                row.assign(std::size_t(cols + 2), -1);
            const auto spread = [&](std::int64_t r, std::vector<std::int32_t>& row) {
                std::fill(row.begin(), row.end(), -1);
                if (r < 0 || r >= rows)
                    return;
                for (std::size_t k = zones.rowStart[std::size_t(r)];
                     k < zones.rowStart[std::size_t(r) + 1]; ++k) {
                    const auto& run = zones.runs[k];
                    std::fill(row.begin() + run.from + 1, row.begin() + run.to + 1, run.polygon);
                }
            };
            std::int64_t spreadRow = -2; // the row band[1] holds
#pragma omp for schedule(static)
            for (std::int64_t r = 0; r < rows; ++r) {
                if (spreadRow != r - 1) {
                    spread(r - 1, band[0]);
                    spread(r, band[1]);
                } else {
                    std::swap(band[0], band[1]);
                    std::swap(band[1], band[2]);
                }
                spread(r + 1, band[2]);
                spreadRow = r;
                std::uint64_t* const row = words + r * m_wordsPerRow;
                std::fill(row, row + m_wordsPerRow, 0);
                for (std::int64_t c = 0; c < cols; ++c) {
                    const std::int32_t zone = band[1][std::size_t(c + 1)];
                    if (zone < 0)
                        continue;
                    bool outline = false;
                    for (const auto& near : band)
                        outline = outline || near[std::size_t(c)] != zone ||
                                  near[std::size_t(c + 1)] != zone ||
                                  near[std::size_t(c + 2)] != zone;
                    if (outline)
                        row[c >> 6] |= std::uint64_t(1) << (c & 63);
                }
            }
        }
    }

    bool Test(std::int64_t r, std::int64_t c) const
    {
        return (m_words.data()[r * m_wordsPerRow + (c >> 6)] >> (c & 63)) & 1;
    }

  private:
    std::int64_t m_cols, m_wordsPerRow;
    raster::detail::CellBuffer<std::uint64_t> m_words;
};

// The walks up the flow of one call, and what each thread found: the best outline cell of every
// zone and the cells it visited.
class Walks
{
  public:
    Walks(const raster::Grid<std::uint8_t>& directions, const PolygonRuns& zones,
          const OutlineBits& outline, std::int32_t zoneCount, int threads,
          detail::CancelPoints& cancel)
        : m_dir(directions), m_zones(zones), m_outline(outline), m_metrics(directions.Geometry()),
          m_cancel(cancel), m_best(std::size_t(threads), std::vector<Best>(std::size_t(zoneCount))),
          m_visited(std::size_t(threads)), m_threads(threads)
    {
    }

    // Walks up from `start` (and the cells already on `stack`, each with its flow length) over
    // all the cells that flow into them, on the calling thread, but for the parts it hands over.
    void Walk(std::vector<Item>& stack, std::optional<Item> start = std::nullopt)
    {
        const int thread = omp_get_thread_num();
        auto& best = m_best[std::size_t(thread)];
        const std::int64_t cols = m_dir.Cols();
        std::int64_t visited = 0, since = 0;
        try {
            if (start)
                stack.push_back(*start);
            const std::int64_t rows = m_dir.Rows();
            const std::uint8_t* const d = m_dir.Data();
            const auto offset = d8::NeighbourOffsets(cols);
            // The steps of a projected grid, alike on every row.
            const bool uniform = m_metrics.Uniform();
            const std::array<double, 8> steps = m_metrics.Steps(0);
            while (!stack.empty()) {
                const Item item = stack.back();
                stack.pop_back();
                ++visited;
                const std::int64_t r = item.row, c = item.col, i = r * cols + c;
                if (m_outline.Test(r, c)) {
                    const std::int32_t zone = m_zones.PolygonAt(r, c);
                    if (best[std::size_t(zone)].Beaten(item.length, i))
                        best[std::size_t(zone)] = {item.length, i};
                }
                // The cells flowing in, in code order, each with this one's length plus its own
                // step, as FlowLength sums. Inside the grid the eight neighbours are compared at
                // once, without a branch on each.
                unsigned inflow = 0;
                if (r > 0 && c > 0 && r < rows - 1 && c < cols - 1) {
                    for (int k = 0; k < 8; ++k)
                        inflow |= unsigned(d[i + offset[std::size_t(k)]] ==
                                           d8::kCode[std::size_t(d8::Opposite(k))])
                                  << k;
                } else {
                    for (int k = 0; k < 8; ++k) {
                        const std::int64_t nr = r + d8::kRow[std::size_t(k)],
                                           nc = c + d8::kCol[std::size_t(k)];
                        if (nr >= 0 && nc >= 0 && nr < rows && nc < cols &&
                            d[i + offset[std::size_t(k)]] ==
                                d8::kCode[std::size_t(d8::Opposite(k))])
                            inflow |= 1u << k;
                    }
                }
                for (; inflow != 0; inflow &= inflow - 1) {
                    const int k = std::countr_zero(inflow);
                    const std::int64_t nr = r + d8::kRow[std::size_t(k)];
                    stack.push_back(
                        {std::int32_t(nr), std::int32_t(c + d8::kCol[std::size_t(k)]),
                         item.length + (uniform ? steps[std::size_t(d8::Opposite(k))]
                                                : m_metrics.Step(nr, d8::Opposite(k)))});
                }
                if (++since < kHandOver)
                    continue;
                since = 0;
                if (m_cancel.Stopped()) {
                    stack.clear();
                    break;
                }
                // Only while a thread may be waiting for work: a full queue of handed-over
                // parts would have them walked inside this walk, ever deeper.
                if (stack.size() < 2 || m_queued.load(std::memory_order_relaxed) >= m_threads)
                    continue;
                const auto half = std::ptrdiff_t(stack.size() / 2);
                std::vector<Item> older(stack.begin(), stack.begin() + half);
                stack.erase(stack.begin(), stack.begin() + half);
                m_queued.fetch_add(1, std::memory_order_relaxed);
                Walks* self = this;
#pragma omp task firstprivate(older, self)
                {
                    self->m_queued.fetch_sub(1, std::memory_order_relaxed);
                    self->Walk(older);
                }
            }
        } catch (const std::bad_alloc&) {
            m_outOfMemory.store(true, std::memory_order_relaxed);
            stack.clear();
        }
        m_visited[std::size_t(thread)].count += visited;
    }

    std::int64_t Visited() const
    {
        std::int64_t total = 0;
        for (const auto& v : m_visited)
            total += v.count;
        return total;
    }
    bool OutOfMemory() const { return m_outOfMemory.load(std::memory_order_relaxed); }

    // Each zone's best of all threads: the longest, the first in row-major order of equal ones.
    std::vector<OutlineFlowStart> Starts() const
    {
        std::vector<OutlineFlowStart> starts;
        const std::size_t zones = m_best.front().size();
        for (std::size_t z = 0; z < zones; ++z) {
            Best best;
            for (const auto& found : m_best)
                if (found[z].cell >= 0 && best.Beaten(found[z].length, found[z].cell))
                    best = found[z];
            if (best.cell >= 0)
                starts.push_back({std::int32_t(z), best.cell, best.length});
        }
        return starts;
    }

  private:
    // A cache line each: the threads add to their counts at the end of every walk.
    struct alignas(64) Count {
        std::int64_t count = 0;
    };

    const raster::Grid<std::uint8_t>& m_dir;
    const PolygonRuns& m_zones;
    const OutlineBits& m_outline;
    const CellMetrics m_metrics;
    detail::CancelPoints& m_cancel;
    std::vector<std::vector<Best>> m_best;
    std::vector<Count> m_visited;
    const int m_threads;
    std::atomic<int> m_queued = 0; // parts handed over and not yet taken
    std::atomic<bool> m_outOfMemory = false;
};

} // namespace

std::vector<OutlineFlowStart> LongestOutlineFlowStarts(const raster::Grid<std::uint8_t>& directions,
                                                       const PolygonRuns& zones)
{
    detail::RequireCells(directions.Geometry(), kOp, "the flow direction raster");
    detail::RequireSameLattice(directions.Geometry(), "the flow direction raster", zones.lattice,
                               "the zones", kOp);
    detail::CancelPoints cancel(kOp);
    const std::int64_t rows = directions.Rows(), cols = directions.Cols();
    const std::uint8_t* d = directions.Data();
    const WorkThreadsScope workThreads(directions.CellCount());
    const int threads = OperatorThreadCount();

    // The cells where a path ends (flowing off the grid, to NoData or nowhere): the roots of
    // the walks up. Every cell with a direction is reached from one, unless it lies on a cycle.
    std::vector<std::vector<std::int64_t>> bandRoots(static_cast<std::size_t>(threads));
    std::int64_t valid = 0;
    std::atomic<bool> outOfMemory = false;
#pragma omp parallel num_threads(threads) reduction(+ : valid)
    {
        auto& roots = bandRoots[std::size_t(omp_get_thread_num())];
#pragma omp for schedule(static)
        for (std::int64_t r = 0; r < rows; ++r) {
            if (cancel.Stopped())
                continue;
            for (std::int64_t c = 0; c < cols; ++c) {
                const std::int64_t i = r * cols + c;
                if (d[i] == d8::kNoData)
                    continue;
                ++valid;
                std::int64_t nr = r, nc = c;
                if (!detail::Downstream(directions, nr, nc) || d[nr * cols + nc] == d8::kNoData) {
                    try {
                        roots.push_back(i);
                    } catch (const std::bad_alloc&) {
                        outOfMemory = true;
                    }
                }
            }
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();
    cancel.Check();

    std::int32_t largestZone = -1;
    for (const auto& run : zones.runs)
        largestZone = std::max(largestZone, run.polygon);
    const OutlineBits outline(zones, threads);
    Walks walks(directions, zones, outline, largestZone + 1, threads, cancel);
#pragma omp parallel num_threads(threads)
    {
        std::vector<Item> stack;
        for (const auto& roots : bandRoots) {
#pragma omp for schedule(dynamic, 64) nowait
            for (std::size_t k = 0; k < roots.size(); ++k) {
                stack.clear();
                walks.Walk(stack,
                           Item{std::int32_t(roots[k] / cols), std::int32_t(roots[k] % cols), 0.0});
            }
        }
        // The handed-over parts are walked before the team ends.
    }
    if (walks.OutOfMemory())
        throw std::bad_alloc();
    cancel.Check();
    if (walks.Visited() != valid)
        detail::HydrologyError(errors::kInvalidArgument, kOp,
                               "the flow direction raster contains a cycle.");
    return walks.Starts();
}

} // namespace platform::analysis
