#pragma once

#include "platform/geometry/Point.h"

#include <algorithm>
#include <limits>

namespace platform::geometry
{

/// An axis-aligned rectangle. A default envelope is empty (its minima exceed its maxima), and
/// the union of an empty envelope with another is the other.
struct Envelope {
    double xMin = std::numeric_limits<double>::infinity();
    double yMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    double yMax = -std::numeric_limits<double>::infinity();

    static Envelope Of(double x1, double y1, double x2, double y2)
    {
        return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }

    bool IsEmpty() const noexcept { return xMin > xMax || yMin > yMax; }
    double Width() const noexcept { return IsEmpty() ? 0.0 : xMax - xMin; }
    double Height() const noexcept { return IsEmpty() ? 0.0 : yMax - yMin; }
    Point Center() const noexcept { return {(xMin + xMax) / 2, (yMin + yMax) / 2}; }

    /// Moves the envelope so that its centre is the point, keeping its size.
    void CenterAt(const Point& center) noexcept
    {
        const double halfWidth = Width() / 2, halfHeight = Height() / 2;
        *this = {center.x - halfWidth, center.y - halfHeight, center.x + halfWidth,
                 center.y + halfHeight};
    }

    /// Grows the envelope to cover the other one ("merge").
    void Union(const Envelope& other) noexcept
    {
        xMin = std::min(xMin, other.xMin);
        yMin = std::min(yMin, other.yMin);
        xMax = std::max(xMax, other.xMax);
        yMax = std::max(yMax, other.yMax);
    }

    void Include(const Point& point) noexcept
    {
        xMin = std::min(xMin, point.x);
        yMin = std::min(yMin, point.y);
        xMax = std::max(xMax, point.x);
        yMax = std::max(yMax, point.y);
    }

    /// Grows each side by dx and dy (negative values shrink it).
    void Expand(double dx, double dy) noexcept
    {
        xMin -= dx;
        xMax += dx;
        yMin -= dy;
        yMax += dy;
    }

    bool Intersects(const Envelope& other) const noexcept
    {
        return !IsEmpty() && !other.IsEmpty() && xMin <= other.xMax && other.xMin <= xMax &&
               yMin <= other.yMax && other.yMin <= yMax;
    }

    bool Contains(const Point& point) const noexcept
    {
        return point.x >= xMin && point.x <= xMax && point.y >= yMin && point.y <= yMax;
    }

    friend bool operator==(const Envelope&, const Envelope&) = default;
};

} // namespace platform::geometry
