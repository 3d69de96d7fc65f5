#include "platform/analysis/Conversion.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/NonFiniteCells.h"
#include "platform/analysis/OperatorInputs.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

namespace platform::analysis
{

namespace
{

using raster::AnyGrid;
using raster::Grid;
using raster::GridGeometry;

// For every cell, the index of the feature that took it last, or -1.
using Owners = std::vector<std::int32_t>;

// The burners write the feature into the cells they take; Cells is Owners, or one byte per cell.
// The cells the polygons take, as runs along the rows: a cell belongs to a polygon whose rings
// hold its centre an odd number of times (from each row's crossings of the rings, sorted, the
// centres in [x0, x1), [x2, x3)...), and of several polygons to the last. Made on all cores: each
// polygon's edges give their crossings of the rows they span, found once and sorted by row and
// x; then each row's stretches of all polygons are laid side by side, a cell going to the
// largest index of the polygons that take it.
PolygonRuns BurnRuns(std::span<const VectorPolygon> polygons, const GridGeometry& g)
{
    struct Stretch {
        std::int64_t row;
        std::int32_t from, to, polygon;
    };
    const WorkThreadsScope workThreads(g.CellCount());
    std::vector<std::vector<Stretch>> stretchesOf(polygons.size());
    const bool parallel = polygons.size() > 1 && g.CellCount() > detail::kParallelCells;
    std::atomic<bool> outOfMemory = false;
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
    for (std::size_t f = 0; f < polygons.size(); ++f) {
        // An exception must not leave the parallel region.
        try {
            const VectorPolygon& polygon = polygons[f];
            double yMin = std::numeric_limits<double>::infinity(), yMax = -yMin;
            for (const VectorRing& ring : polygon.rings)
                for (const Point2& p : ring.points) {
                    yMin = std::min(yMin, p.y);
                    yMax = std::max(yMax, p.y);
                }
            if (!(yMax > yMin))
                continue;
            const double north = g.MaxY();
            const std::int64_t firstRow = std::max<std::int64_t>(
                0, std::int64_t(std::floor((north - yMax) / g.cellHeight - 0.5)));
            const std::int64_t lastRow = std::min<std::int64_t>(
                g.rows - 1, std::int64_t(std::ceil((north - yMin) / g.cellHeight - 0.5)));
            struct Crossing {
                std::int64_t row;
                double x;
            };
            std::vector<Crossing> crossings;
            for (const VectorRing& ring : polygon.rings) {
                const std::size_t n = ring.points.size();
                for (std::size_t i = 0; i < n; ++i) {
                    const Point2& p = ring.points[i];
                    const Point2& q = ring.points[(i + 1) % n];
                    if (!(p.y != q.y))
                        continue;
                    // The rows whose centre may lie in [low, high), a row more on each side for
                    // the rounding; the half-open test decides, so that a vertex on a row's
                    // centre line is counted once.
                    const double low = std::min(p.y, q.y), high = std::max(p.y, q.y);
                    const std::int64_t from = std::max<std::int64_t>(
                        firstRow,
                        std::int64_t(std::floor((north - high) / g.cellHeight - 0.5)) - 1);
                    const std::int64_t to = std::min<std::int64_t>(
                        lastRow, std::int64_t(std::ceil((north - low) / g.cellHeight - 0.5)) + 1);
                    for (std::int64_t r = from; r <= to; ++r) {
                        const double y = g.CellCenterY(r);
                        if ((p.y <= y && y < q.y) || (q.y <= y && y < p.y))
                            crossings.push_back({r, p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y)});
                    }
                }
            }
            std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
                return a.row != b.row ? a.row < b.row : a.x < b.x;
            });
            auto& stretches = stretchesOf[f];
            for (std::size_t k = 0; k < crossings.size();) {
                std::size_t end = k;
                while (end < crossings.size() && crossings[end].row == crossings[k].row)
                    ++end;
                for (std::size_t m = k; m + 1 < end; m += 2) {
                    // Centres in [x(m), x(m + 1)).
                    const std::int64_t from = std::max<std::int64_t>(
                        0,
                        std::int64_t(std::ceil((crossings[m].x - g.originX) / g.cellWidth - 0.5)));
                    const std::int64_t to = std::min<std::int64_t>(
                        g.cols, std::int64_t(std::ceil(
                                    (crossings[m + 1].x - g.originX) / g.cellWidth - 0.5)));
                    if (from < to)
                        stretches.push_back({crossings[k].row, std::int32_t(from), std::int32_t(to),
                                             std::int32_t(f)});
                }
                k = end;
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();

    // The stretches by row, then each row's laid side by side into runs.
    PolygonRuns out;
    out.lattice = g;
    std::vector<std::size_t> start(std::size_t(g.rows) + 1, 0);
    for (const auto& stretches : stretchesOf)
        for (const Stretch& s : stretches)
            ++start[std::size_t(s.row) + 1];
    for (std::size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    std::vector<PolygonRuns::Run> byRow(start.back());
    {
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (auto& stretches : stretchesOf) {
            for (const Stretch& s : stretches)
                byRow[next[std::size_t(s.row)]++] = {s.from, s.to, s.polygon};
            std::vector<Stretch>().swap(stretches);
        }
    }
    // A row's runs are laid in place of its stretches, but where polygons overlap: the cells
    // painted there may part a stretch into more runs than there were stretches.
    std::vector<std::size_t> count(std::size_t(g.rows), 0);
    std::vector<std::vector<PolygonRuns::Run>> painted(std::size_t(g.rows));
#pragma omp parallel if (g.CellCount() > detail::kParallelCells)
    {
        std::vector<std::int32_t> owner;
#pragma omp for schedule(dynamic, 64)
        for (std::int64_t r = 0; r < g.rows; ++r) {
            auto* const first = byRow.data() + start[std::size_t(r)];
            auto* const last = byRow.data() + start[std::size_t(r) + 1];
            std::sort(first, last, [](const auto& a, const auto& b) {
                return a.from != b.from ? a.from < b.from : a.polygon < b.polygon;
            });
            bool overlap = false;
            for (auto* run = first; run + 1 < last && !overlap; ++run)
                overlap = run[1].from < run[0].to;
            if (!overlap) {
                auto* written = first;
                for (auto* run = first; run != last; ++run) {
                    if (written != first && written[-1].to == run->from &&
                        written[-1].polygon == run->polygon)
                        written[-1].to = run->to;
                    else
                        *written++ = *run;
                }
                count[std::size_t(r)] = std::size_t(written - first);
                continue;
            }
            // Overlapping polygons: the cells painted one by one, the largest index winning.
            const std::int32_t lo = first->from;
            std::int32_t hi = lo;
            for (auto* run = first; run != last; ++run)
                hi = std::max(hi, run->to);
            owner.assign(std::size_t(hi - lo), -1);
            for (auto* run = first; run != last; ++run)
                for (std::int32_t c = run->from; c < run->to; ++c)
                    owner[std::size_t(c - lo)] = std::max(owner[std::size_t(c - lo)], run->polygon);
            auto& runs = painted[std::size_t(r)];
            for (std::int32_t c = lo; c < hi;) {
                std::int32_t end = c + 1;
                while (end < hi && owner[std::size_t(end - lo)] == owner[std::size_t(c - lo)])
                    ++end;
                if (owner[std::size_t(c - lo)] >= 0)
                    runs.push_back({c, end, owner[std::size_t(c - lo)]});
                c = end;
            }
            count[std::size_t(r)] = runs.size();
        }
    }
    out.rowStart.assign(std::size_t(g.rows) + 1, 0);
    for (std::size_t r = 0; r < count.size(); ++r)
        out.rowStart[r + 1] = out.rowStart[r] + count[r];
    out.runs.resize(out.rowStart.back());
    for (std::size_t r = 0; r < count.size(); ++r) {
        const auto from =
            painted[r].empty() ? byRow.begin() + std::ptrdiff_t(start[r]) : painted[r].begin();
        std::copy_n(from, count[r], out.runs.begin() + std::ptrdiff_t(out.rowStart[r]));
    }
    return out;
}

// One byte per cell: 1 where a run takes it.
std::vector<std::uint8_t> CellsTaken(const PolygonRuns& runs)
{
    std::vector<std::uint8_t> taken(std::size_t(runs.lattice.CellCount()), 0);
    for (std::int64_t r = 0; r < runs.lattice.rows; ++r)
        for (std::size_t k = runs.rowStart[std::size_t(r)]; k < runs.rowStart[std::size_t(r) + 1];
             ++k)
            std::fill_n(taken.begin() + std::ptrdiff_t(r * runs.lattice.cols + runs.runs[k].from),
                        runs.runs[k].to - runs.runs[k].from, std::uint8_t(1));
    return taken;
}

template <class Cells>
void BurnSegment(Point2 a, Point2 b, std::int32_t feature, const GridGeometry& g, Cells& owners)
{
    // In cell units: u along columns, v along rows.
    const double north = g.MaxY();
    double u0 = (a.x - g.originX) / g.cellWidth, v0 = (north - a.y) / g.cellHeight;
    double u1 = (b.x - g.originX) / g.cellWidth, v1 = (north - b.y) / g.cellHeight;
    // Clip to the grid (Liang & Barsky 1984).
    double t0 = 0, t1 = 1;
    const double du = u1 - u0, dv = v1 - v0;
    const double p[4] = {-du, du, -dv, dv};
    const double q[4] = {u0, double(g.cols) - u0, v0, double(g.rows) - v0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return;
    }
    const double su = u0 + t0 * du, sv = v0 + t0 * dv;
    const double eu = u0 + t1 * du, ev = v0 + t1 * dv;
    auto cellOf = [](double x, std::int64_t size) {
        return std::clamp<std::int64_t>(std::int64_t(std::floor(x)), 0, size - 1);
    };
    std::int64_t col = cellOf(su, g.cols), row = cellOf(sv, g.rows);
    const std::int64_t endCol = cellOf(eu, g.cols), endRow = cellOf(ev, g.rows);
    const std::int64_t stepC = du > 0 ? 1 : -1, stepR = dv > 0 ? 1 : -1;
    const double inf = std::numeric_limits<double>::infinity();
    double tMaxC = du != 0 ? ((stepC > 0 ? double(col + 1) : double(col)) - su) / du : inf;
    double tMaxR = dv != 0 ? ((stepR > 0 ? double(row + 1) : double(row)) - sv) / dv : inf;
    const double tDeltaC = du != 0 ? 1 / std::abs(du) : inf;
    const double tDeltaR = dv != 0 ? 1 / std::abs(dv) : inf;
    owners[std::size_t(row * g.cols + col)] = feature;
    // Exactly one cell step per column or row between the end cells, whatever rounding says.
    for (std::int64_t steps = std::abs(endCol - col) + std::abs(endRow - row); steps > 0; --steps) {
        const bool alongColumns = row == endRow || (col != endCol && tMaxC <= tMaxR);
        if (alongColumns) {
            col += stepC;
            tMaxC += tDeltaC;
        } else {
            row += stepR;
            tMaxR += tDeltaR;
        }
        owners[std::size_t(row * g.cols + col)] = feature;
    }
}

template <class Cells>
void BurnPoint(Point2 p, std::int32_t feature, const GridGeometry& g, Cells& owners)
{
    if (const auto cell = g.CellAt(p.x, p.y))
        owners[std::size_t(cell->row * g.cols + cell->col)] = feature;
}

// The features' values in the cells they take, NoData elsewhere: Int32 when every value taken is
// integral, Float32 otherwise. `stretches(visit)` calls visit(first cell, cells, feature) for the
// stretches of cells in a row each feature takes.
template <class Feature, class Stretches>
AnyGrid ValuesOfFeatures(const GridGeometry& g, Stretches&& stretches,
                         std::span<const Feature> features, FeatureValue which,
                         const detail::OperatorInputs& inputs)
{
    auto valueOf = [&](std::int32_t f) {
        return which == FeatureValue::ObjectId ? double(features[std::size_t(f)].objectId)
                                               : features[std::size_t(f)].value;
    };
    bool integral = true;
    stretches([&](std::int64_t, std::int64_t, std::int32_t f) {
        const double v = valueOf(f);
        integral &= std::trunc(v) == v && v > double(std::numeric_limits<std::int32_t>::min()) &&
                    v <= double(std::numeric_limits<std::int32_t>::max());
    });
    auto fill = [&](auto grid) {
        using T = typename decltype(grid)::value_type;
        stretches([&](std::int64_t first, std::int64_t cells, std::int32_t f) {
            std::fill_n(grid.Data() + first, cells, T(valueOf(f)));
        });
        AnyGrid out(std::move(grid));
        inputs.ApplyMask(out);
        return out;
    };
    if (integral)
        return fill(detail::NoDataGrid<std::int32_t>(g));
    return fill(detail::NoDataGrid<float>(g));
}

template <class Feature>
AnyGrid FromOwners(const GridGeometry& g, std::span<const std::int32_t> owners,
                   std::span<const Feature> features, FeatureValue which,
                   const detail::OperatorInputs& inputs)
{
    return ValuesOfFeatures(
        g,
        [&](auto&& visit) {
            for (std::size_t i = 0; i < owners.size(); ++i)
                if (owners[i] >= 0)
                    visit(std::int64_t(i), 1, owners[i]);
        },
        features, which, inputs);
}

void RequireInteger(const GridRef& grid, const char* source)
{
    if (!grid.IsInteger())
        throw Error(errors::kInvalidArgument, source,
                    "The raster " + grid.Name("to convert") +
                        " has floating-point cells; only integer rasters convert to features.");
}

Point2 CornerPoint(const GridGeometry& g, std::int64_t x, std::int64_t y)
{
    return {g.EdgeX(x), g.EdgeY(y)};
}

// The 4-connected areas of equal value, as runs: the stretches of equal data cells along each
// row, joined with the runs of the row above that they touch along an edge and have the value of
// (union-find). Areas are numbered in row-major order of their first cell.
struct AreaRuns {
    struct Run {
        std::int64_t row, from, to; // columns [from, to)
        std::int32_t area;
    };
    std::vector<Run> runs;             // in row-major order
    std::vector<std::size_t> rowStart; // index of each row's first run; one more at the end
    std::int32_t count = 0;            // of areas
};

template <class T> AreaRuns LabelRuns(const Grid<T>& grid, detail::CancelPoints& cancel)
{
    const WorkThreadsScope workThreads(grid.CellCount());
    const std::int64_t rows = grid.Rows(), cols = grid.Cols();
    AreaRuns a;
    a.rowStart.reserve(std::size_t(rows) + 1);
    // The runs of each band of rows are found side by side, then joined in row order.
    const int team = OperatorThreadCount(rows * cols, std::int64_t(1) << 20);
    std::vector<std::vector<AreaRuns::Run>> bandRuns(static_cast<std::size_t>(team));
    std::vector<std::vector<std::size_t>> bandStarts(static_cast<std::size_t>(team));
    std::atomic<bool> outOfMemory = false;
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
    for (int t = 0; t < team; ++t) {
        // An exception must not leave the parallel region.
        try {
            auto& runs = bandRuns[std::size_t(t)];
            auto& starts = bandStarts[std::size_t(t)];
            for (std::int64_t r = rows * t / team; r < rows * (t + 1) / team; ++r) {
                if (cancel.Stopped())
                    break;
                starts.push_back(runs.size());
                const T* row = grid.RowData(r);
                for (std::int64_t c = 0; c < cols;) {
                    if (grid.IsNoDataValue(row[c])) {
                        ++c;
                        continue;
                    }
                    std::int64_t end = c + 1;
                    while (end < cols && row[end] == row[c])
                        ++end;
                    runs.push_back({r, c, end, -1});
                    c = end;
                }
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();
    cancel.Check();
    std::size_t total = 0;
    for (const auto& runs : bandRuns)
        total += runs.size();
    if (total > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw Error(errors::kNotSupported, "RasterToPolygon",
                    "The raster has more runs of equal cells than int32 holds.");
    a.runs.reserve(total);
    for (std::size_t t = 0; t < bandRuns.size(); ++t) {
        for (const std::size_t start : bandStarts[t])
            a.rowStart.push_back(a.runs.size() + start);
        a.runs.insert(a.runs.end(), bandRuns[t].begin(), bandRuns[t].end());
        std::vector<AreaRuns::Run>().swap(bandRuns[t]);
    }
    a.rowStart.push_back(a.runs.size());
    std::vector<std::int32_t> parent(a.runs.size());
    for (std::size_t k = 0; k < parent.size(); ++k)
        parent[k] = std::int32_t(k);
    auto find = [&](std::int32_t x) {
        while (parent[std::size_t(x)] != x)
            x = parent[std::size_t(x)] = parent[std::size_t(parent[std::size_t(x)])];
        return x;
    };
    for (std::int64_t r = 0; r < rows; ++r) {
        cancel.Check();
        const T* row = grid.RowData(r);
        if (r == 0)
            continue;
        // The runs of this row and of the row above, side by side: those that overlap and have
        // one value are one area.
        const T* above = grid.RowData(r - 1);
        std::size_t up = a.rowStart[std::size_t(r - 1)];
        const std::size_t upEnd = a.rowStart[std::size_t(r)];
        for (std::size_t k = upEnd; k < a.rowStart[std::size_t(r) + 1]; ++k) {
            const auto& run = a.runs[k];
            while (up < upEnd && a.runs[up].to <= run.from)
                ++up;
            for (std::size_t u = up; u < upEnd && a.runs[u].from < run.to; ++u)
                if (above[a.runs[u].from] == row[run.from]) {
                    const std::int32_t x = find(std::int32_t(k)), y = find(std::int32_t(u));
                    // The root is the earlier run, so that an area is known by its first.
                    if (x != y)
                        parent[std::size_t(std::max(x, y))] = std::min(x, y);
                }
        }
    }
    for (std::size_t k = 0; k < a.runs.size(); ++k) {
        const std::int32_t root = find(std::int32_t(k));
        a.runs[k].area = std::size_t(root) == k ? a.count++ : a.runs[std::size_t(root)].area;
    }
    return a;
}

// One bit per cell, all clear at first, which the threads tracing areas side by side set and
// test for the cells of their own areas. A byte per cell would be a quarter of an Int32 grid
// more in memory; as the cells of areas traced at once share words, a bit is set by an atomic
// or, which costs the tracing little since a cell's bit is set at most once.
class CellBits
{
  public:
    explicit CellBits(std::int64_t cells) : m_words(std::size_t((cells + 63) / 64))
    {
        // Cleared on all cores, in huge pages where the kernel has them: a vector's fill takes
        // every page fault and the clearing on one thread.
        std::uint64_t* const words = m_words.data();
        const std::int64_t count = std::int64_t(m_words.size());
        constexpr std::int64_t kChunk = std::int64_t(1) << 15;
#pragma omp parallel for schedule(static) num_threads(OperatorThreadCount(count, 1 << 16))
        for (std::int64_t from = 0; from < count; from += kChunk)
            std::memset(words + from, 0,
                        std::size_t(std::min(kChunk, count - from)) * sizeof(std::uint64_t));
    }

    bool Test(std::int64_t cell)
    {
        return (std::atomic_ref(m_words.data()[std::size_t(cell) >> 6])
                    .load(std::memory_order_relaxed) >>
                (cell & 63)) &
               1;
    }

    void Set(std::int64_t cell)
    {
        std::atomic_ref(m_words.data()[std::size_t(cell) >> 6])
            .fetch_or(std::uint64_t(1) << (cell & 63), std::memory_order_relaxed);
    }

  private:
    raster::detail::CellBuffer<std::uint64_t> m_words;
};

// Headings counter-clockwise on the map: east, north, west, south; steps in (column, row).
constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, -1, 0, 1};

// A corner of the cells: column x and row y of the grid in memory, from its north-west corner.
struct Corner {
    std::int64_t x, y;
};

// The rings of the 4-connected areas along the cell edges, each area's outer ring first
// (counter-clockwise on the map), then its holes (clockwise), with a vertex at every corner
// where a boundary turns. The boundary is followed with the area on the left, from the top edge
// of the area's first cell of a row that has none of the area above it; turning left first keeps
// cells that touch only at a corner apart. Along the way a cell ahead belongs to the area when it
// has its value: it shares an edge with a cell of the area. Where two cells of an area meet only
// at a corner (a pinch), the boundary passes that corner twice: it is cut there into two rings,
// each simple, so that a hole reaching the outside only through the corner becomes a hole
// touching the outer ring at one point, as OGC-valid polygons have it, and not a ring that
// touches itself. Every corner but a pinch is passed at most once, so only pinches are looked
// up: time linear in the cells. Areas are traced side by side on all cores: the tracing of an
// area reads the grid and marks the top edges of its own cells only, and takes the area's runs
// in row-major order as one thread would, so the rings come out the same.
template <class T>
std::vector<std::vector<VectorRing>> AreaRings(const Grid<T>& grid, const GridGeometry& g,
                                               const AreaRuns& areas, detail::CancelPoints& cancel)
{
    const WorkThreadsScope workThreads(g.CellCount());
    std::vector<std::vector<VectorRing>> rings{std::size_t(areas.count)};
    const std::int64_t cols = g.cols;
    CellBits topVisited(g.CellCount());
    // The runs of each area, in row-major order: area k's are runOf[firstRun[k]..firstRun[k+1]).
    std::vector<std::size_t> firstRun(std::size_t(areas.count) + 1, 0);
    for (const AreaRuns::Run& run : areas.runs)
        ++firstRun[std::size_t(run.area) + 1];
    for (std::size_t k = 1; k < firstRun.size(); ++k)
        firstRun[k] += firstRun[k - 1];
    std::vector<std::size_t> runOf(areas.runs.size());
    {
        std::vector<std::size_t> next(firstRun.begin(), firstRun.end() - 1);
        for (std::size_t k = 0; k < areas.runs.size(); ++k)
            runOf[next[std::size_t(areas.runs[k].area)]++] = k;
    }
#pragma omp parallel num_threads(                                                                  \
    OperatorThreadCount()) if (areas.count > 1 && g.CellCount() > detail::kParallelCells)
    {
        T v{};
        auto in = [&](std::int64_t row, std::int64_t col) {
            return row >= 0 && col >= 0 && row < g.rows && col < cols && grid(row, col) == v;
        };
        // Two cells of the value that meet only at the corner: of one area or of two.
        auto pinch = [&](std::int64_t x, std::int64_t y) {
            const bool nw = in(y - 1, x - 1), ne = in(y - 1, x), sw = in(y, x - 1), se = in(y, x);
            return nw == se && ne == sw && nw != ne;
        };
        auto key = [&](const Corner& p) {
            return std::uint64_t(p.y) * std::uint64_t(cols + 1) + p.x;
        };
        // The loop of corners from..end as a closed ring on the map; true when it runs
        // counter-clockwise there (rows count down the map: the sign turns).
        auto emit = [&](std::vector<Corner>::const_iterator from,
                        std::vector<Corner>::const_iterator end, std::vector<VectorRing>& out) {
            VectorRing ring;
            ring.points.reserve(std::size_t(end - from) + 1);
            std::int64_t twice = 0;
            for (auto p = from; p != end; ++p) {
                const Corner& q = p + 1 == end ? *from : *(p + 1);
                twice += p->x * q.y - q.x * p->y;
                ring.points.push_back(CornerPoint(g, p->x, p->y));
            }
            ring.points.push_back(ring.points.front());
            out.push_back(std::move(ring));
            return twice < 0;
        };
        std::vector<Corner> corners;
        std::unordered_map<std::uint64_t, std::size_t>
            pinchAt; // pinch corner -> its index in corners
#pragma omp for schedule(dynamic, 1)
        for (std::int32_t area = 0; area < areas.count; ++area)
            for (std::size_t k = firstRun[std::size_t(area)]; k < firstRun[std::size_t(area) + 1];
                 ++k) {
                if (cancel.Stopped())
                    break;
                const AreaRuns::Run& run = areas.runs[runOf[k]];
                const std::int64_t r = run.row;
                v = grid(r, run.from);
                for (std::int64_t c = run.from; c < run.to; ++c) {
                    if (topVisited.Test(r * cols + c) || in(r - 1, c))
                        continue;
                    std::vector<VectorRing>& out = rings[std::size_t(run.area)];
                    const bool first = out.empty();
                    std::size_t shell = out.size();
                    corners.clear();
                    pinchAt.clear();
                    const std::int64_t startX = c + 1, startY = r;
                    std::int64_t x = startX, y = startY;
                    int heading = 2;
                    for (;;) {
                        if (heading == 2)
                            topVisited.Set(y * cols + x - 1);
                        x += kDx[heading];
                        y += kDy[heading];
                        const int left = (heading + 1) % 4;
                        // The cells ahead of the corner, on the left and on the right.
                        const std::int64_t aheadLeftCol = x + (kDx[heading] + kDx[left] - 1) / 2;
                        const std::int64_t aheadLeftRow = y + (kDy[heading] + kDy[left] - 1) / 2;
                        const std::int64_t aheadRightCol = x + (kDx[heading] - kDx[left] - 1) / 2;
                        const std::int64_t aheadRightRow = y + (kDy[heading] - kDy[left] - 1) / 2;
                        int next = heading;
                        if (!in(aheadLeftRow, aheadLeftCol))
                            next = left;
                        else if (in(aheadRightRow, aheadRightCol))
                            next = (heading + 3) % 4;
                        if (next != heading) {
                            const Corner corner{x, y};
                            // A pinch of two areas of the value is passed once, and never cuts.
                            if (pinch(x, y)) {
                                const auto [at, added] =
                                    pinchAt.try_emplace(key(corner), corners.size());
                                if (!added) {
                                    // Back at a pinch: the corners since it close a ring of their
                                    // own.
                                    const std::size_t from = at->second;
                                    for (std::size_t k = from + 1; k < corners.size(); ++k)
                                        pinchAt.erase(key(corners[k]));
                                    if (emit(corners.begin() + std::ptrdiff_t(from), corners.end(),
                                             out))
                                        shell = out.size() - 1;
                                    corners.resize(from);
                                }
                            }
                            corners.push_back(corner);
                        }
                        if (x == startX && y == startY && next == 2)
                            break;
                        heading = next;
                    }
                    if (emit(corners.begin(), corners.end(), out))
                        shell = out.size() - 1;
                    // The outer ring first.
                    if (first && shell != 0)
                        std::swap(out[0], out[shell]);
                }
            }
    }
    cancel.Check();
    return rings;
}

// RasterToPolygon, one polygon per area or, with perValue, one per value holding its areas.
std::vector<VectorPolygon> ConvertAreas(const GridRef& raster, const AnalysisEnvironment& env,
                                        bool perValue)
{
    RequireInteger(raster, "RasterToPolygon");
    detail::OperatorInputs inputs(env, {raster});
    const GridGeometry& g = inputs.Lattice();
    return std::visit(
        [&](auto gp) {
            const auto& grid = *gp;
            detail::CancelPoints cancel("Raster to polygon");
            const AreaRuns areas = LabelRuns(grid, cancel);
            auto rings = AreaRings(grid, g, areas, cancel);
            // Each area's value, from its first run.
            std::vector<double> value(static_cast<std::size_t>(areas.count));
            std::int32_t next = 0;
            for (const AreaRuns::Run& run : areas.runs)
                if (run.area == next)
                    value[std::size_t(next++)] = double(grid(run.row, run.from));
            std::vector<VectorPolygon> polygons;
            std::unordered_map<double, std::size_t> polygonOf;
            for (std::int32_t area = 0; area < areas.count; ++area) {
                const double v = value[std::size_t(area)];
                std::size_t index = polygons.size();
                if (perValue)
                    index = polygonOf.try_emplace(v, polygons.size()).first->second;
                if (index == polygons.size())
                    polygons.push_back(VectorPolygon{{}, v, std::int64_t(index) + 1});
                auto& into = polygons[index].rings;
                for (VectorRing& ring : rings[std::size_t(area)])
                    into.push_back(std::move(ring));
            }
            return polygons;
        },
        inputs[0].Get());
}

} // namespace

AnyGrid PolygonsToRaster(std::span<const VectorPolygon> polygons, FeatureValue value,
                         const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {});
    const GridGeometry& g = inputs.Lattice();
    const PolygonRuns runs = BurnRuns(polygons, g);
    return ValuesOfFeatures(
        g,
        [&](auto&& visit) {
            for (std::int64_t r = 0; r < g.rows; ++r)
                for (std::size_t k = runs.rowStart[std::size_t(r)];
                     k < runs.rowStart[std::size_t(r) + 1]; ++k)
                    visit(r * g.cols + runs.runs[k].from, runs.runs[k].to - runs.runs[k].from,
                          runs.runs[k].polygon);
        },
        polygons, value, inputs);
}

std::int32_t PolygonRuns::PolygonAt(std::int64_t row, std::int64_t col) const
{
    if (row < 0 || col < 0 || row >= lattice.rows || col >= lattice.cols)
        return -1;
    const auto first = runs.begin() + std::ptrdiff_t(rowStart[std::size_t(row)]);
    const auto last = runs.begin() + std::ptrdiff_t(rowStart[std::size_t(row) + 1]);
    const auto after = std::upper_bound(
        first, last, col, [](std::int64_t c, const Run& run) { return c < run.from; });
    if (after == first || col >= after[-1].to)
        return -1;
    return after[-1].polygon;
}

PolygonRuns PolygonsToRuns(std::span<const VectorPolygon> polygons, const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {});
    PolygonRuns runs = BurnRuns(polygons, inputs.Lattice());
    if (!env.mask)
        return runs;
    // The cells the mask excludes cut the runs.
    PolygonRuns masked;
    masked.lattice = runs.lattice;
    masked.rowStart.push_back(0);
    const std::int64_t cols = runs.lattice.cols;
    for (std::int64_t r = 0; r < runs.lattice.rows; ++r) {
        for (std::size_t k = runs.rowStart[std::size_t(r)]; k < runs.rowStart[std::size_t(r) + 1];
             ++k) {
            const auto& run = runs.runs[k];
            for (std::int32_t c = run.from; c < run.to;) {
                if (inputs.Excludes(r * cols + c)) {
                    ++c;
                    continue;
                }
                std::int32_t end = c + 1;
                while (end < run.to && !inputs.Excludes(r * cols + end))
                    ++end;
                masked.runs.push_back({c, end, run.polygon});
                c = end;
            }
        }
        masked.rowStart.push_back(masked.runs.size());
    }
    return masked;
}

AnyGrid PolylinesToRaster(std::span<const VectorPolyline> polylines, FeatureValue value,
                          const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {});
    const GridGeometry& g = inputs.Lattice();
    Owners owners(std::size_t(g.CellCount()), -1);
    for (std::size_t f = 0; f < polylines.size(); ++f)
        for (const auto& part : polylines[f].parts) {
            if (part.size() == 1)
                BurnPoint(part[0], std::int32_t(f), g, owners);
            for (std::size_t i = 0; i + 1 < part.size(); ++i)
                BurnSegment(part[i], part[i + 1], std::int32_t(f), g, owners);
        }
    return FromOwners(g, owners, polylines, value, inputs);
}

AnyGrid PointsToRaster(std::span<const VectorPoint> points, FeatureValue value,
                       const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {});
    const GridGeometry& g = inputs.Lattice();
    Owners owners(std::size_t(g.CellCount()), -1);
    for (std::size_t f = 0; f < points.size(); ++f)
        BurnPoint(points[f].point, std::int32_t(f), g, owners);
    return FromOwners(g, owners, points, value, inputs);
}

