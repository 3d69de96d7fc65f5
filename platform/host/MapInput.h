#pragma once

#include "platform/host/DisplayTransformation.h"

#include <utility>

namespace platform::host
{

class Application;

/// Mouse buttons and shift states of the map display's events.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;
inline constexpr int kShiftMask = 1;
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;
/// The key code of Esc.
inline constexpr int kKeyEscape = 27;

/// Mouse and key input on the focus map's display given in map units, as a user's hand gives it
/// to the current tool in pixels. For the events at a point it pans the display's bounds by less
/// than a pixel, so that the pixel the events name maps back to the point within 1e-9 map units,
/// and pans them back afterwards unless the tool changed them (a zoom); the scale, and with it
/// the document's search tolerance, stay as they were.
///
/// Every method throws platform::Error, sending nothing, when there is no current tool, when the
/// page layout is the active view or the display shows nothing, or when the point lies off the
/// display.
class MapInput
{
  public:
    explicit MapInput(Application& application) : m_app(application) {}

    /// A click: the mouse moves to the point, the button goes down and up there (button 1 left,
    /// 2 right, 4 middle; shift 1 Shift, 2 Ctrl, 4 Alt).
    void ClickAt(const MapPoint& point, int button = kLeftButton, int shift = 0);
    /// The mouse moves to the point and the button goes down there.
    void PressAt(const MapPoint& point, int button = kLeftButton, int shift = 0);
    /// The mouse moves to the point with the button held and the button goes up there.
    void ReleaseAt(const MapPoint& point, int button = kLeftButton, int shift = 0);
    /// A right click, then the context menu at the point; true when the tool showed its own.
    bool RightClickAt(const MapPoint& point, int shift = 0);
    /// A key released over the display (kKeyEscape for Esc).
    void KeyUp(int keyCode, int shift = 0);

  private:
    /// Pans the bounds so that the pixel holding the point maps back to it, runs the events at
    /// that pixel and pans back when the bounds are still the panned ones.
    template <class Events> void AtPoint(const MapPoint& point, Events&& events);
    void RequireTool() const;

    Application& m_app;
};

} // namespace platform::host
