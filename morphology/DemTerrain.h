#pragma once

#include "morphology/AreaSlices.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/RasterDataset.h"

#include <optional>

namespace framework
{
class QvUtilsGen;
}

namespace morphology
{

/// An elevation grid as the terrain of a run: each area is clipped once (its envelope as the
/// analysis extent) and every plane of it is measured over the clipped cells in one pass.
class DemTerrain final : public AreaSlices::AreaTerrain
{
  public:
    /// zFactor: metres per Z unit of the grid (1 without a Z unit).
    DemTerrain(framework::QvUtilsGen& utils, platform::raster::RasterDataset dem, double zFactor);

    std::optional<std::pair<double, double>>
    Range(const platform::geometry::Geometry& polygon) override;
    std::vector<platform::analysis::SliceMeasure>
    Measure(const std::vector<double>& planes) override;
    void Release() override { m_clipped.reset(); }

  private:
    framework::QvUtilsGen& m_utils;
    platform::raster::RasterDataset m_dem;
    platform::raster::AnyGrid m_cells;
    double m_zFactor;
    std::optional<platform::raster::AnyGrid> m_clipped;
};

/// Metres per unit of the grid's vertical unit when its spatial reference names one, else 1.
double GetZUnitFactor(const platform::raster::RasterDataset& dem);

} // namespace morphology
