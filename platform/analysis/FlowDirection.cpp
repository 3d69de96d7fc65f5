#include "platform/analysis/FlowDirection.h"

#include "platform/analysis/D8.h"
#include "platform/analysis/HydrologyInput.h"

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
        const double drop = (zc - double(z(nr, nc))) / d8::kLength[std::size_t(k)];
        if (drop > best) {
            best = drop;
            bestK = k;
        }
    }
    if (bestK >= 0)
        return d8::kCode[std::size_t(bestK)];
    return outlet ? OutwardCode(z, r, c) : d8::kNone;
}

// The same for a cell whose eight neighbours are all inside the grid: no bounds checks.
template <class T>
std::uint8_t InteriorSteepestCode(const Grid<T>& z, const T* row, std::int64_t c, std::int64_t cols,
                                  std::int64_t r)
{
    const double zc = double(row[c]);
    double best = 0.0;
    int bestK = -1;
    for (int k = 0; k < 8; ++k) {
        const T v = row[d8::kRow[std::size_t(k)] * cols + c + d8::kCol[std::size_t(k)]];
        if (z.IsNoDataValue(v))
            return SteepestCode(z, r, c);
        const double drop = (zc - double(v)) / d8::kLength[std::size_t(k)];
        if (drop > best) {
            best = drop;
            bestK = k;
        }
    }
    return bestK >= 0 ? d8::kCode[std::size_t(bestK)] : d8::kNone;
}

// Resolves every flat of undrained cells that touches a drained cell of its own elevation (the
// flat's outlets), one flat at a time in row-major order of its first cell.
template <class T> void ResolveFlats(const Grid<T>& z, Grid<std::uint8_t>& dir)
{
    const std::int64_t cols = z.Cols(), rows = z.Rows(), n = z.CellCount();
    // Undrained cells left by the first pass are inner data cells with code 0.
    bool anyUndrained = false;
    for (std::int64_t i = 0; i < n && !anyUndrained; ++i)
        anyUndrained = dir[i] == d8::kNone;
    if (!anyUndrained)
        return;
    constexpr std::int32_t kFree = -1, kDone = -2;
    std::vector<std::int32_t> mark(std::size_t(n), kFree); // local index within the current flat
    std::vector<std::int64_t> cells;                       // the current flat
    std::vector<std::int32_t> towards, away, queue;
    std::vector<std::uint8_t> codes;
    auto neighbour = [&](std::int64_t i, int k, std::int64_t& j) {
        const std::int64_t r = i / cols + d8::kRow[std::size_t(k)];
        const std::int64_t c = i % cols + d8::kCol[std::size_t(k)];
        if (r < 0 || c < 0 || r >= rows || c >= cols || z.IsNoData(r * cols + c))
            return false;
        j = r * cols + c;
        return true;
    };
    // Breadth-first steps inside the flat from the sources already in `queue` (value 0 there).
    auto spread = [&](std::vector<std::int32_t>& dist) {
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::int32_t a = queue[head];
            for (int k = 0; k < 8; ++k) {
                std::int64_t j;
                if (!neighbour(cells[std::size_t(a)], k, j))
                    continue;
                const std::int32_t b = mark[std::size_t(j)];
                if (b >= 0 && dist[std::size_t(b)] < 0) {
                    dist[std::size_t(b)] = dist[std::size_t(a)] + 1;
                    queue.push_back(b);
                }
            }
        }
    };
    for (std::int64_t seed = 0; seed < n; ++seed) {
        if (dir[seed] != d8::kNone || mark[std::size_t(seed)] != kFree)
            continue;
        const T level = z[seed];
        cells.assign(1, seed);
        mark[std::size_t(seed)] = 0;
        for (std::size_t head = 0; head < cells.size(); ++head)
            for (int k = 0; k < 8; ++k) {
                std::int64_t j;
                if (neighbour(cells[head], k, j) && mark[std::size_t(j)] == kFree &&
                    dir[j] == d8::kNone && z[j] == level) {
                    mark[std::size_t(j)] = std::int32_t(cells.size());
                    cells.push_back(j);
                }
            }
        const std::size_t m = cells.size();
        towards.assign(m, -1);
        away.assign(m, -1);
        queue.clear();
        for (std::size_t a = 0; a < m; ++a)
            for (int k = 0; k < 8; ++k) {
                std::int64_t j;
                if (neighbour(cells[a], k, j) && dir[j] != d8::kNone && z[j] == level) {
                    towards[a] = 1;
                    queue.push_back(std::int32_t(a));
                    break;
                }
            }
        if (!queue.empty()) {
            spread(towards);
            queue.clear();
            for (std::size_t a = 0; a < m; ++a)
                for (int k = 0; k < 8; ++k) {
                    std::int64_t j;
                    if (neighbour(cells[a], k, j) && z[j] > level) {
                        away[a] = 0;
                        queue.push_back(std::int32_t(a));
                        break;
                    }
                }
            std::int32_t highest = 0;
            if (!queue.empty()) {
                spread(away);
                for (std::int32_t v : away)
                    highest = std::max(highest, v);
            }
            // away[a] stays -1 only when the flat has no higher edge; the term is then 0.
            auto value = [&](std::size_t a) {
                return 2 * towards[a] + (away[a] >= 0 ? highest - away[a] : 0);
            };
            codes.assign(m, d8::kNone);
            for (std::size_t a = 0; a < m; ++a) {
                std::int32_t best = value(a);
                for (int k = 0; k < 8; ++k) {
                    std::int64_t j;
                    if (!neighbour(cells[a], k, j) || z[j] != level)
                        continue;
                    const std::int32_t b = mark[std::size_t(j)];
                    const std::int32_t v =
                        b >= 0 ? value(std::size_t(b)) : (dir[j] != d8::kNone ? 0 : best);
                    if (v < best) {
                        best = v;
                        codes[a] = d8::kCode[std::size_t(k)];
                    }
                }
            }
            for (std::size_t a = 0; a < m; ++a)
                dir[cells[a]] = codes[a];
        }
        for (const std::int64_t i : cells)
            mark[std::size_t(i)] = kDone;
    }
}

} // namespace

template <class T> Grid<std::uint8_t> FlowDirection(const Grid<T>& z)
{
    detail::RequireCells(z.Geometry(), "Flow direction", "the surface raster");
    const std::int64_t cols = z.Cols(), rows = z.Rows();
    Grid<std::uint8_t> dir(z.Geometry(), d8::kNone, d8::kNoData);
#pragma omp parallel for schedule(static)
    for (std::int64_t r = 0; r < rows; ++r) {
        const T* row = z.RowData(r);
        std::uint8_t* out = dir.RowData(r);
        const bool innerRow = r > 0 && r < rows - 1;
        for (std::int64_t c = 0; c < cols; ++c) {
            if (z.IsNoDataValue(row[c]))
                out[c] = d8::kNoData;
            else if (innerRow && c > 0 && c < cols - 1)
                out[c] = InteriorSteepestCode(z, row, c, cols, r);
            else
                out[c] = SteepestCode(z, r, c);
        }
    }
    ResolveFlats(z, dir);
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
