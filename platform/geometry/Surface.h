#pragma once

#include "platform/geometry/Geometry.h"

#include <optional>
#include <vector>

namespace platform::geometry
{

/// A terrain surface: an elevation at a point, and lines draped on it. A TIN and a raster's
/// first band both offer it, so the tools that read elevations take either.
class Surface
{
  public:
    virtual ~Surface() = default;
    /// The elevation at the point; nothing outside the data or where it has none.
    virtual std::optional<double> ElevationAt(double x, double y) const = 0;
    /// A Z-aware polyline of the shape's paths (or rings) with Z at their vertices and wherever
    /// the surface's interpolation changes along them; parts without elevations are dropped.
    virtual Geometry InterpolateShape(const Geometry& shape) const = 0;

  protected:
    /// The draped paths as InterpolateShape gives them: a Z-aware polyline in the shape's
    /// reference, empty without paths.
    static Geometry DrapedLine(std::vector<Path> paths, const Geometry& shape)
    {
        if (paths.empty())
            return {};
        auto line = Geometry::MakePolyline(std::move(paths));
        line.SetZAware(true);
        line.SetSpatialReference(shape.GetSpatialReference());
        return line;
    }
};

} // namespace platform::geometry
