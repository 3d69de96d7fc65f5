#include "platform/analysis/CellMetrics.h"

#include "platform/analysis/D8.h"

#include <cmath>

namespace platform::analysis
{

CellMetrics::CellMetrics(const raster::GridGeometry& g)
{
    const double w = g.cellWidth, h = g.cellHeight;
    Row row;
    if (g.IsSquare()) {
        // The constants themselves, so that square grids compare drops as they always have.
        for (std::size_t k = 0; k < 8; ++k) {
            row.step[k] = d8::kLength[k] * w;
            row.factor[k] = d8::kInverseLength[k];
        }
    } else {
        const double diagonal = std::hypot(w, h);
        row.step = {w, diagonal, h, diagonal, w, diagonal, h, diagonal};
        for (std::size_t k = 0; k < 8; ++k)
            row.factor[k] = k % 4 == 0 ? 1.0 : w / row.step[k];
    }
    row.area = w * h;
    m_rows.push_back(row);
}

} // namespace platform::analysis
