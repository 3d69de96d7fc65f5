#pragma once

#include "platform/analysis/GridRef.h"
#include "platform/raster/Grid.h"

#include <cstdint>

namespace platform::analysis
{

/// Each cell gets the value of the first seed on its flow path downstream, itself included.
/// Seeds are all data cells of the integer raster seeds, 0 included; a seed keeps its own value.
/// Cells whose flow reaches no seed, and cells whose direction is NoData, are NoData
/// (-2147483648). Result int32.
///
/// Method: every cell walks down to a known cell and settles the cells of its walk on the way
/// back (linear; walks run on all cores).
///
/// Throws platform::Error naming the raster when a raster has no cells, the two lie on
/// different lattices, the seeds are floating point, or the directions contain a cycle.
raster::Grid<std::int32_t> Watershed(const raster::Grid<std::uint8_t>& directions,
                                     const GridRef& seeds);

/// A window of a grid's lattice: its first row and column and its size in cells.
struct CellWindow {
    std::int64_t row = 0;
    std::int64_t col = 0;
    std::int64_t rows = 0;
    std::int64_t cols = 0;

    /// The whole lattice of a grid.
    static CellWindow Whole(const raster::GridGeometry& geometry)
    {
        return {0, 0, geometry.rows, geometry.cols};
    }
    bool Contains(std::int64_t r, std::int64_t c) const noexcept
    {
        return r >= row && c >= col && r < row + rows && c < col + cols;
    }
    /// The part of the window inside the lattice of the geometry.
    CellWindow Within(const raster::GridGeometry& geometry) const;
    bool operator==(const CellWindow&) const = default;
};

/// The window of the lattice covering the extent (the cells any part of which lies inside it),
/// cut to the lattice; an empty window when they do not meet.
CellWindow WindowOfExtent(const raster::GridGeometry& geometry, double xMin, double yMin,
                          double xMax, double yMax);

/// The geometry of a window of the lattice (its own origin, the lattice's cells).
raster::GridGeometry WindowGeometry(const raster::GridGeometry& geometry, const CellWindow& window);

/// The watershed of one cell: the cells whose flow reaches cell (row, col), the cell itself
/// included, found walking upstream from it and never leaving the window, so the time is
/// proportional to the cells found (and the mask's window). The result is a mask on the
/// smallest window of the lattice holding them, with that window's geometry: 1 on the
/// watershed, NoData (0) elsewhere; `found`, when given, receives the window. An empty grid
/// when the cell lies outside the window or the grid, or its direction is NoData. A cycle of
/// directions through the cell ends at the cell.
raster::Grid<std::uint8_t> WatershedOfCell(const raster::Grid<std::uint8_t>& directions,
                                           std::int64_t row, std::int64_t col,
                                           const CellWindow& window, CellWindow* found = nullptr);

} // namespace platform::analysis
