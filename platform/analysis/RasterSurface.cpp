/*
 * Reads heights from a raster and drapes shapes over it. ElevationAt turns a map point into a
 * fractional column and row and blends the four centres around it, or returns nothing.
 * InterpolateShape walks the segments of a shape, asks ElevationAt at vertices and centre-line
 * crossings, and cuts the line where no height comes back.
 */
#include "platform/analysis/RasterSurface.h"

#include <algorithm>
#include <cmath>

namespace platform::analysis
{

std::optional<double> RasterSurface::ElevationAt(double x, double y) const
{
    return std::visit(
        [&](const auto& g) -> std::optional<double> {
            const auto& geo = g.Geometry();
            if (g.CellCount() == 0 || !geo.CellAt(x, y, m_rimReach))
                return std::nullopt;
            // Column and row positions measured in cells from the first centre.
            const double fc =
                std::clamp((x - geo.originX) / geo.cellWidth - 0.5, 0.0, double(g.Cols() - 1));
            // Rows count down from the north edge. With 2 by 1 cells starting at x = 0 and a north
            // edge at y = 4, the point (3.3, 2.2) gives fc = 1.15 and fr = 1.3, so u = 0.15 and v
            // = 0.3.
            const double north = geo.MaxY();
            const double fr =
                std::clamp((north - y) / geo.cellHeight - 0.5, 0.0, double(g.Rows() - 1));
            const auto c0 = std::int64_t(std::floor(fc));
            const auto r0 = std::int64_t(std::floor(fr));
            // At the last column or row the clamp leaves a fraction of 0 and both indices name the
            // same cell, so no read goes past the grid.
            const auto c1 = std::min(c0 + 1, g.Cols() - 1);
            const auto r1 = std::min(r0 + 1, g.Rows() - 1);
            const double u = fc - double(c0), v = fr - double(r0);
            const std::int64_t corners[4][2] = {{r0, c0}, {r0, c1}, {r1, c0}, {r1, c1}};
            double z[4];
            for (int k = 0; k < 4; ++k) {
                const auto r = corners[k][0]; // rows in memory run from the north
                if (g.IsNoData(r, corners[k][1]))
                    return std::nullopt;
                z[k] = double(g(r, corners[k][1]));
            }
            return (1 - v) * ((1 - u) * z[0] + u * z[1]) + v * ((1 - u) * z[2] + u * z[3]);
        },
        m_grid);
}

geometry::Geometry RasterSurface::InterpolateShape(const geometry::Geometry& shape) const
{
    const auto& geo = std::visit(
        [](const auto& g) -> const raster::GridGeometry& { return g.Geometry(); }, m_grid);
    std::vector<geometry::Path> paths;
    geometry::Path current;
    const auto flush = [&] {
        if (current.size() >= 2)
            paths.push_back(current);
        current.clear();
    };
    const auto add = [&](double x, double y) {
        const auto z = ElevationAt(x, y);
        if (!z) {
            flush();
            return;
        }
        if (!current.empty() && current.back().x == x && current.back().y == y)
            return;
        current.push_back({x, y, *z});
    };
    for (const auto& part : shape.Parts()) {
        flush();
        for (std::size_t i = 0; i < part.size(); ++i) {
            if (i > 0) {
                const auto& a = part[i - 1];
                const auto& b = part[i];
                // Where the segment crosses a line through cell centres, in order along it.
                std::vector<double> ts;
                // From 0.5 to 6.5 with origin 0 and step 2, k0 = -0.25 and k1 = 2.75, so k runs
                // from 0 to 2 and the crossings are x = 1, 3 and 5. The early return also avoids a
                // division by 0.
                const auto crossings = [&](double from, double to, double origin, double step) {
                    if (from == to)
                        return;
                    const double k0 = (std::min(from, to) - origin) / step - 0.5;
                    const double k1 = (std::max(from, to) - origin) / step - 0.5;
                    for (double k = std::ceil(k0); k <= std::floor(k1); ++k) {
                        const double t = (origin + (k + 0.5) * step - from) / (to - from);
                        if (t > 0 && t < 1)
                            ts.push_back(t);
                    }
                };
                crossings(a.x, b.x, geo.originX, geo.cellWidth);
                crossings(a.y, b.y, geo.MinY(), geo.cellHeight);
                // Column and row crossings interleave, and a segment running towards smaller
                // coordinates yields them with falling t, so they need sorting before points are
                // added.
                std::sort(ts.begin(), ts.end());
                for (const double t : ts)
                    add(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
            }
            add(part[i].x, part[i].y);
        }
    }
    flush();
    return DrapedLine(std::move(paths), shape);
}

} // namespace platform::analysis
