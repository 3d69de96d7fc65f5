/*
 * Finds watersheds on a raster of flow directions in two ways. Watershed labels the whole raster
 * by following flow downstream to the first seed, while WatershedOfCell searches upstream from one
 * cell and returns a mask cut to what it found. The window functions serve the second way: they
 * clip a window to the lattice, derive one from map coordinates and give it a geometry of its own.
 */
#include "platform/analysis/Watershed.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/D8.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace platform::analysis
{

raster::Grid<std::int32_t> Watershed(const raster::Grid<std::uint8_t>& dir, const GridRef& seeds)
{
    const WorkThreadsScope workThreads(dir.CellCount());
    constexpr const char* kOp = "Watershed";
    const std::string name = seeds.Name("the seed raster");
    detail::RequireCells(dir.Geometry(), kOp, "the flow direction raster");
    detail::RequireCells(seeds.Geometry(), kOp, name);
    detail::RequireSameLattice(dir.Geometry(), "the flow direction raster", seeds.Geometry(), name,
                               kOp);
    if (!seeds.IsInteger())
        detail::HydrologyError(errors::kNotSupported, kOp,
                               name + " has floating-point cells; seeds must be integers.");
    constexpr std::int32_t kNoData = DefaultNoData<std::int32_t>();
    // Every valid cell is settled by the walks; the rest are NoData.
    auto out = raster::Grid<std::int32_t>::Uninitialized(dir.Geometry(), kNoData);
#pragma omp parallel for schedule(static) if (dir.CellCount() >= detail::kParallelCells)
    // Cells without a direction are not walked, so they keep the value written here.
    for (std::int64_t i = 0; i < dir.CellCount(); ++i)
        out[i] = kNoData;
    const std::uint8_t* d = dir.Data();
    detail::CancelPoints cancel(kOp);
    const bool ok = std::visit(
        [&](auto g) {
            return detail::ResolveDownstream(
                dir, out.Data(), [d](std::int64_t i) { return d[i] != d8::kNoData; },
                [g](std::int64_t i) -> std::optional<std::int32_t> {
                    // An empty optional means no seed, which lets 0 count as a seed value like the
                    // others.
                    if (g->IsNoData(i))
                        return std::nullopt;
                    return std::int32_t((*g)[i]);
                },
                [](std::int64_t) { return kNoData; },
                [](std::int64_t, std::int32_t v) { return v; }, cancel);
        },
        seeds.Get());
    cancel.Check();
    if (!ok)
        detail::HydrologyError(errors::kInvalidArgument, kOp,
                               "the flow direction raster contains a cycle.");
    return out;
}

CellWindow CellWindow::Within(const raster::GridGeometry& geometry) const
{
    const std::int64_t r0 = std::max<std::int64_t>(row, 0);
    const std::int64_t c0 = std::max<std::int64_t>(col, 0);
    // The ends come from the unclipped start, so a window at row -2 with 5 rows keeps rows 0 to 2.
    const std::int64_t r1 = std::min(row + rows, geometry.rows);
    const std::int64_t c1 = std::min(col + cols, geometry.cols);
    if (r1 <= r0 || c1 <= c0)
        return {r0, c0, 0, 0};
    return {r0, c0, r1 - r0, c1 - c0};
}

CellWindow WindowOfExtent(const raster::GridGeometry& geometry, double xMin, double yMin,
                          double xMax, double yMax)
{
    // A cell whose edge only touches the extent is not in it.
    const double c0 = std::floor((xMin - geometry.originX) / geometry.cellWidth);
    // With origin 0 and cells 10 wide, an extent from 10 to 25 covers columns 1 and 2; one from 10
    // to 20 covers column 1 only, because the end is exclusive.
    const double c1 = std::ceil((xMax - geometry.originX) / geometry.cellWidth);
    const double north = geometry.MaxY();
    const double r0 = std::floor((north - yMax) / geometry.cellHeight);
    const double r1 = std::ceil((north - yMin) / geometry.cellHeight);
    // Written as negated comparisons so that NaN coordinates also give an empty window and never
    // reach the clamp.
    if (!(c1 > c0) || !(r1 > r0))
        return {0, 0, 0, 0};
    const auto clamp = [](double v, std::int64_t high) {
        // Clamping happens in double, before the cast, because a far-off or infinite coordinate
        // would not fit the integer.
        return std::int64_t(std::clamp(v, 0.0, double(high)));
    };
    const std::int64_t col = clamp(c0, geometry.cols), row = clamp(r0, geometry.rows);
    const std::int64_t colEnd = clamp(c1, geometry.cols), rowEnd = clamp(r1, geometry.rows);
    // An extent wholly off the lattice ends here: on 5 columns, 7 and 9 both clamp to 5.
    if (colEnd <= col || rowEnd <= row)
        return {row, col, 0, 0};
    return {row, col, rowEnd - row, colEnd - col};
}

raster::GridGeometry WindowGeometry(const raster::GridGeometry& geometry, const CellWindow& window)
{
    // The copy carries over the cell size and orientation; only the size and origin change.
    raster::GridGeometry g = geometry;
    g.cols = window.cols;
    g.rows = window.rows;
    g.originX = geometry.EdgeX(window.col);
    // The origin is the north edge, or the south edge of a grid stored south up.
    g.originY =
        geometry.southUp ? geometry.EdgeY(window.row + window.rows) : geometry.EdgeY(window.row);
    return g;
}

raster::Grid<std::uint8_t> WatershedOfCell(const raster::Grid<std::uint8_t>& directions,
                                           std::int64_t row, std::int64_t col,
                                           const CellWindow& window, CellWindow* found)
{
    const CellWindow limit = window.Within(directions.Geometry());
    // Set before the early return, so the caller gets an empty window at the cell when nothing is
    // found.
    if (found)
        *found = {row, col, 0, 0};
    // The bounds tests must come first, as the NoData test reads the cell.
    if (!directions.Contains(row, col) || !limit.Contains(row, col) ||
        directions.IsNoData(row, col))
        return {};
    const std::int64_t cols = directions.Cols();
    const std::uint8_t* codes = directions.Data();
    const std::int64_t root = row * cols + col;
    // In a tree of directions every cell upstream of the root is met once, from the one cell it
    // flows into; only a cycle through the root would lead back to it.
    std::vector<std::int64_t> cells{root};
    std::int64_t r0 = row, r1 = row, c0 = col, c1 = col;
    // The vector is both the queue and the result: it grows while it is read, so the loop uses an
    // index, which stays valid when push_back reallocates.
    for (std::size_t next = 0; next < cells.size(); ++next) {
        const std::int64_t at = cells[next];
        const std::int64_t r = at / cols, c = at % cols;
        for (int k = 0; k < 8; ++k) {
            const std::int64_t nr = r + d8::kRow[std::size_t(k)];
            const std::int64_t nc = c + d8::kCol[std::size_t(k)];
            // Cells outside the window are not followed, so a cell inside it whose flow leaves and
            // re-enters on the way to the root is not found.
            if (!limit.Contains(nr, nc))
                continue;
            const std::int64_t n = nr * cols + nc;
            // Neighbour k belongs to the watershed when its code points back here: the eastern one
            // must flow west. The NoData test also rejects a cell whose NoData value equals that
            // code.
            if (n == root || codes[n] != d8::kCode[std::size_t(d8::Opposite(k))] ||
                directions.IsNoData(n))
                continue;
            cells.push_back(n);
            r0 = std::min(r0, nr);
            r1 = std::max(r1, nr);
            c0 = std::min(c0, nc);
            c1 = std::max(c1, nc);
        }
    }
    // The bounds are inclusive, hence the + 1; a lone root gives a 1 x 1 box.
    const CellWindow box{r0, c0, r1 - r0 + 1, c1 - c0 + 1};
    if (found)
        *found = box;
    raster::Grid<std::uint8_t> mask(WindowGeometry(directions.Geometry(), box), 0, std::uint8_t(0));
    for (const std::int64_t cell : cells)
        mask(cell / cols - r0, cell % cols - c0) = 1;
    return mask;
}

} // namespace platform::analysis
