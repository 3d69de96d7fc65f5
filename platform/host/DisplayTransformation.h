#pragma once

#include "platform/host/Extent.h"

namespace platform::host
{

/// A point in map units.
struct MapPoint {
    double x = 0;
    double y = 0;
    bool operator==(const MapPoint&) const = default;
};

/// Maps device pixels of a display (origin top left, y down) to map units (y up): the visible
/// bounds fill the device frame, stretched to keep the map's aspect, centred.
class DisplayTransformation
{
  public:
    /// The device frame in pixels (default 800 x 600).
    int DeviceWidth() const { return m_deviceWidth; }
    int DeviceHeight() const { return m_deviceHeight; }
    void SetDeviceFrame(int width, int height);
    /// The extent asked for; VisibleBounds grows it to the device frame's aspect.
    const Extent& Bounds() const { return m_bounds; }
    void SetBounds(const Extent& bounds) { m_bounds = bounds; }
    Extent VisibleBounds() const;
    /// Map units per pixel (0 when nothing is visible).
    double UnitsPerPixel() const;
    MapPoint ToMapPoint(int x, int y) const;
    /// The pixel of a map point, rounded to the nearest.
    void FromMapPoint(const MapPoint& point, int& x, int& y) const;

  private:
    int m_deviceWidth = 800;
    int m_deviceHeight = 600;
    Extent m_bounds;
};

} // namespace platform::host
