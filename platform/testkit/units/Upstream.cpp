/*
 * Follows a D8 flow-direction grid upstream from a cell and converts between grid cells and map
 * geometry. The steps chain: CellAt turns a map point into a cell, UpstreamCells gathers what
 * drains to it, CellsPolygon merges those cells into an area, and SymmetricDifferenceArea measures
 * how far that area is from another. Rows count from the north throughout, so the conversions
 * share NorthOf to find the top edge.
 */
#include "platform/testkit/units/Upstream.h"

#include <cmath>
#include <deque>
#include <set>

namespace platform::testkit
{

namespace
{

// With southUp the origin is the bottom edge: originY 100 with 10 rows of height 30 gives 400.
// Otherwise originY is the top edge already.
double NorthOf(const raster::GridGeometry& grid)
{
    return grid.southUp ? grid.originY + double(grid.rows) * grid.cellHeight : grid.originY;
}

} // namespace

Cell D8Offset(std::uint8_t code)
{
    switch (code) {
    case 1:
        return {0, 1};
    case 2:
        return {1, 1};
    case 4:
        return {1, 0};
    case 8:
        return {1, -1};
    case 16:
        return {0, -1};
    case 32:
        return {-1, -1};
    case 64:
        return {-1, 0};
    case 128:
        return {-1, 1};
    // A zero step makes a cell point at itself, so UpstreamCells never counts it as draining into
    // a neighbour.
    default:
        return {0, 0};
    }
}

std::vector<Cell> UpstreamCells(const raster::Grid<std::uint8_t>& directions, Cell from)
{
    const auto& g = directions.Geometry();
    const auto inside = [&](Cell c) {
        return c.first >= 0 && c.second >= 0 && c.first < g.rows && c.second < g.cols;
    };
    if (!inside(from) || directions.IsNoData(from.first, from.second))
        return {};
    std::vector<Cell> found{from};
    // Cells already found are skipped, so the walk ends even when direction codes form a loop.
    std::set<Cell> seen{from};
    std::deque<Cell> queue{from};
    while (!queue.empty()) {
        const Cell at = queue.front();
        queue.pop_front();
        for (std::int64_t dr = -1; dr <= 1; ++dr)
            for (std::int64_t dc = -1; dc <= 1; ++dc) {
                const Cell n{at.first + dr, at.second + dc};
                if ((dr == 0 && dc == 0) || !inside(n) || seen.contains(n) ||
                    directions.IsNoData(n.first, n.second))
                    continue;
                const Cell step = D8Offset(directions(n.first, n.second));
                if (n.first + step.first == at.first && n.second + step.second == at.second) {
                    seen.insert(n);
                    found.push_back(n);
                    queue.push_back(n);
                }
            }
    }
    return found;
}

geometry::Geometry CellsPolygon(const raster::GridGeometry& grid, const std::vector<Cell>& cells)
{
    std::vector<geometry::Geometry> squares;
    squares.reserve(cells.size());
    for (const auto& [row, col] : cells) {
        const double west = grid.originX + double(col) * grid.cellWidth;
        const double north = NorthOf(grid) - double(row) * grid.cellHeight;
        squares.push_back(geometry::Geometry::MakePolygon(
            geometry::Envelope{west, north - grid.cellHeight, west + grid.cellWidth, north}));
    }
    return geometry::Geometry::UnionAll(squares);
}

std::optional<Cell> CellAt(const raster::GridGeometry& grid, double x, double y)
{
    // Floor, not truncation: a position 0.2 cells west of the grid becomes -1 and is refused,
    // where truncation would give column 0.
    const double col = std::floor((x - grid.originX) / grid.cellWidth);
    const double row = std::floor((NorthOf(grid) - y) / grid.cellHeight);
    if (col < 0 || row < 0 || col >= double(grid.cols) || row >= double(grid.rows))
        return std::nullopt;
    return Cell{static_cast<std::int64_t>(row), static_cast<std::int64_t>(col)};
}

geometry::Point CellCentre(const raster::GridGeometry& grid, Cell cell)
{
    return {grid.originX + (double(cell.second) + 0.5) * grid.cellWidth,
            NorthOf(grid) - (double(cell.first) + 0.5) * grid.cellHeight};
}

double SymmetricDifferenceArea(const geometry::Geometry& a, const geometry::Geometry& b)
{
    return a.Difference(b).Area() + b.Difference(a).Area();
}

} // namespace platform::testkit
