/*
 * Turns map points into pixel events for the application's current tool. The click, press, release
 * and right-click methods each pass AtPoint a lambda of mouse events; AtPoint refuses a point it
 * can't place, finds its pixel, shifts the display bounds, runs the lambda and then decides
 * whether the old bounds go back. The lambda must send its events within that call, since the
 * pixel stands for the exact point only while the shift lasts. KeyUp has no point and checks only
 * for a tool.
 */
#include "platform/host/MapInput.h"

#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"

#include <cmath>

namespace platform::host
{

namespace
{

constexpr const char* kSource = "platform::host::MapInput";

std::string PointText(const MapPoint& point)
{
    return com::FormatDouble(point.x) + ", " + com::FormatDouble(point.y);
}

} // namespace

void MapInput::RequireTool() const
{
    if (!m_app.CurrentTool()) {
        throw Error(errors::kInvalidArgument, kSource,
                    "There is no current tool to take the map input.");
    }
}

template <class Events> void MapInput::AtPoint(const MapPoint& point, Events&& events)
{
    RequireTool();
    const auto document = m_app.Document();
    if (!document || document->IsPageLayoutActive() || !document->FocusMap()) {
        throw Error(errors::kInvalidArgument, kSource,
                    "The map view is not the active view: no map point " + PointText(point) +
                        " can be clicked.");
    }
    DisplayTransformation& display = document->FocusMap()->Display();
    const Extent visible = display.VisibleBounds();
    // Must come before the divisions below, which need a positive number of units per pixel.
    if (visible.IsEmpty() || display.UnitsPerPixel() <= 0) {
        throw Error(errors::kInvalidArgument, kSource,
                    "The map display shows nothing: no map point " + PointText(point) +
                        " can be clicked.");
    }
    // The pixel whose square holds the point: every point inside the visible bounds has one.
    const double units = display.UnitsPerPixel();
    // Rows count down from yMax. With x from 500000, yMax 4001500 and 2.5 units a pixel, the point
    // 500123.456789, 4000777.000001 gives floor(49.38) = 49 and floor(289.2) = 289.
    const double column = std::floor((point.x - visible.xMin) / units);
    const double row = std::floor((visible.yMax - point.y) / units);
    // Written as a negated "inside" test so that a NaN coordinate, which fails every comparison,
    // is refused too. The casts to int below rely on this range.
    if (!(column >= 0 && row >= 0 && column < display.DeviceWidth() &&
          row < display.DeviceHeight())) {
        throw Error(
            errors::kInvalidArgument, kSource,
            "The map point " + PointText(point) + " lies off the map display, which shows " +
                com::FormatDouble(visible.xMin) + ", " + com::FormatDouble(visible.yMin) + " to " +
                com::FormatDouble(visible.xMax) + ", " + com::FormatDouble(visible.yMax) + ".");
    }
    const Extent original = display.Bounds();
    const int x = static_cast<int>(column);
    const int y = static_cast<int>(row);
    // Panning keeps the bounds' size, so the scale stays; a second pass takes up what rounding
    // left of the first.
    for (int pass = 0; pass < 2; ++pass) {
        const MapPoint shown = display.ToMapPoint(x, y);
        const double dx = point.x - shown.x;
        const double dy = point.y - shown.y;
        if (dx == 0 && dy == 0) {
            break;
        }
        Extent bounds = display.Bounds();
        bounds.xMin += dx;
        bounds.xMax += dx;
        bounds.yMin += dy;
        bounds.yMax += dy;
        display.SetBounds(bounds);
    }
    // Read back from the display, not computed, so the exact comparison after the events differs
    // only if they changed the bounds.
    const Extent panned = display.Bounds();
    events(x, y);
    if (display.Bounds() == panned) {
        display.SetBounds(original);
    }
}

void MapInput::ClickAt(const MapPoint& point, int button, int shift)
{
    AtPoint(point, [&](int x, int y) {
        m_app.MouseMove(0, shift, x, y);
        m_app.MouseDown(button, shift, x, y);
        m_app.MouseUp(button, shift, x, y);
    });
}

void MapInput::PressAt(const MapPoint& point, int button, int shift)
{
    AtPoint(point, [&](int x, int y) {
        m_app.MouseMove(0, shift, x, y);
        m_app.MouseDown(button, shift, x, y);
    });
}

void MapInput::ReleaseAt(const MapPoint& point, int button, int shift)
{
    // The button is already down, so the move carries it, unlike the move before a press, which
    // passes 0.
    AtPoint(point, [&](int x, int y) {
        m_app.MouseMove(button, shift, x, y);
        m_app.MouseUp(button, shift, x, y);
    });
}

bool MapInput::RightClickAt(const MapPoint& point, int shift)
{
    bool shown = false;
    AtPoint(point, [&](int x, int y) {
        m_app.MouseMove(0, shift, x, y);
        m_app.MouseDown(kRightButton, shift, x, y);
        m_app.MouseUp(kRightButton, shift, x, y);
        // Asked inside the lambda, while the pixel still maps to the point.
        shown = m_app.ContextMenu(x, y);
    });
    return shown;
}

void MapInput::KeyUp(int keyCode, int shift)
{
    RequireTool();
    m_app.KeyUp(keyCode, shift);
}

} // namespace platform::host
