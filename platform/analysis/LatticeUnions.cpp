#include "platform/analysis/LatticeUnions.h"

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Error.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace platform::analysis
{
namespace
{

// Headings counter-clockwise on the map: east, north, west, south; steps in (column, row), as
// RasterToPolygon's tracing has them.
constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, -1, 0, 1};

// The cell on the left, and on the right, of the cell edge that starts at corner (x, y) along
// the heading: on the left is the area a boundary is followed around.
struct Cell {
    std::int64_t row, col;
};
Cell LeftOf(std::int64_t x, std::int64_t y, int heading)
{
    const int left = (heading + 1) % 4;
    return {y + (kDy[heading] + kDy[left] - 1) / 2, x + (kDx[heading] + kDx[left] - 1) / 2};
}
Cell RightOf(std::int64_t x, std::int64_t y, int heading)
{
    const int left = (heading + 1) % 4;
    return {y + (kDy[heading] - kDy[left] - 1) / 2, x + (kDx[heading] - kDx[left] - 1) / 2};
}

// The lines of one axis the vertices lie on, a whole number of steps apart: the first, the step,
// and the coordinate of each line that a vertex lies on (NaN for the others).
struct Axis {
    double first = 0, step = 0;
    std::int64_t cells = 0; // between the first line and the last
    std::vector<double> values;

    std::int64_t LineOf(double value) const
    {
        return std::int64_t(std::round((value - first) / step));
    }
};

// The axis of the coordinates `of` gives of the vertices, on lines `gap` apart at most: the
// lattice's step divides the span into whole cells, and every coordinate lies on a line of it,
// the same one for each line.
template <class Of>
std::optional<Axis> AxisOf(std::span<const VectorPolygon> polygons, Of&& of, double low,
                           double high, double gap)
{
    const double span = high - low;
    const double cells = std::round(span / gap);
    if (!(cells >= 1) || cells > double(std::int64_t(1) << 30))
        return std::nullopt;
    Axis axis;
    axis.first = low;
    axis.cells = std::int64_t(cells);
    // The step from the whole span: a step taken from one gap would drift over many lines.
    axis.step = span / cells;
    axis.values.assign(std::size_t(axis.cells) + 1, std::numeric_limits<double>::quiet_NaN());
    for (const VectorPolygon& polygon : polygons)
        for (const VectorRing& ring : polygon.rings)
            for (const Point2& p : ring.points) {
                const double v = of(p);
                const double k = std::round((v - low) / axis.step);
                if (!(std::abs(low + k * axis.step - v) <= 0.01 * axis.step))
                    return std::nullopt;
                double& line = axis.values[std::size_t(k)];
                if (std::isnan(line))
                    line = v;
                else if (line != v)
                    return std::nullopt;
            }
    return axis;
}

// The axis of one coordinate of the vertices. The step is first taken as the shortest edge along
// the axis, which a lattice's polygons nearly always have; failing that, as the smallest gap
// between two of the coordinates.
template <class Of> std::optional<Axis> AxisOf(std::span<const VectorPolygon> polygons, Of&& of)
{
    double low = std::numeric_limits<double>::infinity(), high = -low, shortest = low;
    for (const VectorPolygon& polygon : polygons)
        for (const VectorRing& ring : polygon.rings)
            for (std::size_t i = 0; i < ring.points.size(); ++i) {
                const double v = of(ring.points[i]);
                low = std::min(low, v);
                high = std::max(high, v);
                if (i > 0) {
                    const double d = std::abs(v - of(ring.points[i - 1]));
                    if (d > 0)
                        shortest = std::min(shortest, d);
                }
            }
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low) || !std::isfinite(shortest))
        return std::nullopt;
    if (auto axis = AxisOf(polygons, of, low, high, shortest))
        return axis;
    std::vector<double> values;
    for (const VectorPolygon& polygon : polygons)
        for (const VectorRing& ring : polygon.rings)
            for (const Point2& p : ring.points)
                values.push_back(of(p));
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    double gap = shortest;
    for (std::size_t i = 1; i < values.size(); ++i)
        gap = std::min(gap, values[i] - values[i - 1]);
    return AxisOf(polygons, of, low, high, gap);
}

// The polygon of cells looked up one after another: next to the cell looked up before in the
// same row, the run is found by a step or two from the one before instead of a search.
class RunCursor
{
  public:
    explicit RunCursor(const PolygonRuns& runs) : m_runs(runs) {}

