#include "basin/common/RasterCells.h"

#include "platform/analysis/GridRef.h"

namespace basin::common
{

std::optional<std::pair<std::int64_t, std::int64_t>>
CellUnder(const platform::raster::RasterDataset& raster, double x, double y)
{
    const auto cell = raster.Geometry().CellAt(x, y);
    if (!cell)
        return std::nullopt;
    return std::pair{cell->row, cell->col};
}

RasterCellReader::RasterCellReader(platform::raster::RasterDataset raster)
    : m_raster(std::move(raster))
{
}

std::optional<double> RasterCellReader::Value(std::int64_t row, std::int64_t col)
{
    if (!m_band && m_raster.Cols() * m_raster.Rows() <= kWholeBandCells)
        m_band = m_raster.Read();
    if (m_band)
        return platform::analysis::CellValue(*m_band, row, col);
    const std::pair<std::int64_t, std::int64_t> cell{row, col};
    auto found = m_cells.find(cell);
    if (found == m_cells.end())
        found = m_cells.emplace(cell, m_raster.ReadPixel(row, col)).first;
    return found->second;
}

RasterCellReader::Answer RasterCellReader::At(double x, double y)
{
    const auto cell = CellUnder(m_raster, x, y);
    if (!cell)
        return {};
    return {true, Value(cell->first, cell->second)};
}

} // namespace basin::common
