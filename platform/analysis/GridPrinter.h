// For tests: lets GoogleTest print grids as rows of values (NoData as "-") in failure messages.
#pragma once

#include "platform/raster/Grid.h"

#include <ostream>

namespace platform::raster
{

template <class T> void PrintTo(const Grid<T>& grid, std::ostream* os)
{
    const GridGeometry& g = grid.Geometry();
    *os << g.cols << " x " << g.rows << " at (" << g.MinX() << ", " << g.MaxY() << ") cell "
        << g.cellWidth << " x " << g.cellHeight << (g.southUp ? " south-up" : "")
        << (g.IsGeographic() ? " geographic" : "") << ", NoData ";
    if (grid.NoData())
        *os << +*grid.NoData();
    else
        *os << "none";
    for (std::int64_t r = 0; r < grid.Rows(); ++r) {
        *os << "\n   ";
        for (std::int64_t c = 0; c < grid.Cols(); ++c) {
            if (grid.IsNoData(r, c))
                *os << " -";
            else
                *os << ' ' << +grid(r, c);
        }
    }
}

} // namespace platform::raster