    std::int32_t At(std::int64_t row, std::int64_t col)
    {
        const auto& g = m_runs.lattice;
        if (row < 0 || col < 0 || row >= g.rows || col >= g.cols)
            return -1;
        const std::size_t first = m_runs.rowStart[std::size_t(row)];
        const std::size_t last = m_runs.rowStart[std::size_t(row) + 1];
        if (first == last)
            return -1;
        const auto& runs = m_runs.runs;
        // The last run that starts at or before the column (or the row's first).
        std::size_t k = m_run;
        bool near = row == m_row;
        for (int moves = 0; near && k > first && runs[k].from > col; ++moves) {
            --k;
            near = moves < 4;
        }
        for (int moves = 0; near && k + 1 < last && runs[k + 1].from <= col; ++moves) {
            ++k;
            near = moves < 4;
        }
        if (!near) {
            k = std::size_t(std::upper_bound(runs.begin() + std::ptrdiff_t(first),
                                             runs.begin() + std::ptrdiff_t(last), col,
                                             [](std::int64_t c, const PolygonRuns::Run& run) {
                                                 return c < run.from;
                                             }) -
                            runs.begin());
            k = k > first ? k - 1 : first;
        }
        m_row = row;
        m_run = k;
        return runs[k].from <= col && col < runs[k].to ? runs[k].polygon : -1;
    }

  private:
    const PolygonRuns& m_runs;
    std::int64_t m_row = -1;
    std::size_t m_run = 0;
};

// A corner of the cells: column line x and row line y from the north-west corner.
struct Corner {
    std::int64_t x, y;
};

// Twice the area the corners enclose, negative when they run counter-clockwise on the map (rows
// count down it).
__int128 TwiceArea(const std::vector<Corner>& corners)
{
    __int128 twice = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Corner& p = corners[i];
        const Corner& q = corners[(i + 1) % corners.size()];
        twice += __int128(p.x) * q.y - __int128(q.x) * p.y;
    }
    return twice;
}

// Whether the centre of the cell lies inside the ring of corners (crossings of the ray east).
bool Holds(const std::vector<Corner>& ring, const Cell& cell)
{
    const double px = double(cell.col) + 0.5, py = double(cell.row) + 0.5;
    bool inside = false;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Corner& p = ring[i];
        const Corner& q = ring[(i + 1) % ring.size()];
        if (p.x == q.x && double(p.x) > px && (double(p.y) < py) != (double(q.y) < py))
            inside = !inside;
    }
    return inside;
}

} // namespace

