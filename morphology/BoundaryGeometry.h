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
namespace morphology
{
class GroundMeasure;
class TerrainCells;
} // namespace morphology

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
/// cell gives one (a NoData cell). It marks the vertex only: no height of a profile comes from it.
constexpr double kNoElevation = -99.0;

/// The line's vertices with the surface's elevations, Z-aware, one path for each path of the
/// line (stretches apart stay apart: a path joining them would cross the area); where the
/// surface has none (or gives kNoElevation), the DEM's cell value, kNoElevation on NoData cells.
/// Nothing when a vertex lies off the DEM, the terrain is a TIN (no cells) without an elevation
/// there, or on failure.
std::optional<platform::geometry::Geometry>
BuildLineZFromSurface(const platform::geometry::Geometry& line,
                      const platform::geometry::Surface& surface, const TerrainCells* cells);

/// A stretch of a profile: distance along the line and elevation times the factor, one per
/// vertex in order (a distance that repeats keeps its first vertex).
using ProfilePiece = std::vector<std::pair<double, double>>;

/// The profile of a boundary in the stretches where it has heights: a path of the line is cut
/// where a vertex has none, so that the section never spans a gap; the lowest and highest
/// elevation times the factor, of the real heights only.
struct Profile {
    std::vector<ProfilePiece> pieces;
    double zmin = 0.0;
    double zmax = 0.0;
    /// Whether any vertex has a height (without one there is nothing to slice).
    bool HasHeights() const { return !pieces.empty(); }
    /// The horizontal length of the stretches with heights.
    double Length() const;
};
/// The profile of a 3D line, its distances measured on the ground; with `noElevationMarks` a
/// vertex at kNoElevation (a rebuilt line's NoData vertex) has no height. Nothing on failure.
std::optional<Profile> GetBoundaryProfile(const platform::geometry::Geometry& line, double factor,
                                          const GroundMeasure& measure, bool noElevationMarks);

/// Wetted width, cross-section area and wetted perimeter at a level.
struct Section {
    double width = 0.0;
    double area = 0.0;
    double perimeter = 0.0;
};
/// The section of the profile below the level h: wholly and partly wet segments, the wetted
/// depth at either end counting as a vertical side, flat stretches at the level only when
/// flatAtLevel is set.
Section CalcSliceWidthAreaPerimeter(double h, const ProfilePiece& profile, bool flatAtLevel);
/// The sum of the sections of every stretch of the profile with at least one segment.
Section SectionOf(double h, const Profile& profile, bool flatAtLevel);

} // namespace morphology::BoundaryGeometry
