#pragma once

#include <algorithm>

namespace platform::host
{

/// A rectangle in map units (or page units for the page layout). Empty when xMin > xMax.
struct Extent {
    double xMin = 1;
    double yMin = 1;
    double xMax = 0;
    double yMax = 0;

    bool IsEmpty() const { return xMin > xMax || yMin > yMax; }
    double Width() const { return IsEmpty() ? 0 : xMax - xMin; }
    double Height() const { return IsEmpty() ? 0 : yMax - yMin; }
    /// The smallest extent holding both; an empty side is ignored.
    Extent Union(const Extent& other) const
    {
        if (IsEmpty()) {
            return other;
        }
        if (other.IsEmpty()) {
            return *this;
        }
        return {std::min(xMin, other.xMin), std::min(yMin, other.yMin), std::max(xMax, other.xMax),
                std::max(yMax, other.yMax)};
    }
    bool operator==(const Extent&) const = default;
};

} // namespace platform::host
