#include "basin/common/PathCandidates.h"

#include "platform/geometry/SpatialReference.h"

#include <exception>
#include <vector>

namespace basin::common
{

namespace geometry = platform::geometry;

geometry::Geometry SimplifyAtCoarseResolution(const geometry::Geometry& shape)
{
    try {
        const auto& reference = shape.GetSpatialReference();
        if (!reference)
            return shape.Simplify();
        return shape.SnappedToGrid(*reference, 250.0);
    } catch (const std::exception&) {
        return shape;
    }
}

geometry::Geometry LocalArea(const geometry::Geometry& watershed,
                             const geometry::Geometry& catchment)
{
    return SimplifyAtCoarseResolution(
        watershed.Intersection(catchment, geometry::Dimension::Areas));
}

std::optional<geometry::Geometry> DrainageLinePiece(const geometry::Geometry& localArea,
                                                    const geometry::Geometry& drainageLine)
{
    geometry::Geometry piece = localArea.Intersection(drainageLine, geometry::Dimension::Lines);
    if (piece.IsEmpty() && drainageLine.Within(localArea))
        piece = drainageLine;
    if (piece.IsEmpty())
        return std::nullopt;
    if (!piece.FirstPoint().SameXY(drainageLine.FirstPoint()))
        piece = piece.Reversed();
    return piece;
}

geometry::Geometry JoinedPath(geometry::Geometry adjointPath, const geometry::Geometry& piece)
{
    if (!adjointPath.IsEmpty() && !piece.FirstPoint().SameXY(adjointPath.LastPoint()))
        adjointPath.AddPoint(piece.FirstPoint());
    return JoinLines(adjointPath.Simplify(), piece);
}

geometry::Geometry JoinLines(const geometry::Geometry& first, const geometry::Geometry& second)
{
    geometry::Path chain;
    const auto append = [&chain](const geometry::Path& part) {
        for (const auto& p : part)
            if (chain.empty() || !chain.back().SameXY(p))
                chain.push_back(p);
    };
    for (const auto& part : first.Parts())
        append(part);
    std::vector<geometry::Path> rest(second.Parts().begin(), second.Parts().end());
    while (!rest.empty()) {
        bool joined = false;
        for (std::size_t i = 0; i < rest.size() && !joined; ++i) {
            if (rest[i].empty() || chain.empty() || rest[i].front().SameXY(chain.back(), 1e-6)) {
                append(rest[i]);
                joined = true;
            } else if (rest[i].back().SameXY(chain.back(), 1e-6)) {
                append(geometry::Path(rest[i].rbegin(), rest[i].rend()));
                joined = true;
            }
            if (joined)
                rest.erase(rest.begin() + std::ptrdiff_t(i));
        }
        if (!joined) {
            // A piece that does not meet the chain: kept after it, in its own order.
            append(rest.front());
            rest.erase(rest.begin());
        }
    }
    geometry::Geometry line = geometry::Geometry::MakePolyline({chain});
    line.SetZAware(first.HasZ() || second.HasZ());
    line.SetSpatialReference(first.GetSpatialReference() ? first.GetSpatialReference()
                                                         : second.GetSpatialReference());
    return line;
}

bool JoinedIsLonger(const std::optional<geometry::Geometry>& joined,
                    const geometry::Geometry& traced)
{
    return joined && joined->Length() > traced.Length();
}

} // namespace basin::common
