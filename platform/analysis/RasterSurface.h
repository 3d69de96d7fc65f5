#pragma once

#include "platform/geometry/Surface.h"
#include "platform/raster/AnyGrid.h"

namespace platform::analysis
{

/// The first band of a raster as a surface: bilinear between the centres of the four cells
/// around a point (the nearest centres at the grid's rim), nothing outside the grid or where one
/// of those cells is NoData. Points beyond the rim by no more than `rimReach` map units (shapes
/// moved onto a coarser grid than the cells') count as on it. Draped lines get Z at their
/// vertices and where they cross the lines through the cell centres, between which the surface
/// is bilinear.
class RasterSurface final : public geometry::Surface
{
  public:
    explicit RasterSurface(raster::AnyGrid grid, double rimReach = 0.0)
        : m_grid(std::move(grid)), m_rimReach(rimReach)
    {
    }

    std::optional<double> ElevationAt(double x, double y) const override;
    geometry::Geometry InterpolateShape(const geometry::Geometry& shape) const override;

  private:
    raster::AnyGrid m_grid;
    double m_rimReach = 0.0;
};

} // namespace platform::analysis
