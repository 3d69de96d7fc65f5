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

/// The elevation a vertex of a rebuilt line is stored with where neither the surface nor the
/// raster's cell gives one (a NoData cell). A real height may be -99 too: which vertices have no
/// height is kept beside them (BoundaryLine), never read back from this value.
constexpr double kNoElevation = -99.0;

/// A Z-aware boundary line and, beside each vertex of each path, whether it has a height (the
/// vertices without one carry kNoElevation).
struct BoundaryLine {
    platform::geometry::Geometry line;
    std::vector<std::vector<bool>> hasHeight;
    /// A line draped on the surface: a height at every vertex.
    static BoundaryLine Draped(platform::geometry::Geometry line);
};

/// The line on the surface, one path for each path of the line (stretches apart stay apart: a
/// path joining them would cross the area): the draped stretches the surface gives, with their
/// heights wherever its interpolation changes, and the gaps between them rebuilt from the line's
/// own vertices (a gap without one gets one at its middle, so that no segment spans it unseen).
/// A rebuilt vertex takes the DEM's cell value, or has no height on NoData cells. Nothing when a
/// rebuilt vertex lies off the DEM, the terrain is a TIN (no cells) without an elevation there,
/// or on failure.
std::optional<BoundaryLine> BuildLineZFromSurface(const platform::geometry::Geometry& line,
                                                  const platform::geometry::Surface& surface,
                                                  const TerrainCells* cells);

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
/// The profile of a boundary line, its distances measured on the ground; a vertex without a
/// height cuts its path. Nothing on failure.
std::optional<Profile> GetBoundaryProfile(const BoundaryLine& line, double factor,
                                          const GroundMeasure& measure);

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