std::vector<VectorPolygon> RasterToPolygon(const GridRef& raster, const AnalysisEnvironment& env)
{
    return ConvertAreas(raster, env, false);
}

std::vector<VectorPolygon> RasterToPolygonPerValue(const GridRef& raster,
                                                   const AnalysisEnvironment& env)
{
    return ConvertAreas(raster, env, true);
}

std::vector<VectorPoint> RasterToPoint(const GridRef& raster, const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {raster});
    const GridGeometry& g = inputs.Lattice();
    std::vector<VectorPoint> points;
    detail::CancelPoints cancel("Raster to point");
    std::visit(
        [&](auto gp) {
            for (std::int64_t r = 0; r < g.rows; ++r) {
                cancel.Check();
                for (std::int64_t c = 0; c < g.cols; ++c)
                    if (!gp->IsNoData(r, c))
                        points.push_back({{g.CellCenterX(c), g.CellCenterY(r)},
                                          double((*gp)(r, c)),
                                          std::int64_t(points.size()) + 1});
            }
        },
        inputs[0].Get());
    return points;
}

std::vector<VectorPolyline> RasterToPolyline(const GridRef& raster, const AnalysisEnvironment& env)
{
    RequireInteger(raster, "RasterToPolyline");
    detail::OperatorInputs inputs(env, {raster});
    const GridGeometry& g = inputs.Lattice();
    // Neighbour k in the order E, SE, S, SW, W, NW, N, NE; opposite of k is (k + 4) % 8.
    constexpr int dr[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    constexpr int dc[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    return std::visit(
        [&](auto gp) {
            const auto& grid = *gp;
            const std::int64_t rows = g.rows, cols = g.cols;
            auto on = [&](std::int64_t r, std::int64_t c) {
                return grid.Contains(r, c) && !grid.IsNoData(r, c) && grid(r, c) != 0;
            };
            // Bit k set where the cell links to neighbour k.
            std::vector<std::uint8_t> links(std::size_t(grid.CellCount()), 0);
            for (std::int64_t r = 0; r < rows; ++r)
                for (std::int64_t c = 0; c < cols; ++c) {
                    if (!on(r, c))
                        continue;
                    const auto v = grid(r, c);
                    auto same = [&](std::int64_t rr, std::int64_t cc) {
                        return on(rr, cc) && grid(rr, cc) == v;
                    };
                    for (int k = 0; k < 8; ++k) {
                        const std::int64_t rr = r + dr[k], cc = c + dc[k];
                        if (!same(rr, cc))
                            continue;
                        if (k % 2 == 1 && (same(r, cc) || same(rr, c)))
                            continue;
                        links[std::size_t(r * cols + c)] |= std::uint8_t(1u << k);
                    }
                }
            auto degree = [&](std::int64_t i) { return std::popcount(links[std::size_t(i)]); };
            std::vector<std::uint8_t> used(links.size(), 0);
            std::vector<VectorPolyline> lines;
            auto centre = [&](std::int64_t i) {
                return Point2{g.CellCenterX(i % cols), g.CellCenterY(i / cols)};
            };
            auto trace = [&](std::int64_t start, int k) {
                VectorPolyline line;
                line.value = double(grid[start]);
                line.objectId = std::int64_t(lines.size()) + 1;
                std::vector<Point2> part{centre(start)};
                std::int64_t i = start;
                for (;;) {
                    used[std::size_t(i)] |= std::uint8_t(1u << k);
                    const std::int64_t j = i + dr[k] * cols + dc[k];
                    used[std::size_t(j)] |= std::uint8_t(1u << ((k + 4) % 8));
                    part.push_back(centre(j));
                    if (degree(j) != 2 || j == start)
                        break;
                    const std::uint8_t free = links[std::size_t(j)] & ~used[std::size_t(j)];
                    if (!free)
                        break;
                    k = std::countr_zero(free);
                    i = j;
                }
                line.parts.push_back(std::move(part));
                lines.push_back(std::move(line));
            };
            for (std::int64_t i = 0; i < grid.CellCount(); ++i) {
                if (degree(i) == 0 || degree(i) == 2)
                    continue;
                for (int k = 0; k < 8; ++k)
                    if ((links[std::size_t(i)] & ~used[std::size_t(i)]) & (1u << k))
                        trace(i, k);
            }
            // What is left are loops of cells with two links each.
            for (std::int64_t i = 0; i < grid.CellCount(); ++i) {
                const std::uint8_t free = links[std::size_t(i)] & ~used[std::size_t(i)];
                if (free)
                    trace(i, std::countr_zero(free));
            }
            return lines;
        },
        inputs[0].Get());
}

AnyGrid ExtractByPolygon(const GridRef& raster, std::span<const VectorPolygon> polygons,
                         const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {raster});
    const GridGeometry& g = inputs.Lattice();
    const std::vector<std::uint8_t> inside = CellsTaken(BurnRuns(polygons, g));
    return std::visit(
        [&](auto gp) -> AnyGrid {
            using T = typename std::decay_t<decltype(*gp)>::value_type;
            Grid<T> out = *gp;
            if (!out.NoData())
                out.SetNoData(raster::DefaultNoData<T>());
            detail::WriteNoDataAtNonFinite(out);
            for (std::size_t i = 0; i < inside.size(); ++i)
                if (!inside[i])
                    out[std::int64_t(i)] = *out.NoData();
            return out;
        },
        inputs[0].Get());
}

AnyGrid ExtractByMask(const GridRef& raster, const GridRef& mask, const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {raster, mask});
    return std::visit(
        [&](auto gp, auto mp) -> AnyGrid {
            using T = typename std::decay_t<decltype(*gp)>::value_type;
            Grid<T> out = *gp;
            if (!out.NoData())
                out.SetNoData(raster::DefaultNoData<T>());
            detail::WriteNoDataAtNonFinite(out);
            for (std::int64_t i = 0; i < out.CellCount(); ++i)
                if (mp->IsNoData(i))
                    out[i] = *out.NoData();
            return out;
        },
        inputs[0].Get(), inputs[1].Get());
}

