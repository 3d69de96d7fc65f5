#include "platform/geometry/ClipAlongFlow.h"

#include <algorithm>
#include <vector>

namespace platform::geometry
{

Geometry ClipAlongFlow(const Geometry& trace, const Geometry& polygon)
{
    const Geometry inside = trace.Intersection(polygon, Dimension::Lines);
    struct Piece {
        double from;
        Path path;
    };
    std::vector<Piece> pieces;
    for (const auto& part : inside.Parts()) {
        if (part.size() < 2)
            continue;
        Path path = part;
        const double a = trace.NearestPosition(path.front()).distanceAlong;
        const double b = trace.NearestPosition(path.back()).distanceAlong;
        if (b < a)
            std::reverse(path.begin(), path.end());
        pieces.push_back({std::min(a, b), std::move(path)});
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& x, const Piece& y) { return x.from < y.from; });
    // The overlay cuts the trace wherever it touches the polygon's boundary (at a cell corner the
    // flow passes), though the flow goes on there: a piece that starts where the one before it
    // ends continues it. Only a stretch outside the polygon parts them.
    std::vector<Path> paths;
    for (auto& piece : pieces) {
        if (!paths.empty() && paths.back().back().SameXY(piece.path.front()))
            paths.back().insert(paths.back().end(), piece.path.begin() + 1, piece.path.end());
        else
            paths.push_back(std::move(piece.path));
    }
    if (paths.empty())
        return {};
    return Geometry::MakePolyline(std::move(paths));
}

} // namespace platform::geometry
