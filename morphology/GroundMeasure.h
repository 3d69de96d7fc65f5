#pragma once

#include "platform/analysis/CellMetrics.h"
#include "platform/geometry/Geometry.h"
#include "platform/raster/Grid.h"

#include <optional>

namespace morphology
{

/// Horizontal lengths along boundary lines as the rest of the chain measures its grids: in map
/// units on a projected grid (and on a TIN), in metres on the ellipsoid of a geographic grid,
/// where a step east is measured on the parallel and a step north on the meridian of the grid's
/// row it crosses (CellMetrics), so that a line along cell edges is as long as those edges.
class GroundMeasure
{
  public:
    /// Map units.
    GroundMeasure() = default;
    /// Metres when the grid is geographic, else map units.
    explicit GroundMeasure(const platform::raster::GridGeometry& grid);

    /// The horizontal length of the segment from a to b.
    double Between(const platform::geometry::Point& a, const platform::geometry::Point& b) const;
    /// The horizontal length of all paths of a line.
    double Length(const platform::geometry::Geometry& line) const;

  private:
    /// Metres per unit east at the latitude y (between the widths of the row edges around it).
    double EastScale(double y) const;

    std::optional<platform::raster::GridGeometry> m_grid;
    std::optional<platform::analysis::CellMetrics> m_metrics;
};

} // namespace morphology