AnyGrid ExtractByPoints(const GridRef& raster, std::span<const Point2> points,
                        const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {raster});
    const GridGeometry& g = inputs.Lattice();
    Owners owners(std::size_t(g.CellCount()), -1);
    for (const Point2& p : points)
        BurnPoint(p, 0, g, owners);
    return std::visit(
        [&](auto gp) -> AnyGrid {
            using T = typename std::decay_t<decltype(*gp)>::value_type;
            Grid<T> out = *gp;
            if (!out.NoData())
                out.SetNoData(raster::DefaultNoData<T>());
            detail::WriteNoDataAtNonFinite(out);
            for (std::size_t i = 0; i < owners.size(); ++i)
                if (owners[i] < 0)
                    out[std::int64_t(i)] = *out.NoData();
            return out;
        },
        inputs[0].Get());
}

std::vector<std::optional<double>> ValuesAtPoints(const GridRef& raster,
                                                  std::span<const Point2> points)
{
    const GridGeometry& g = raster.Geometry();
    std::vector<std::optional<double>> values;
    values.reserve(points.size());
    std::visit(
        [&](auto gp) {
            for (const Point2& p : points) {
                const auto cell = g.CellAt(p.x, p.y);
                if (!cell || gp->IsNoData(cell->row, cell->col))
                    values.emplace_back();
                else
                    values.emplace_back(double((*gp)(cell->row, cell->col)));
            }
        },
        raster.Get());
    return values;
}

} // namespace platform::analysis

