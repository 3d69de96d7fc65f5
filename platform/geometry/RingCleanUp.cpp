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

Geometry JoinedPolygon(const std::vector<Geometry>& parts, const SpatialReference* reference,
                       double coarsen)
{
    Geometry joined = Geometry::UnionAll(parts);
    if (reference) {
        joined.SetSpatialReference(std::make_shared<const SpatialReference>(*reference));
        joined = joined.SnappedToGrid(*reference, coarsen);
    } else {
        joined = joined.Simplify();
    }
    try {
        KeepLongestRings(joined);
    } catch (const std::exception&) {
        // The joined polygon stays as it is.
    }
    return joined.Simplify();
}

} // namespace platform::geometry
