/*
 * Converts between pixels and map units in both directions. Both conversions rest on UnitsPerPixel
 * and VisibleBounds, which are worked out afresh from the bounds and the device frame on each
 * call, so the two may be set in either order.
 */
#include "platform/host/DisplayTransformation.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <cmath>

namespace platform::host
{

void DisplayTransformation::SetDeviceFrame(int width, int height)
{
    // Checked before anything is stored: a refused frame leaves the old one, and UnitsPerPixel
    // never divides by zero.
    if (width <= 0 || height <= 0) {
        throw Error(errors::kInvalidArgument, "platform::host::DisplayTransformation",
                    "A device frame of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is not possible.");
    }
    m_deviceWidth = width;
    m_deviceHeight = height;
}

double DisplayTransformation::UnitsPerPixel() const
{
    if (m_bounds.IsEmpty()) {
        return 0;
    }
    // The larger ratio makes the whole bounds fit: 1600 x 600 units on 800 x 600 pixels give
    // max(2, 1) = 2, and VisibleBounds then grows the height to 1200.
    return std::max(m_bounds.Width() / m_deviceWidth, m_bounds.Height() / m_deviceHeight);
}

Extent DisplayTransformation::VisibleBounds() const
{
    if (m_bounds.IsEmpty()) {
        return m_bounds;
    }
    const double units = UnitsPerPixel();
    const double cx = (m_bounds.xMin + m_bounds.xMax) / 2;
    const double cy = (m_bounds.yMin + m_bounds.yMax) / 2;
    const double halfWidth = units * m_deviceWidth / 2;
    const double halfHeight = units * m_deviceHeight / 2;
    return {cx - halfWidth, cy - halfHeight, cx + halfWidth, cy + halfHeight};
}

MapPoint DisplayTransformation::ToMapPoint(int x, int y) const
{
    if (m_bounds.IsEmpty()) {
        return {}; // a display that shows nothing maps every pixel to the origin
    }
    const Extent visible = VisibleBounds();
    const double units = UnitsPerPixel();
    // Pixel rows count downwards, so y is taken off the top edge.
    return {visible.xMin + x * units, visible.yMax - y * units};
}

void DisplayTransformation::FromMapPoint(const MapPoint& point, int& x, int& y) const
{
    const Extent visible = VisibleBounds();
    const double units = UnitsPerPixel();
    if (units == 0) {
        x = 0;
        y = 0;
        return;
    }
    // The result is not clamped: a point left of the visible bounds gives a negative x.
    x = static_cast<int>(std::lround((point.x - visible.xMin) / units));
    y = static_cast<int>(std::lround((visible.yMax - point.y) / units));
}

} // namespace platform::host
