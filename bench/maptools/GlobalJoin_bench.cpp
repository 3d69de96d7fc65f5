// Times the join of the global point delineation: the local part and side x side upstream
// unit tiles (square tiles of 400 vertices, 10 km wide, sharing their borders) united,
// simplified on the coarse grid and cleaned as the tool does it, next to the baseline of a
// plain cascaded union of the same polygons in the same run.
// Usage: maptools_bench [side ...] (default 32 64: 1,024 and 4,096 units).
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "tools/maptools/clsGlobalDelineation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

namespace geo = platform::geometry;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

/// A square tile with 100 vertices on each side (400 in all); neighbours share their border
/// vertices.
geo::Geometry Tile(int i, int j, double size,
                   const std::shared_ptr<const geo::SpatialReference>& reference)
{
    const int perSide = 100;
    const double x0 = 500000.0 + i * size, y0 = 4000000.0 + j * size;
    geo::Path ring;
    for (int k = 0; k < perSide; ++k)
        ring.push_back({x0 + size * k / perSide, y0});
    for (int k = 0; k < perSide; ++k)
        ring.push_back({x0 + size, y0 + size * k / perSide});
    for (int k = 0; k < perSide; ++k)
        ring.push_back({x0 + size - size * k / perSide, y0 + size});
    for (int k = 0; k < perSide; ++k)
        ring.push_back({x0, y0 + size - size * k / perSide});
    ring.push_back(ring.front());
    auto tile = geo::Geometry::MakePolygon(std::vector<geo::Path>{ring});
    tile.SetSpatialReference(reference);
    return tile;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sides;
    for (int a = 1; a < argc; ++a)
        sides.push_back(std::atoi(argv[a]));
    if (sides.empty())
        sides = {32, 64};
    const auto reference =
        std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
    const double size = 10000.0;
    for (const int side : sides) {
        std::vector<geo::Geometry> parts;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                parts.push_back(Tile(i, j, size, reference));
        const auto baselineStart = Clock::now();
        const auto baseline = geo::Geometry::UnionAll(parts);
        const double baselineSeconds = Seconds(baselineStart);
        const auto joinStart = Clock::now();
        const auto joined =
            tools::maptools::clsGlobalDelineation::JoinedWatershed(parts, reference.get());
        const double joinSeconds = Seconds(joinStart);
        std::printf("%d units: cascaded union %.2f s, tool's join %.2f s (%.2fx); areas %.6g "
                    "and %.6g\n",
                    side * side, baselineSeconds, joinSeconds, joinSeconds / baselineSeconds,
                    baseline.Area(), joined.Area());
    }
    return 0;
}
