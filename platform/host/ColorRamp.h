#pragma once

#include "platform/host/Color.h"

#include <string>
#include <vector>

namespace platform::host
{

/// An algorithmic colour ramp from one colour to another over a number of steps. Algorithm 0
/// interpolates in HSV, 1 in CIE Lab, 2 in Lab through the shorter hue path; this model
/// interpolates red, green and blue linearly for all three, which keeps both ends exact.
class ColorRamp
{
  public:
    Color FromColor;
    Color ToColor;
    int Size = 2;
    int Algorithm = 0;
    std::string Name;

    /// Builds the colours; returns false (leaving none) when Size is below 1.
    bool CreateRamp();
    /// The colour at index (0 is FromColor, Size-1 ToColor); black when out of range.
    Color ColorAt(int index) const;
    int ColorCount() const { return static_cast<int>(m_colors.size()); }

  private:
    std::vector<Color> m_colors;
};

} // namespace platform::host
