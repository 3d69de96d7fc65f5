#pragma once

#include <cmath>
#include <limits>

namespace platform::geometry
{

/// A vertex: x and y in the units of its spatial reference, z and m NaN when absent.
struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = std::numeric_limits<double>::quiet_NaN();
    double m = std::numeric_limits<double>::quiet_NaN();

    bool HasZ() const noexcept { return !std::isnan(z); }
    bool HasM() const noexcept { return !std::isnan(m); }

    /// Planar distance in x and y.
    double DistanceTo(const Point& other) const noexcept
    {
        return std::hypot(other.x - x, other.y - y);
    }

    /// Same x and y within the tolerance (0 asks for exact equality).
    bool SameXY(const Point& other, double tolerance = 0.0) const noexcept
    {
        return std::fabs(other.x - x) <= tolerance && std::fabs(other.y - y) <= tolerance;
    }
};

} // namespace platform::geometry
