/*
 * Measures segments as plain planar distances or, once a geographic grid is given, in pieces
 * scaled by that grid's row metrics. Length sums Between over consecutive vertices, Between cuts a
 * segment at the row edges, and EastScale supplies the east factor of each piece. The constructor
 * sets both optionals or neither, so a test of m_grid covers m_metrics too.
 */
#include "morphology/GroundMeasure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace morphology
{

using platform::geometry::Point;

GroundMeasure::GroundMeasure(const platform::raster::GridGeometry& grid)
{
    if (!grid.IsGeographic() || grid.rows <= 0)
        return;
    m_grid = grid;
    m_metrics.emplace(grid);
}

double GroundMeasure::EastScale(double y) const
{
    const auto& g = *m_grid;
    // Row edges in memory order, 0 the north edge: y between edges e and e + 1.
    const double at = std::clamp((g.MaxY() - y) / g.cellHeight, 0.0, double(g.rows));
    // On the south edge of 10 rows at is 10: the cap gives e = 9 and t = 1, so e + 1 remains a
    // valid edge.
    const auto e = std::min(std::int64_t(at), g.rows - 1);
    const double t = at - double(e);
    return ((1 - t) * m_metrics->EdgeWidth(e) + t * m_metrics->EdgeWidth(e + 1)) / g.cellWidth;
}

double GroundMeasure::Between(const Point& a, const Point& b) const
{
    if (!m_grid)
        return std::hypot(b.x - a.x, b.y - a.y);
    const auto& g = *m_grid;
    // The segment cut where it crosses a row edge, each piece measured with its row's scales.
    std::vector<double> ts = {0.0, 1.0};
    if (a.y != b.y) {
        const double from = (g.MaxY() - a.y) / g.cellHeight, to = (g.MaxY() - b.y) / g.cellHeight;
        // From row position 1.5 to 3.2 the cuts fall at k = 2 and 3, t about 0.29 and 0.88.
        for (double k = std::ceil(std::min(from, to)); k <= std::floor(std::max(from, to)); ++k) {
            const double t = (k - from) / (to - from);
            if (t > 0 && t < 1)
                ts.push_back(t);
        }
        std::sort(ts.begin(), ts.end());
    }
    double length = 0.0;
    for (std::size_t i = 1; i < ts.size(); ++i) {
        const double dx = (ts[i] - ts[i - 1]) * (b.x - a.x);
        const double dy = (ts[i] - ts[i - 1]) * (b.y - a.y);
        const double y = a.y + (ts[i] + ts[i - 1]) / 2 * (b.y - a.y);
        // The half row taken off keeps the truncated index at rows - 1 or less.
        const double at = std::clamp((g.MaxY() - y) / g.cellHeight, 0.0, double(g.rows) - 0.5);
        const double north = m_metrics->Height(std::int64_t(at)) / g.cellHeight;
        length += std::hypot(dx * EastScale(y), dy * north);
    }
    return length;
}

double GroundMeasure::Length(const platform::geometry::Geometry& line) const
{
    double length = 0.0;
    for (const auto& part : line.Parts())
        for (std::size_t k = 1; k < part.size(); ++k)
            length += Between(part[k - 1], part[k]);
    return length;
}

} // namespace morphology
