/*
 * Turns each basin polygon into a list of cell indexes on the burn grid, then reads the burn grid
 * and the value grids through that list. A basin passes from its envelope to a small window, from
 * the window to the cells inside the polygon, and from there to row-major indexes of the full
 * grid. The same indexes are applied to the value grids unchecked, so these must have the burn
 * grid's rows and columns.
 */
#include "tools/debrisflow/BasinCellStatistics.h"

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Conversion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tools::debrisflow
{
namespace
{

namespace analysis = platform::analysis;
namespace raster = platform::raster;

std::optional<raster::Extent> EnvelopeOf(const analysis::VectorPolygon& polygon)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Starts inverted, so that the first point sets all four sides.
    raster::Extent e{inf, inf, -inf, -inf};
    for (const auto& ring : polygon.rings)
        for (const auto& p : ring.points) {
            e.xMin = std::min(e.xMin, p.x);
            e.yMin = std::min(e.yMin, p.y);
            e.xMax = std::max(e.xMax, p.x);
            e.yMax = std::max(e.yMax, p.y);
        }
    // The negated tests also catch a polygon without points, whose sides are still infinite. One
    // with all x at 5 has no width and gives none too.
    if (!(e.xMax > e.xMin) || !(e.yMax > e.yMin))
        return std::nullopt;
    return e;
}

} // namespace

std::vector<BasinCells> BasinCellStatistics(std::span<const analysis::VectorPolygon> basins,
                                            const raster::AnyGrid& burn,
                                            std::span<const raster::AnyGrid* const> valueGrids,
                                            const std::function<bool()>& keepGoing)
{
    const raster::GridGeometry lattice = raster::GeometryOf(burn);
    std::vector<BasinCells> result;
    result.reserve(basins.size());
    // The full grid's cells of the current basin, as indexes.
    std::vector<std::int64_t> cells;
    for (const auto& basin : basins) {
        // Stopping leaves the result shorter than basins and gives no other sign, so a caller that
        // must tell the two apart has to note its own refusal.
        if (keepGoing && !keepGoing())
            break;
        BasinCells stats;
        stats.objectId = basin.objectId;
        stats.means.assign(valueGrids.size(), std::nullopt);
        cells.clear();
        // A basin without an envelope still gets its record, with zero counts and empty means.
        if (const auto envelope = EnvelopeOf(basin)) {
            const auto window = analysis::AnalysisEnvironment::FromGrid(lattice, {}, *envelope);
            const analysis::VectorPolygon one[] = {basin};
            const auto inside = analysis::CellsInsidePolygons(one, window);
            const auto& g = inside.Geometry();
            for (std::int64_t r = 0; r < inside.Rows(); ++r) {
                const double row = lattice.RowAt(g.CellCenterY(r));
                // Tested before the cast to an integer, which would turn -0.4 into row 0 and count
                // a cell outside the grid.
                if (row < 0 || row >= double(lattice.rows))
                    continue;
                for (std::int64_t c = 0; c < inside.Cols(); ++c) {
                    if (inside.IsNoData(r, c))
                        continue;
                    const double col = lattice.ColumnAt(g.CellCenterX(c));
                    if (col < 0 || col >= double(lattice.cols))
                        continue;
                    // With 100 columns, row 2 and column 5 give index 205.
                    cells.push_back(std::int64_t(row) * lattice.cols + std::int64_t(col));
                }
            }
        }
        std::visit(
            [&](const auto& grid) {
                for (const std::int64_t i : cells) {
                    if (grid.IsNoData(i))
                        continue;
                    const double v = double(grid[i]);
                    if (v == 2)
                        ++stats.burnedCells[0];
                    else if (v == 3)
                        ++stats.burnedCells[1];
                    else if (v == 4)
                        ++stats.burnedCells[2];
                }
            },
            burn);
        for (std::size_t k = 0; k < valueGrids.size(); ++k)
            std::visit(
                [&](const auto& grid) {
                    double sum = 0;
                    std::int64_t count = 0;
                    for (const std::int64_t i : cells) {
                        // Infinite and NaN cells hold no value, as NoData cells.
                        const double v = grid.IsNoData(i) ? NAN : double(grid[i]);
                        if (std::isfinite(v)) {
                            sum += v;
                            ++count;
                        }
                    }
                    // Each grid divides by its own count: cells 1, 3 and NoData give 2, and no
                    // data leaves the mean empty instead of 0 / 0.
                    if (count > 0)
                        stats.means[k] = sum / double(count);
                },
                *valueGrids[k]);
        result.push_back(std::move(stats));
    }
    return result;
}

} // namespace tools::debrisflow