namespace platform::analysis
{

namespace
{

// Marks the cells whose centre lies within `distance` of the segment from a to b (a point when
// they are equal). The rows and columns scanned are a cell wider than the capsule around the
// segment; each of their centres is tested by its exact distance.
void MarkNearSegment(Point2 a, Point2 b, double distance, const GridGeometry& g,
                     std::vector<std::uint8_t>& taken)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double squaredLength = dx * dx + dy * dy;
    const double limit = distance * distance;
    const double yLow = std::min(a.y, b.y) - distance, yHigh = std::max(a.y, b.y) + distance;
    const double north = g.MaxY();
    const std::int64_t firstRow = std::max<std::int64_t>(
        0, std::int64_t(std::floor((north - yHigh) / g.cellHeight - 0.5)) - 1);
    const std::int64_t lastRow = std::min<std::int64_t>(
        g.rows - 1, std::int64_t(std::ceil((north - yLow) / g.cellHeight - 0.5)) + 1);
    for (std::int64_t r = firstRow; r <= lastRow; ++r) {
        const double y = g.CellCenterY(r);
        // The part of the segment whose y lies within the distance of this row.
        double from = 0.0, to = 1.0;
        if (dy != 0.0) {
            const double t0 = (y - distance - a.y) / dy, t1 = (y + distance - a.y) / dy;
            from = std::max(0.0, std::min(t0, t1));
            to = std::min(1.0, std::max(t0, t1));
            if (from > to)
                continue;
        } else if (std::abs(y - a.y) > distance) {
            continue;
        }
        const double x0 = a.x + from * dx, x1 = a.x + to * dx;
        const double xLow = std::min(x0, x1) - distance, xHigh = std::max(x0, x1) + distance;
        const std::int64_t firstCol = std::max<std::int64_t>(
            0, std::int64_t(std::floor((xLow - g.originX) / g.cellWidth - 0.5)) - 1);
        const std::int64_t lastCol = std::min<std::int64_t>(
            g.cols - 1, std::int64_t(std::ceil((xHigh - g.originX) / g.cellWidth - 0.5)) + 1);
        for (std::int64_t c = firstCol; c <= lastCol; ++c) {
            const double x = g.CellCenterX(c);
            double t = 0.0;
            if (squaredLength > 0.0)
                t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / squaredLength, 0.0, 1.0);
            const double ex = x - (a.x + t * dx), ey = y - (a.y + t * dy);
            if (ex * ex + ey * ey <= limit)
                taken[std::size_t(r * g.cols + c)] = 1;
        }
    }
}

