#pragma once

#include "platform/geometry/Surface.h"
#include "platform/raster/AnyGrid.h"

namespace platform::analysis
{

/// The first band of a raster as a surface: bilinear between the centres of the four cells
/// around a point (the nearest centres at the grid's rim), nothing outside the grid or where one
/// of those cells is NoData. Draped lines get Z at their vertices and where they cross the
/// lines through the cell centres, between which the surface is bilinear.
class RasterSurface final : public geometry::Surface
{
  public:
    explicit RasterSurface(raster::AnyGrid grid) : m_grid(std::move(grid)) {}

    std::optional<double> ElevationAt(double x, double y) const override;
    geometry::Geometry InterpolateShape(const geometry::Geometry& shape) const override;

  private:
    raster::AnyGrid m_grid;
};

} // namespace platform::analysis
