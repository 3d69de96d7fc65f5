#include "platform/geometry/RingCleanUp.h"

#include <algorithm>
#include <cmath>

namespace platform::geometry
{

namespace
{

double RoundedPerimeter(const Geometry& polygon, std::size_t ring)
{
    return std::nearbyint(polygon.PartLength(ring)); // halves to the even neighbour
}

} // namespace

void KeepLongestRings(Geometry& polygon)
{
    if (polygon.Type() != GeometryType::Polygon || polygon.PartCount() < 2)
        return;
    double longest = RoundedPerimeter(polygon, 0);
    for (std::size_t ring = 1; ring < polygon.PartCount(); ++ring)
        longest = std::max(longest, RoundedPerimeter(polygon, ring));
    for (std::size_t ring = polygon.PartCount(); ring-- > 0;)
        if (RoundedPerimeter(polygon, ring) != longest)
            polygon.RemovePart(ring);
}

namespace
{

/// One ring as a polygon of its own (outer whatever its turning), for overlays.
Geometry RingPolygon(const Geometry& polygon, std::size_t ring)
{
    Geometry alone = Geometry::MakePolygonOfParts({{polygon.Part(ring)}});
    alone.SetSpatialReference(polygon.GetSpatialReference());
    return alone;
}

/// The holes of the polygons joined, filled, as one polygon (empty without any).
Geometry HolesOf(const std::vector<Geometry>& parts)
{
    std::vector<Geometry> holes;
    for (const Geometry& part : parts)
        if (part.Type() == GeometryType::Polygon)
            for (std::size_t ring = 0; ring < part.PartCount(); ++ring)
                if (!part.IsOuterRing(ring))
                    holes.push_back(RingPolygon(part, ring));
    return holes.empty() ? Geometry() : Geometry::UnionAll(holes);
}

/// Removes from a joined polygon what only the join made: parts no wider than a sliver (mean
/// width 2 * area / perimeter at most `sliver`) and holes that lie in no hole of the parts
/// joined. The ring of the largest whole-number perimeter always stays.
void KeepJoinedRings(Geometry& joined, const std::vector<Geometry>& parts, double sliver)
{
    if (joined.Type() != GeometryType::Polygon || joined.PartCount() < 2)
        return;
    double longest = 0;
    for (std::size_t ring = 0; ring < joined.PartCount(); ++ring)
        longest = std::max(longest, RoundedPerimeter(joined, ring));
    const Geometry holes = HolesOf(parts);
    std::vector<bool> kept(joined.PartCount(), false);
    bool outerKept = false;
    for (std::size_t ring = 0; ring < joined.PartCount(); ++ring) {
        const bool largest = RoundedPerimeter(joined, ring) == longest;
        const double area = std::abs(joined.RingArea(ring));
        if (joined.IsOuterRing(ring)) {
            outerKept = largest || 2 * area > sliver * joined.PartLength(ring);
            kept[ring] = outerKept;
            continue;
        }
        // A hole goes with its part (it follows its outer ring).
        bool inHole = false;
        if (outerKept && !largest && !holes.IsEmpty() && area > 0)
            inHole = RingPolygon(joined, ring).Intersection(holes).Area() >= 0.5 * area;
        kept[ring] = outerKept && (largest || inHole);
    }
    for (std::size_t ring = joined.PartCount(); ring-- > 0;)
        if (!kept[ring])
            joined.RemovePart(ring);
}

} // namespace

Geometry JoinedPolygon(const std::vector<Geometry>& parts, const SpatialReference* reference,
                       double coarsen)
{
    Geometry joined = Geometry::UnionAll(parts);
    // What the snapping can leave behind is no wider than a couple of its cells.
    double sliver = 0;
    if (reference) {
        joined.SetSpatialReference(std::make_shared<const SpatialReference>(*reference));
        joined = joined.SnappedToGrid(*reference, coarsen);
        sliver = 2.0 / std::max(reference->XYUnits() / coarsen, 1.0);
    } else {
        joined = joined.Simplify();
    }
    try {
        KeepJoinedRings(joined, parts, sliver);
    } catch (const std::exception&) {
        // The joined polygon stays as it is.
    }
    return joined.Simplify();
}

} // namespace platform::geometry
