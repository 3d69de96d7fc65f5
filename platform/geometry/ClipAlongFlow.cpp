#include "platform/geometry/ClipAlongFlow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::geometry
{

namespace
{

// Where points on a one-path trace lie along it, as Geometry::NearestPosition finds it, without
// going over every segment for each point: the segments are filed in square buckets of the
// longest segment's size, each in those its box (a little widened) reaches, so that the segments
// that can hold a point, or pass within that little of it, are those of its bucket. Of them the
// nearest, the first of equally near ones, is NearestPosition's, with the same arithmetic; a
// point farther from all of them is looked for over the whole trace.
class TracePositions
{
  public:
    explicit TracePositions(const Geometry& trace) : m_trace(trace)
    {
        if (trace.PartCount() != 1)
            return;
        const Path& path = trace.Part(0);
        double longest = 0, largest = 0;
        m_walked.reserve(path.size());
        double walked = 0;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            const double dx = path[i + 1].x - path[i].x, dy = path[i + 1].y - path[i].y;
            m_walked.push_back(walked);
            walked += std::sqrt(dx * dx + dy * dy);
            longest = std::max({longest, std::abs(dx), std::abs(dy)});
            largest = std::max({largest, std::abs(path[i].x), std::abs(path[i].y)});
        }
        if (!(longest > 0) || !std::isfinite(longest) || !std::isfinite(largest))
            return;
        m_size = longest;
        m_near = std::max(longest, largest) * 1e-9;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            const Point &a = path[i], &b = path[i + 1];
            const auto [x0, y0] = Bucket(std::min(a.x, b.x) - m_near, std::min(a.y, b.y) - m_near);
            const auto [x1, y1] = Bucket(std::max(a.x, b.x) + m_near, std::max(a.y, b.y) + m_near);
            for (std::int64_t x = x0; x <= x1; ++x)
                for (std::int64_t y = y0; y <= y1; ++y)
                    m_segments[Key(x, y)].push_back(i);
        }
    }

    double DistanceAlong(const Point& point) const
    {
        if (m_size > 0) {
            const auto [x, y] = Bucket(point.x, point.y);
            if (const auto found = m_segments.find(Key(x, y)); found != m_segments.end()) {
                const Path& path = m_trace.Part(0);
                double best = std::numeric_limits<double>::infinity(), along = 0;
                for (const std::size_t i : found->second) {
                    const Point &a = path[i], &b = path[i + 1];
                    const double dx = b.x - a.x, dy = b.y - a.y;
                    const double segment2 = dx * dx + dy * dy;
                    double t =
                        segment2 > 0 ? ((point.x - a.x) * dx + (point.y - a.y) * dy) / segment2 : 0;
                    t = std::clamp(t, 0.0, 1.0);
                    const double d = std::hypot(point.x - (a.x + dx * t), point.y - (a.y + dy * t));
                    // The lists hold the segments in the trace's order.
                    if (d < best) {
                        best = d;
                        along = m_walked[i] + std::sqrt(segment2) * t;
                    }
                }
                if (best <= m_near)
                    return along;
            }
        }
        return m_trace.NearestPosition(point).distanceAlong;
    }

  private:
    std::pair<std::int64_t, std::int64_t> Bucket(double x, double y) const
    {
        return {std::int64_t(std::floor(x / m_size)), std::int64_t(std::floor(y / m_size))};
    }
    static std::uint64_t Key(std::int64_t x, std::int64_t y)
    {
        return (std::uint64_t(x) << 32) ^ std::uint64_t(std::uint32_t(y));
    }

    const Geometry& m_trace;
    std::vector<double> m_walked; // the trace's length before each segment
    double m_size = 0, m_near = 0;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_segments;
};

} // namespace

Geometry ClipAlongFlow(const Geometry& trace, const Geometry& polygon, double joinDistance)
{
    const Geometry inside = trace.Intersection(polygon, Dimension::Lines);
    struct Piece {
        double from;
        Path path;
    };
    std::vector<Piece> pieces;
    const TracePositions positions(trace);
    for (const auto& part : inside.Parts()) {
        if (part.size() < 2)
            continue;
        Path path = part;
        const double a = positions.DistanceAlong(path.front());
        const double b = positions.DistanceAlong(path.back());
        if (b < a)
            std::reverse(path.begin(), path.end());
        pieces.push_back({std::min(a, b), std::move(path)});
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& x, const Piece& y) { return x.from < y.from; });
    // The overlay cuts the trace wherever it touches the polygon's boundary (at a cell corner the
    // flow passes), though the flow goes on there: a piece that starts where the one before it
    // ends continues it, though the two ends may differ by the overlay's rounding. Only a
    // stretch outside the polygon parts them.
    const auto meet = [joinDistance](const Point& a, const Point& b) {
        return a.SameXY(b) || std::hypot(a.x - b.x, a.y - b.y) <= joinDistance;
    };
    std::vector<Path> paths;
    for (auto& piece : pieces) {
        if (!paths.empty() && meet(paths.back().back(), piece.path.front()))
            paths.back().insert(paths.back().end(), piece.path.begin() + 1, piece.path.end());
        else
            paths.push_back(std::move(piece.path));
    }
    // Where the trace leaves the polygon through a corner it touches again further down, the
    // overlay gives a piece of a rounding step or so: a touch, not a stretch inside.
    std::erase_if(paths, [joinDistance](const Path& path) {
        double length = 0;
        for (std::size_t i = 1; i < path.size() && length <= joinDistance; ++i)
            length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
        return length <= joinDistance;
    });
    if (paths.empty())
        return {};
    return Geometry::MakePolyline(std::move(paths));
}

} // namespace platform::geometry
