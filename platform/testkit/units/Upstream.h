#pragma once

#include "platform/geometry/Geometry.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace platform::testkit
{

/// A cell of a grid: its row (from the north) and column.
using Cell = std::pair<std::int64_t, std::int64_t>;

/// The D8 offsets of a code (1 east, 2 south-east, 4 south ... 128 north-east) as (row, column);
/// (0, 0) for any other code.
Cell D8Offset(std::uint8_t code);

/// The cells whose flow reaches the cell, the cell itself included, in the order a plain
/// breadth-first walk upstream over the whole grid finds them: a neighbour belongs when its code
/// points at a cell that belongs. Nothing for a cell off the grid or without a direction.
std::vector<Cell> UpstreamCells(const raster::Grid<std::uint8_t>& directions, Cell from);

/// The cells as one polygon (the union of their squares) in the grid's coordinates.
geometry::Geometry CellsPolygon(const raster::GridGeometry& grid, const std::vector<Cell>& cells);

/// The cell holding a map point; nothing off the grid.
std::optional<Cell> CellAt(const raster::GridGeometry& grid, double x, double y);
/// The centre of a cell.
geometry::Point CellCentre(const raster::GridGeometry& grid, Cell cell);

/// The area of the symmetric difference of two polygons: 0 when they cover the same ground.
double SymmetricDifferenceArea(const geometry::Geometry& a, const geometry::Geometry& b);

} // namespace platform::testkit
