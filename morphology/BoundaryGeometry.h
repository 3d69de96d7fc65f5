#pragma once

#include "platform/geometry/Geometry.h"

#include <optional>
#include <utility>
#include <vector>

namespace platform::gdb
{
class FeatureClass;
}
namespace platform::geometry
{
class Surface;
}
namespace platform::host
{
class Layer;
}

/// The geometry of drainage boundaries: the line two drainage areas share, the polygon around
/// all of them, a line draped vertex by vertex, its elevation profile and the wetted width,
/// cross-section area and wetted perimeter of the section above it up to a level.
namespace morphology::BoundaryGeometry
{

/// The stretches of outline the two polygons share (each snapped to the coarse grid first),
/// joined where they meet; nothing on failure, an empty line when they share none.
std::optional<platform::geometry::Geometry>
GetSharedGeometry(const platform::geometry::Geometry& a, const platform::geometry::Geometry& b);

/// The union of every polygon of the class; nothing (after the message "Error in Function
/// GetExternalBoundary") on failure.
std::optional<platform::geometry::Geometry> GetExternalBoundary(platform::gdb::FeatureClass& areas);

/// The elevation a vertex of a rebuilt line takes where neither the surface nor the raster's
/// cell gives one (a NoData cell).
constexpr double kNoElevation = -99.0;

/// The line's vertices in one Z-aware path with the surface's elevations; where the surface has
/// none (or gives kNoElevation), the raster layer's identified value, kNoElevation on a NoData
/// cell. Nothing when a vertex lies off the raster, the terrain is a TIN without an elevation
/// there, or on failure.
std::optional<platform::geometry::Geometry>
BuildLineZFromSurface(const platform::geometry::Geometry& line,
                      const platform::geometry::Surface& surface,
                      const platform::host::Layer* rasterLayer);

/// Distance along the line and elevation times the factor, one per vertex in order (a distance
/// that repeats keeps its first vertex); the lowest and highest elevation times the factor.
struct Profile {
    std::vector<std::pair<double, double>> points;
    double zmin = 0.0;
    double zmax = 0.0;
};
std::optional<Profile> GetBoundaryProfile(const platform::geometry::Geometry& line, double factor);

/// Wetted width, cross-section area and wetted perimeter at a level.
struct Section {
    double width = 0.0;
    double area = 0.0;
    double perimeter = 0.0;
};
/// The section of the profile below the level h: wholly and partly wet segments, the wetted
/// depth at either end counting as a vertical side, flat stretches at the level only when
/// flatAtLevel is set.
Section CalcSliceWidthAreaPerimeter(double h, const std::vector<std::pair<double, double>>& profile,
                                    bool flatAtLevel);

} // namespace morphology::BoundaryGeometry
