/*
 * Records drawing instead of painting it: each shape method packs its coordinates into a DrawCall
 * and hands it to Draw, which adds the current symbol, appends the call to m_calls and tells
 * OnDraw. Drawing needs StartDrawing and a symbol first. The symbol outlasts FinishDrawing, and
 * starting again does not clear the recorded calls.
 */
#include "platform/host/ScreenDisplay.h"

#include "platform/com/Error.h"

namespace platform::host
{

namespace
{

constexpr const char* kSource = "platform::host::ScreenDisplay";

} // namespace

void ScreenDisplay::StartDrawing(std::intptr_t hdc, int cacheId)
{
    (void)hdc, (void)cacheId; // headless: no device, no caches
    m_drawing = true;
}

void ScreenDisplay::FinishDrawing() { m_drawing = false; }

void ScreenDisplay::SetSymbol(const std::shared_ptr<Symbol>& symbol)
{
    if (!symbol) {
        throw Error(errors::kInvalidArgument, kSource, "Cannot draw with Nothing as the symbol.");
    }
    m_symbol = symbol;
}

void ScreenDisplay::Draw(DrawCall call)
{
    // Both checks come before the append, so a refused call is neither recorded nor passed to
    // OnDraw.
    if (!m_drawing) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Drawing on the screen display outside StartDrawing and FinishDrawing.");
    }
    if (!m_symbol) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Drawing on the screen display before a symbol was set.");
    }
    // Read at draw time, so changes made to the shared symbol since SetSymbol show in this call.
    call.symbol = *m_symbol;
    m_calls.push_back(std::move(call));
    if (OnDraw) {
        // The call was moved from above, so the handler gets the stored one.
        OnDraw(m_calls.back());
    }
}

void ScreenDisplay::DrawPoint(const MapPoint& point)
{
    Draw(DrawCall{DrawKind::Point, {}, {point}, {}, {}});
}

void ScreenDisplay::DrawMultipoint(const std::vector<MapPoint>& points)
{
    Draw(DrawCall{DrawKind::Multipoint, {}, points, {}, {}});
}

void ScreenDisplay::DrawPolyline(const std::vector<MapPoint>& points)
{
    Draw(DrawCall{DrawKind::Polyline, {}, points, {}, {}});
}

void ScreenDisplay::DrawPolygon(const std::vector<std::vector<MapPoint>>& rings)
{
    DrawCall call{DrawKind::Polygon, {}, {}, {}, {}};
    for (const auto& ring : rings) {
        // Taken before the ring's points are added: rings of 4 and 3 points start at 0 and 4.
        call.ringStarts.push_back(call.points.size());
        call.points.insert(call.points.end(), ring.begin(), ring.end());
    }
    Draw(std::move(call));
}

void ScreenDisplay::DrawRectangle(const Extent& rectangle)
{
    Draw(DrawCall{DrawKind::Rectangle,
                  {},
                  {{rectangle.xMin, rectangle.yMin}, {rectangle.xMax, rectangle.yMax}},
                  {},
                  {}});
}

void ScreenDisplay::DrawText(const MapPoint& at, const std::string& text)
{
    Draw(DrawCall{DrawKind::Text, {}, {at}, {}, text});
}

void ScreenDisplay::TextSize(const Symbol& symbol, const std::string& text, double& width,
                             double& height)
{
    constexpr double kPixelsPerPoint = 96.0 / 72.0;
    std::size_t characters = 0;
    for (unsigned char c : text) {
        characters += (c & 0xC0) != 0x80 ? 1 : 0; // count UTF-8 characters, not bytes
    }
    height = symbol.size * kPixelsPerPoint;
    // An estimate without font metrics, 0.6 of the height per character: "abc" at size 9 is 12
    // high and 21.6 wide. Empty text has no width but keeps its height.
    width = 0.6 * symbol.size * kPixelsPerPoint * static_cast<double>(characters);
}

} // namespace platform::host
