#pragma once

#include "platform/geometry/Geometry.h"
#include "platform/geometry/Surface.h"
#include "platform/raster/AnyGrid.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform::tin
{

/// A node of a TIN: its position and elevation.
struct Node {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/// What lies below a horizontal plane over the selected triangles: the volume between the plane
/// and the surface, the surface's own (sloping) area and its plan area.
struct AreaVolume {
    double volume = 0.0;
    double surfaceArea = 0.0;
    double planArea = 0.0;
};

/// A triangulated irregular network: a constrained Delaunay triangulation with exact predicates
/// of nodes with elevations, whose hard breaklines are constraints the triangles' edges follow,
/// and the spatial reference of its coordinates. The surface is linear on every triangle and
/// has no value outside the triangulation (the data area). Constraints inserted and triangles
/// selected live in memory only; a stored TIN is written by TinDataset.
class Tin final : public geometry::Surface
{
  public:
    Tin();
    ~Tin() override;
    Tin(Tin&&) noexcept;
    Tin& operator=(Tin&&) noexcept;

    /// Nodes at the points (their Z; a point without Z is refused) and hard breaklines along the
    /// paths (each vertex a node with its Z). Points at the same place keep the first one.
    /// Throws platform::Error for a point without Z or fewer than three nodes not in a line.
    static Tin FromPoints(std::span<const geometry::Point> points,
                          std::span<const geometry::Path> breaklines = {}, std::string wkt = {});
    /// A node at the centre of every cell with data.
    static Tin FromRaster(const raster::AnyGrid& grid, std::string wkt = {});
    /// The nodes and constraint edges (pairs of node indices) as stored; the triangles follow.
    static Tin FromStored(std::span<const Node> nodes,
                          std::span<const std::pair<std::uint32_t, std::uint32_t>> constraints,
                          std::string wkt);

    const std::string& SpatialReferenceWkt() const;
    std::size_t NodeCount() const;
    std::size_t TriangleCount() const;
    /// The nodes in a fixed order; Triangles and ConstraintEdges index into it.
    std::vector<Node> Nodes() const;
    std::vector<std::array<std::uint32_t, 3>> Triangles() const;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ConstraintEdges() const;
    /// The data area: the outline of the triangulation, a convex polygon.
    geometry::Geometry DataArea() const;

    /// The surface's elevation, linear on the triangle that holds the point; nothing outside the
    /// data area.
    std::optional<double> ElevationAt(double x, double y) const override;
    /// A Z-aware copy of a line (or of a polygon's rings, as paths) with Z at its vertices and
    /// at every crossing of a triangle edge; the parts outside the data area are dropped.
    geometry::Geometry InterpolateShape(const geometry::Geometry& shape) const override;

    /// Makes the triangles' edges follow the polygon's rings (the part inside the data area).
    /// New nodes take the surface's elevation.
    void InsertConstraint(const geometry::Geometry& polygon);
    /// The nodes inside the polygon (on its boundary included).
    std::vector<Node> SelectNodes(const geometry::Geometry& polygon) const;
    /// Adds the triangles whose centroid lies inside the polygon to the selection (after
    /// InsertConstraint of the polygon: exactly the triangles that make it up); returns how many
    /// were added.
    std::size_t SelectTriangles(const geometry::Geometry& polygon);
    void ClearTriangleSelection();
    std::size_t SelectedTriangleCount() const;
    /// Volume, surface area and plan area below the plane at h over the selected triangles, each
    /// triangle cut exactly at h.
    AreaVolume AreaVolumeBelow(double h) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::tin
