#pragma once

#include "platform/raster/RasterDataset.h"

#include <optional>

namespace morphology
{

/// The cells of a DEM terrain, asked for a vertex of a boundary where the surface gives no
/// elevation: the value of the cell that holds it. A vertex on a cell edge or corner (shared
/// lines run along them), or moved off it by up to `reach` map units (the areas' coarse grid
/// moves their outlines that far), touches every cell within that distance; it takes the mean of
/// those that hold data and is NoData only when none does, so that what it takes does not depend
/// on which side of the edge rounding put it.
class TerrainCells
{
  public:
    TerrainCells(platform::raster::RasterDataset dem, double reach);

    enum class Found { OffGrid, NoData, Value };
    struct Answer {
        Found found = Found::OffGrid;
        double value = 0.0;
    };
    Answer At(double x, double y) const;

  private:
    platform::raster::RasterDataset m_dem;
    double m_reach;
};

} // namespace morphology
