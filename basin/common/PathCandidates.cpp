#include "basin/common/PathCandidates.h"

#include "platform/geometry/ClipAlongFlow.h"
#include "platform/geometry/SpatialReference.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace basin::common
{

namespace geometry = platform::geometry;

namespace
{

// Steps per map unit of the coarse grid: a power of two, the first not finer than the
// reference's grid made 250 times coarser (and at least one per unit). A power of two keeps
// every coordinate that lies on a whole or binary fraction of a unit from the false origin where
// it is, so the cell corners of such a lattice stay exactly on the lattice and the edges shared
// by neighbouring cells stay shared: a grid of another step would move them apart, open slivers
// along them and make the union invalid.
double CoarseSteps(const geometry::SpatialReference& reference)
{
    const double wanted = std::max(reference.XYUnits() / 250.0, 1.0);
    return std::exp2(std::ceil(std::log2(wanted)));
}

// The path's vertices on the coarse grid, those that then repeat the one before dropped.
void Snap(geometry::Path& path, const geometry::SpatialReference& reference, double steps)
{
    const double fx = reference.FalseOriginX(), fy = reference.FalseOriginY();
    for (geometry::Point& p : path) {
        p.x = fx + std::round((p.x - fx) * steps) / steps;
        p.y = fy + std::round((p.y - fy) * steps) / steps;
    }
    path.erase(
        std::unique(path.begin(), path.end(),
                    [](const geometry::Point& a, const geometry::Point& b) { return a.SameXY(b); }),
        path.end());
}

} // namespace

geometry::Geometry SimplifyAtCoarseResolution(const geometry::Geometry& shape)
{
    try {
        const auto& reference = shape.GetSpatialReference();
        if (!reference)
            return shape.Simplify();
        const double steps = CoarseSteps(*reference);
        std::vector<geometry::Path> parts = shape.Parts();
        for (geometry::Path& path : parts)
            Snap(path, *reference, steps);
        geometry::Geometry snapped = shape.Type() == geometry::GeometryType::Polygon
                                         ? geometry::Geometry::MakePolygon(std::move(parts))
                                         : geometry::Geometry::MakePolyline(std::move(parts));
        snapped.SetSpatialReference(reference);
        return snapped.Simplify();
    } catch (const std::exception&) {
        return shape;
    }
}

geometry::Geometry LatticePolygonAtCoarseResolution(const geometry::Geometry& polygon,
                                                    double cellWidth, double cellHeight)
{
    const auto& reference = polygon.GetSpatialReference();
    if (!reference || polygon.Type() != geometry::GeometryType::Polygon)
        return SimplifyAtCoarseResolution(polygon);
    const double steps = CoarseSteps(*reference);
    if (!(cellWidth * steps >= 2 && cellHeight * steps >= 2))
        return SimplifyAtCoarseResolution(polygon);
    // Cells a whole number of steps wide and high: the coarse grid would only move the whole
    // lattice by the distance of its corners from the false origin's grid, by nothing where the
    // false origin is a cell corner (a domain made for the grid) and by some millimetres where it
    // is not (a shapefile's default domain). The corners stay where they are in every store,
    // and what puts the polygon on the coarse grid later moves it as it moves the cells.
    const auto whole = [](double cells) {
        return std::abs(cells - std::round(cells)) <= 1e-9 * std::max(1.0, cells);
    };
    if (whole(cellWidth * steps) && whole(cellHeight * steps))
        return polygon;
    // Each outer ring with its holes, as the canonical order holds them.
    std::vector<std::vector<geometry::Path>> areas;
    for (std::size_t k = 0; k < polygon.PartCount(); ++k) {
        if (areas.empty() || polygon.IsOuterRing(k))
            areas.emplace_back();
        geometry::Path ring = polygon.Part(k);
        Snap(ring, *reference, steps);
        areas.back().push_back(std::move(ring));
    }
    geometry::Geometry snapped = geometry::Geometry::MakePolygonOfParts(std::move(areas));
    snapped.SetSpatialReference(reference);
    return snapped;
}

namespace
{

// The overlay of the two shapes, each put on the coarse grid first, and its result put there.
template <class Overlay>
geometry::Geometry AtCoarseResolution(const geometry::Geometry& first,
                                      const geometry::Geometry& second, Overlay&& overlay)
{
    geometry::Geometry result =
        overlay(SimplifyAtCoarseResolution(first), SimplifyAtCoarseResolution(second));
    if (!result.GetSpatialReference())
        result.SetSpatialReference(first.GetSpatialReference() ? first.GetSpatialReference()
                                                               : second.GetSpatialReference());
    return SimplifyAtCoarseResolution(result);
}

} // namespace

geometry::Geometry UnionAtCoarseResolution(const geometry::Geometry& first,
                                           const geometry::Geometry& second)
{
    return AtCoarseResolution(
        first, second,
        [](const geometry::Geometry& a, const geometry::Geometry& b) { return a.Union(b); });
}

geometry::Geometry LocalArea(const geometry::Geometry& watershed,
                             const geometry::Geometry& catchment)
{
    // A delineated watershed is stored on the coarse grid and a catchment with its cells' exact
    // corners: cut one by the other, their shared edges a fraction of a step apart leave
    // slivers, and simplifying those dropped whole cells of the local area.
    return AtCoarseResolution(watershed, catchment,
                              [](const geometry::Geometry& a, const geometry::Geometry& b) {
                                  return a.Intersection(b, geometry::Dimension::Areas);
                              });
}

double CoarseOutlineJoin(const geometry::Geometry& outline,
                         const platform::raster::GridGeometry& cells)
{
    const double w = cells.cellWidth, h = cells.cellHeight;
    const double cellSize = std::max(w, h);
    // A reference of coarse resolution has a step of a cell or more, which would join the ends
    // of a true stretch outside (half a cell at the least): a tenth of a cell at the most.
    const double least = geometry::kJoinCells * cellSize, most = 0.1 * cellSize;
    const auto& reference = outline.GetSpatialReference();
    if (!reference)
        return least;
    // Each coordinate of a corner is rounded on its own, and a diagonal step of the trace
    // through the corner runs outside for the difference of the two, in cells, along it.
    const double halfStep = 0.5 / CoarseSteps(*reference);
    const double moved = halfStep * (1 / w + 1 / h) * std::hypot(w, h);
    return std::clamp(least + moved, least, most);
}

std::optional<geometry::Geometry> DrainageLinePiece(const geometry::Geometry& localArea,
                                                    const geometry::Geometry& drainageLine)
{
    // The pieces keep the line's direction however the overlay returns them: a piece is
    // never turned upstream because the line began outside the area.
    geometry::Geometry piece = geometry::ClipAlongFlow(drainageLine, localArea, 0.0);
    if (piece.IsEmpty() && drainageLine.Within(localArea))
        piece = drainageLine;
    if (piece.IsEmpty())
        return std::nullopt;
    piece.SetSpatialReference(drainageLine.GetSpatialReference());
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
