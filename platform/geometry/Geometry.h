#pragma once

#include "platform/geometry/Envelope.h"
#include "platform/geometry/Point.h"
#include "platform/geometry/SpatialReference.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform::geometry
{

/// Geometry type codes as the system stores them.
enum class GeometryType {
    Null = 0,
    Point = 1,
    Multipoint = 2,
    Polyline = 3,
    Polygon = 4,
};

/// A sequence of vertices: a path of a polyline, a ring of a polygon (closed: last == first).
using Path = std::vector<Point>;

/// The signed area of a ring, closed or not: positive when it runs counter-clockwise. Exact enough
/// for the orientation of sliver rings far from the origin; every decision of a ring's role or
/// direction goes through it.
double SignedArea(const Path& ring) noexcept;

/// The result dimension asked of an intersection: lower-dimensional pieces are dropped.
enum class Dimension { Natural = -1, Points = 0, Lines = 1, Areas = 2 };

/// Where a point lies on a curve: the nearest point, its distance from the curve's start along
/// the curve and its distance from the query point.
struct CurvePosition {
    Point point;
    double distanceAlong = 0.0;
    double distanceFrom = 0.0;
};

/// A geometry value: a type, its parts (the paths of a polyline, the rings of a polygon, one
/// part of single points for a multipoint) and the Z and M awareness. Polygons always hold
/// their rings in the order outer ring, its holes, next outer ring, its holes...; outer rings run
/// clockwise and holes counter-clockwise, so RingArea is positive for an outer ring and negative
/// for a hole. Operations that need topology go through OGR and GEOS; an optional spatial
/// reference travels with the value and is kept by operations. Operations never change their
/// operand and throw platform::Error when the library fails.
class Geometry
{
  public:
    /// The empty (null) geometry.
    Geometry() = default;

    static Geometry MakePoint(const Point& point);
    static Geometry MakeMultipoint(std::vector<Point> points);
    static Geometry MakePolyline(std::vector<Path> paths);
    /// Rings in any order and orientation; they are grouped by containment into outer rings and
    /// holes and put in the canonical order. Open rings are closed.
    static Geometry MakePolygon(std::vector<Path> rings);
    static Geometry MakePolygon(const Envelope& envelope);
    /// Polygons whose nesting the caller knows (rings traced from a raster): each part is an
    /// outer ring followed by its holes, in any orientation. They are oriented and stored in the
    /// canonical order as given, without the containment tests of MakePolygon, which grow with
    /// the square of the rings. Open rings are closed.
    static Geometry MakePolygonOfParts(std::vector<std::vector<Path>> parts);
    /// Parses WKT ("POINT Z (1 2 3)"). Throws platform::Error on bad text or curved types.
    static Geometry FromWkt(const std::string& wkt);
    /// Parses ISO or extended WKB. Throws platform::Error on bad bytes.
    static Geometry FromWkb(std::span<const std::uint8_t> wkb);

    GeometryType Type() const noexcept { return m_type; }
    bool IsEmpty() const noexcept;
    bool HasZ() const noexcept { return m_hasZ; }
    bool HasM() const noexcept { return m_hasM; }
    /// Makes the geometry Z- or M-aware; newly aware vertices without a value keep NaN.
    void SetZAware(bool aware) noexcept { m_hasZ = aware; }
    void SetMAware(bool aware) noexcept { m_hasM = aware; }

    const std::shared_ptr<const SpatialReference>& GetSpatialReference() const noexcept
    {
        return m_spatialReference;
    }
    /// Assigns a reference without projecting the coordinates.
    void SetSpatialReference(std::shared_ptr<const SpatialReference> reference)
    {
        m_spatialReference = std::move(reference);
    }

    /// Paths, rings, or the points of a multipoint (one part) or point (one part, one vertex).
    const std::vector<Path>& Parts() const noexcept { return m_parts; }
    std::size_t PartCount() const noexcept { return m_parts.size(); }
    const Path& Part(std::size_t index) const;
    std::size_t PointCount() const noexcept;
    /// Every vertex in part order.
    std::vector<Point> Points() const;
    /// The point of a point geometry; throws platform::Error for other types or when empty.
    const Point& AsPoint() const;
    /// First and last vertex; throws platform::Error when empty.
    const Point& FirstPoint() const;
    const Point& LastPoint() const;
    /// Appends a vertex to the last part (a new part when there is none); for a point, replaces.
    /// A polygon ring whose last vertex closes it is then put in the canonical ring order and
    /// orientation.
    void AddPoint(const Point& point);
    /// Starts a new part (path or ring) for the following AddPoint calls.
    void StartPart() { m_parts.emplace_back(); }
    /// Removes a part (a ring of a polygon, a path of a polyline). Throws when out of range.
    void RemovePart(std::size_t index);
    /// Removes the last vertex of a part (for rings the closing vertex stays the first one).
    void RemoveLastPoint(std::size_t part);

    Envelope GetEnvelope() const noexcept;
    /// Length of lines or polygon boundaries in x and y (Z ignored); 0 for points.
    double Length() const noexcept;
    /// Area of polygons (holes subtracted); 0 for other types.
    double Area() const noexcept;
    /// Area of ring i: positive for an outer ring, negative for a hole.
    double RingArea(std::size_t ring) const;
    bool IsOuterRing(std::size_t ring) const;
    /// Length of ring or path i.
    double PartLength(std::size_t part) const;

    /// Centre of gravity (may lie outside a concave polygon).
    Point Centroid() const;
    /// A point surely inside a polygon, on a line, or one of the points.
    Point LabelPoint() const;

    Geometry Buffer(double distance) const;
    /// The union of many geometries in one pass (faster than folding Union for dissolves).
    /// Empty input gives an empty geometry; the first geometry's reference is kept.
    static Geometry UnionAll(const std::vector<Geometry>& geometries);
    Geometry Union(const Geometry& other) const;
    /// The intersection, keeping only the parts of the asked dimension (Natural keeps the
    /// dimension of the lower-dimensional operand). Points of two lines are their crossings,
    /// and for a stretch where they overlap, its two end points.
    Geometry Intersection(const Geometry& other, Dimension dimension = Dimension::Natural) const;
    Geometry Difference(const Geometry& other) const;
    Geometry Clip(const Envelope& envelope) const;
    /// Topological simplification: a valid, simple geometry of the same type (self-intersecting
    /// rings are split, duplicate vertices dropped). Not generalisation.
    Geometry Simplify() const;
    /// Line generalisation that keeps topology (Douglas-Peucker with the given tolerance).
    Geometry Generalize(double tolerance) const;
    Geometry ConvexHull() const;
    /// Adds vertices so that no segment is longer than maxSegmentLength.
    Geometry Densify(double maxSegmentLength) const;
    /// The boundary: a polygon's rings as the paths of a polyline, a polyline's end points (of
    /// its paths that are not closed) as a multipoint; empty for points. The reference is kept.
    Geometry Boundary() const;
    /// Every path in reverse order; polygons keep their canonical orientation and come back
    /// unchanged.
    Geometry Reversed() const;
    /// Snaps every vertex to the XY grid of the reference, coarsened by the factor (units are
    /// divided by it, but not below 1 step per unit), then simplifies. Needs a reference.
    Geometry SnappedToGrid(const SpatialReference& reference, double coarsen = 1.0) const;
    /// The spacing of the grid SnappedToGrid puts vertices on, in map units: a vertex moves by
    /// at most half of it.
    static double SnapGridStep(const SpatialReference& reference, double coarsen = 1.0);
    /// Projects the coordinates into the other reference. Throws when the geometry has no
    /// reference or the transformation fails; an unknown reference on either side copies.
    Geometry Projected(std::shared_ptr<const SpatialReference> target) const;

    bool Intersects(const Geometry& other) const;
    bool Disjoint(const Geometry& other) const { return !Intersects(other); }
    bool Within(const Geometry& other) const;
    bool Contains(const Geometry& other) const;
    bool Touches(const Geometry& other) const;
    bool Crosses(const Geometry& other) const;
    bool Overlaps(const Geometry& other) const;
    bool Equals(const Geometry& other) const;
    double Distance(const Geometry& other) const;

    /// The point at a distance from the start of a polyline (or ring), or at a ratio of its
    /// length when asRatio; clamped to the ends (no extension). Z and M are interpolated.
    Point PointAlong(double distance, bool asRatio = false) const;
    /// The part of the curve from distance from to distance to (clamped, as a polyline).
    Geometry SubCurve(double from, double to, bool asRatio = false) const;
    /// The nearest point on the curve (for polygons: on the boundary), without extension.
    CurvePosition NearestPosition(const Point& point) const;
    /// Splits a one-path polyline at the point nearest to the given one: the two halves.
    std::pair<Geometry, Geometry> SplitAt(const Point& point) const;
    /// A polyline with one path per ring, in ring order.
    Geometry RingsAsPolyline() const;
    /// The longest part as a one-part geometry.
    Geometry LongestPart() const;

    std::string ToWkt() const;
    /// ISO WKB, little-endian, with Z and M as the geometry has them.
    std::vector<std::uint8_t> ToWkb() const;

    friend bool operator==(const Geometry& a, const Geometry& b);

  private:
    friend class GeometryOgr;

    GeometryType m_type = GeometryType::Null;
    bool m_hasZ = false;
    bool m_hasM = false;
    std::vector<Path> m_parts;
    std::shared_ptr<const SpatialReference> m_spatialReference;
};

} // namespace platform::geometry