// The cells taken as 1, the others NoData, the environment's mask applied.
Grid<std::uint8_t> TakenCells(const std::vector<std::uint8_t>& taken,
                              const detail::OperatorInputs& inputs)
{
    const WorkThreadsScope workThreads(inputs.Lattice().CellCount());
    Grid<std::uint8_t> out = Grid<std::uint8_t>::Uninitialized(inputs.Lattice(), 255);
    const std::int64_t n = out.CellCount();
#pragma omp parallel for schedule(static) if (n > detail::kParallelCells)
    for (std::int64_t i = 0; i < n; ++i)
        out[i] = taken[std::size_t(i)] ? 1 : 255;
    inputs.ApplyMask(out);
    return out;
}

} // namespace

Grid<std::uint8_t> CellsNearFeatures(std::span<const VectorPolyline> polylines,
                                     std::span<const VectorPoint> points, double distance,
                                     const AnalysisEnvironment& env)
{
    if (!(distance >= 0.0) || !std::isfinite(distance))
        throw Error(errors::kInvalidArgument, "CellsNearFeatures",
                    "The distance around the features must be a finite number of 0 or more.");
    detail::OperatorInputs inputs(env, {});
    const GridGeometry& g = inputs.Lattice();
    // The cells the features pass through first: they close the gaps a distance under half a
    // cell diagonal leaves between the centres it reaches.
    std::vector<std::uint8_t> taken(std::size_t(g.CellCount()), 0);
    for (const VectorPolyline& line : polylines)
        for (const auto& part : line.parts) {
            if (part.size() == 1)
                BurnPoint(part[0], 1, g, taken);
            for (std::size_t i = 0; i + 1 < part.size(); ++i)
                BurnSegment(part[i], part[i + 1], 1, g, taken);
        }
    for (const VectorPoint& point : points)
        BurnPoint(point.point, 1, g, taken);
    if (distance > 0.0) {
        for (const VectorPolyline& line : polylines)
            for (const auto& part : line.parts) {
                if (part.size() == 1)
                    MarkNearSegment(part[0], part[0], distance, g, taken);
                for (std::size_t i = 0; i + 1 < part.size(); ++i)
                    MarkNearSegment(part[i], part[i + 1], distance, g, taken);
            }
        for (const VectorPoint& point : points)
            MarkNearSegment(point.point, point.point, distance, g, taken);
    }
    return TakenCells(taken, inputs);
}

Grid<std::uint8_t> CellsInsidePolygons(std::span<const VectorPolygon> polygons,
                                       const AnalysisEnvironment& env)
{
    detail::OperatorInputs inputs(env, {});
    return TakenCells(CellsTaken(BurnRuns(polygons, inputs.Lattice())), inputs);
}

} // namespace platform::analysis
