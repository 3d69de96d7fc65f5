#pragma once

#include "platform/ui/Control.h"

#include <QRect>

namespace platform::ui::qt
{

/// Form geometry is in twips: 1440 an inch, so 15 a pixel at 96 dpi. A screen of another dpi
/// scales the pixels, so a form keeps its size in inches.
class Twips
{
  public:
    explicit Twips(double dotsPerInch = 96.0) : m_dpi(dotsPerInch) {}

    int ToPixels(int twips) const { return static_cast<int>(twips * m_dpi / 1440.0 + 0.5); }
    int FromPixels(int pixels) const { return static_cast<int>(pixels * 1440.0 / m_dpi + 0.5); }
    QRect ToPixels(const Rect& rect) const
    {
        return {ToPixels(rect.Left), ToPixels(rect.Top), ToPixels(rect.Width),
                ToPixels(rect.Height)};
    }
    double DotsPerInch() const { return m_dpi; }

  private:
    double m_dpi;
};

} // namespace platform::ui::qt
