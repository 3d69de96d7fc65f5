#pragma once

#include "platform/raster/AnyGrid.h"
#include "platform/raster/RasterDataset.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace basin::common
{

/// The row and column of the raster's cell under a map point; nothing off the raster.
std::optional<std::pair<std::int64_t, std::int64_t>>
CellUnder(const platform::raster::RasterDataset& raster, double x, double y);

/// The cell values of one raster for code that asks at many points, such as a profile along a
/// flow path: a raster of moderate size is read once (each single read opens the file again),
/// a larger one cell by cell, each cell once.
class RasterCellReader
{
  public:
    static constexpr std::int64_t kWholeBandCells = 16 * 1024 * 1024;

    explicit RasterCellReader(platform::raster::RasterDataset raster);

    const platform::raster::RasterDataset& Raster() const noexcept { return m_raster; }
    /// The value of a cell; nothing on NoData.
    std::optional<double> Value(std::int64_t row, std::int64_t col);

    /// What an identify of the raster answers at a map point.
    struct Answer {
        bool onRaster = false;       ///< false: the point lies off the raster
        std::optional<double> value; ///< nothing on NoData
    };
    Answer At(double x, double y);

  private:
    platform::raster::RasterDataset m_raster;
    std::optional<platform::raster::AnyGrid> m_band;
    std::map<std::pair<std::int64_t, std::int64_t>, std::optional<double>> m_cells;
};

} // namespace basin::common