std::optional<LatticeUnions> LatticeUnions::Of(std::span<const VectorPolygon> polygons)
{
    const auto columns = AxisOf(polygons, [](const Point2& p) { return p.x; });
    const auto rows = AxisOf(polygons, [](const Point2& p) { return p.y; });
    if (!columns || !rows)
        return std::nullopt;

    LatticeUnions unions;
    const raster::GridGeometry lattice(columns->first, rows->values.back(), columns->step,
                                       rows->step, columns->cells, rows->cells);
    const WorkThreadsScope workThreads(lattice.CellCount());
    unions.m_runs = PolygonsToRuns(polygons, AnalysisEnvironment::FromGrid(lattice, ""));
    if (!(unions.m_runs.lattice == lattice))
        return std::nullopt;
    unions.m_xs = columns->values;
    // Row lines count from the north.
    unions.m_ys.assign(rows->values.rbegin(), rows->values.rend());

    // Each polygon must be exactly the cells it took: as many as its rings enclose.
    std::vector<std::int64_t> cellsOf(polygons.size(), 0);
    for (const auto& run : unions.m_runs.runs)
        cellsOf[std::size_t(run.polygon)] += run.to - run.from;

    const PolygonRuns& runs = unions.m_runs;
    unions.m_stretches.resize(polygons.size());
    std::atomic<bool> tiles = true, outOfMemory = false;
#pragma omp parallel for schedule(dynamic, 1) if (polygons.size() > 1)
    for (std::size_t f = 0; f < polygons.size(); ++f) {
        try {
            const auto own = std::int32_t(f);
            RunCursor leftCells(runs), rightCells(runs);
            __int128 twice = 0;
            auto& stretches = unions.m_stretches[f];
            for (const VectorRing& ring : polygons[f].rings) {
                std::vector<Corner> corners;
                for (const Point2& p : ring.points) {
                    const Corner c{columns->LineOf(p.x), rows->cells - rows->LineOf(p.y)};
                    if (corners.empty() || c.x != corners.back().x || c.y != corners.back().y)
                        corners.push_back(c);
                }
                if (corners.size() > 1 && corners.front().x == corners.back().x &&
                    corners.front().y == corners.back().y)
                    corners.pop_back();
                if (corners.size() < 4) {
                    tiles = false;
                    break;
                }
                twice += TwiceArea(corners);
                // The ring walked with the polygon on its left, unit edge by unit edge.
                const auto headingOf = [&](const Corner& a, const Corner& b) {
                    return b.x > a.x ? 0 : b.y < a.y ? 1 : b.x < a.x ? 2 : 3;
                };
                {
                    const int h = headingOf(corners[0], corners[1]);
                    const Cell left = LeftOf(corners[0].x, corners[0].y, h);
                    if (leftCells.At(left.row, left.col) != own)
                        std::reverse(corners.begin(), corners.end());
                }
                const std::size_t first = stretches.size();
                std::int32_t previous = std::numeric_limits<std::int32_t>::min();
                for (std::size_t i = 0; i < corners.size() && tiles; ++i) {
                    const Corner& a = corners[i];
                    const Corner& b = corners[(i + 1) % corners.size()];
                    if (a.x != b.x && a.y != b.y) {
                        tiles = false;
                        break;
                    }
                    const int h = headingOf(a, b);
                    const std::int64_t steps = std::abs(b.x - a.x) + std::abs(b.y - a.y);
                    for (std::int64_t s = 0; s < steps; ++s) {
                        const std::int64_t x = a.x + kDx[h] * s, y = a.y + kDy[h] * s;
                        const Cell left = LeftOf(x, y, h), right = RightOf(x, y, h);
                        if (leftCells.At(left.row, left.col) != own) {
                            tiles = false;
                            break;
                        }
                        const std::int32_t across = rightCells.At(right.row, right.col);
                        if (across == own) {
                            tiles = false;
                            break;
                        }
                        if (across != previous)
                            stretches.push_back(
                                {std::int32_t(x), std::int32_t(y), std::int8_t(h), across});
                        previous = across;
                    }
                }
                // The ring closes: a stretch going on over its start is one.
                if (stretches.size() > first + 1 && stretches[first].across == previous)
                    stretches.erase(stretches.begin() + std::ptrdiff_t(first));
            }
            const __int128 area = twice < 0 ? -twice : twice;
            if (area != __int128(2) * cellsOf[f])
                tiles = false;
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();
    if (!tiles)
        return std::nullopt;
    return unions;
}

VectorPolygon LatticeUnions::Union(std::span<const std::int32_t> polygons) const
{
    VectorPolygon united;
    const raster::GridGeometry& g = m_runs.lattice;
    std::vector<std::uint8_t> member(m_stretches.size(), 0);
    for (const std::int32_t f : polygons)
        member[std::size_t(f)] = 1;
    // The cells ahead on the left and on the right are looked up each by a cursor of its own:
    // along a row each moves on by a cell.
    RunCursor leftCells(m_runs), rightCells(m_runs), cornerCells(m_runs);
    const auto inBy = [&](RunCursor& cursor, std::int64_t row, std::int64_t col) {
        const std::int32_t f = cursor.At(row, col);
        return f >= 0 && member[std::size_t(f)];
    };
    const auto in = [&](std::int64_t row, std::int64_t col) { return inBy(cornerCells, row, col); };
    const auto key = [&](std::int64_t x, std::int64_t y, int heading) {
        return (std::uint64_t(y) * std::uint64_t(g.cols + 1) + std::uint64_t(x)) * 4 +
               std::uint64_t(heading);
    };
    // Every ring of the union runs along whole stretches of its polygons' boundaries with none
    // of them across, and so passes their starts: from each start not yet passed a ring is traced.
    std::vector<const Stretch*> starts;
    std::unordered_set<std::uint64_t> pending;
    for (const std::int32_t f : polygons)
        for (const Stretch& s : m_stretches[std::size_t(f)])
            if (s.across < 0 || !member[std::size_t(s.across)]) {
                starts.push_back(&s);
                pending.insert(key(s.x, s.y, s.heading));
            }

    struct Ring {
        std::vector<Corner> corners;
        bool outer;
    };
    std::vector<Ring> rings;
    std::vector<Corner> corners;
    std::unordered_map<std::uint64_t, std::size_t> pinchAt; // pinch corner -> index in corners
    const auto pinch = [&](std::int64_t x, std::int64_t y) {
        const bool nw = in(y - 1, x - 1), ne = in(y - 1, x), sw = in(y, x - 1), se = in(y, x);
        return nw == se && ne == sw && nw != ne;
    };
    const auto emit = [&](std::size_t from, std::size_t end) {
        Ring ring{{corners.begin() + std::ptrdiff_t(from), corners.begin() + std::ptrdiff_t(end)},
                  false};
        ring.outer = TwiceArea(ring.corners) < 0;
        rings.push_back(std::move(ring));
    };
    const std::int64_t limit = 4 * (g.CellCount() + g.cols + g.rows);
    for (const Stretch* start : starts) {
        if (!pending.count(key(start->x, start->y, start->heading)))
            continue;
        // The boundary followed with the union on the left, as RasterToPolygon follows an area's:
        // turning left first keeps cells that touch only at a corner apart, and where the union
        // pinches itself the boundary passes the corner twice and is cut there into two rings.
        corners.clear();
        pinchAt.clear();
        std::int64_t x = start->x, y = start->y, steps = 0;
        int heading = start->heading;
        for (;;) {
            pending.erase(key(x, y, heading));
            x += kDx[heading];
            y += kDy[heading];
            const int left = (heading + 1) % 4;
            const Cell aheadLeft = LeftOf(x, y, heading), aheadRight = RightOf(x, y, heading);
            int next = heading;
            if (!inBy(leftCells, aheadLeft.row, aheadLeft.col))
                next = left;
            else if (inBy(rightCells, aheadRight.row, aheadRight.col))
                next = (heading + 3) % 4;
            if (next != heading) {
                if (pinch(x, y)) {
                    const auto [at, added] = pinchAt.try_emplace(key(x, y, 0), corners.size());
                    if (!added) {
                        const std::size_t from = at->second;
                        for (std::size_t k = from + 1; k < corners.size(); ++k)
                            pinchAt.erase(key(corners[k].x, corners[k].y, 0));
                        emit(from, corners.size());
                        corners.resize(from);
                    }
                }
                corners.push_back({x, y});
            }
            if (x == start->x && y == start->y && next == start->heading)
                break;
            heading = next;
            if (++steps > limit)
                throw Error(errors::kInvalidArgument, "LatticeUnions",
                            "The boundary of a union of lattice polygons does not close.");
        }
        emit(0, corners.size());
    }

    // Each hole goes with the smallest outer ring that holds the cell of the union beside it.
    std::vector<std::vector<std::size_t>> holesOf(rings.size());
    for (std::size_t h = 0; h < rings.size(); ++h) {
        if (rings[h].outer)
            continue;
        const Corner& a = rings[h].corners[0];
        const Corner& b = rings[h].corners[1];
        const int heading = b.x > a.x ? 0 : b.y < a.y ? 1 : b.x < a.x ? 2 : 3;
        const Cell beside = LeftOf(a.x, a.y, heading);
        std::size_t best = rings.size();
        __int128 bestArea = 0;
        for (std::size_t o = 0; o < rings.size(); ++o) {
            if (!rings[o].outer || !Holds(rings[o].corners, beside))
                continue;
            const __int128 area = -TwiceArea(rings[o].corners);
            if (best == rings.size() || area < bestArea) {
                best = o;
                bestArea = area;
            }
        }
        if (best == rings.size())
            throw Error(errors::kInvalidArgument, "LatticeUnions",
                        "A hole of a union of lattice polygons lies in no outer ring.");
        holesOf[best].push_back(h);
    }
    const auto point = [&](const Corner& c) {
        const double x = m_xs[std::size_t(c.x)], y = m_ys[std::size_t(c.y)];
        return Point2{std::isnan(x) ? g.EdgeX(c.x) : x, std::isnan(y) ? g.EdgeY(c.y) : y};
    };
    const auto add = [&](const Ring& ring) {
        VectorRing out;
        out.points.reserve(ring.corners.size() + 1);
        for (const Corner& c : ring.corners)
            out.points.push_back(point(c));
        out.points.push_back(out.points.front());
        united.rings.push_back(std::move(out));
    };
    for (std::size_t o = 0; o < rings.size(); ++o) {
        if (!rings[o].outer)
            continue;
        add(rings[o]);
        for (const std::size_t h : holesOf[o])
            add(rings[h]);
    }
    return united;
}

} // namespace platform::analysis
