// Private to platform/analysis: the rule that NaN and infinite cells are NoData, for operators
// whose outputs keep their inputs' cells.
#pragma once

#include "platform/analysis/Parallelism.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/Grid.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace platform::analysis::detail
{

/// Gives the cells of a float grid that are NaN or infinite, which count as NoData, the grid's
/// NoData value (the default one of T when it has none), so that they leave no operator as they
/// came in. Reads the rows on all cores and writes only those that hold such a cell.
template <class T> void WriteNoDataAtNonFinite(raster::Grid<T>& grid)
{
    if constexpr (std::is_floating_point_v<T>) {
        const WorkThreadsScope workThreads(grid.CellCount());
        const std::int64_t rows = grid.Rows(), cols = grid.Cols();
        const T noData = grid.NoData().value_or(raster::DefaultNoData<T>());
        bool found = false;
#pragma omp parallel for schedule(static)                                                          \
    reduction(||                                                                                   \
              : found) if (grid.CellCount() > (std::int64_t(1) << 15))
        for (std::int64_t r = 0; r < rows; ++r) {
            T* row = grid.RowData(r);
            // v - v is 0 for every finite value and NaN otherwise: a test the loop vectorises.
            bool bad = false;
            for (std::int64_t c = 0; c < cols; ++c)
                bad |= !(row[c] - row[c] == T(0));
            if (!bad)
                continue;
            found = true;
            for (std::int64_t c = 0; c < cols; ++c)
                if (!std::isfinite(row[c]))
                    row[c] = noData;
        }
        if (found && !grid.NoData())
            grid.SetNoData(noData);
    }
}

} // namespace platform::analysis::detail
