#pragma once

#include "platform/host/DisplayTransformation.h"
#include "platform/host/Symbol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::host
{

enum class DrawKind { Point, Multipoint, Polyline, Polygon, Rectangle, Text };

/// One thing drawn on a screen display: what, with which symbol (a copy as it was when drawn),
/// where (map units; a polygon's rings one after the other, split by ringStarts) and any text.
struct DrawCall {
    DrawKind kind = DrawKind::Point;
    Symbol symbol;
    std::vector<MapPoint> points;
    std::vector<std::size_t> ringStarts;
    std::string text;
};

/// The screen display of a map's view: immediate drawing between StartDrawing and
/// FinishDrawing with the symbol set last. Nothing drawn this way is kept in the map; headless,
/// every call is recorded so a test sees what a tool drew (drawing an XOR symbol twice is how a
/// flash ends).
class ScreenDisplay
{
  public:
    explicit ScreenDisplay(DisplayTransformation& transformation) : m_transformation(transformation)
    {
    }

    DisplayTransformation& Transformation() { return m_transformation; }

    /// hdc 0 draws on the window; cacheId -1 draws on no cache.
    void StartDrawing(std::intptr_t hdc = 0, int cacheId = -1);
    void FinishDrawing();
    bool IsDrawing() const { return m_drawing; }
    /// The symbol of the next draws; throws platform::Error for Nothing.
    void SetSymbol(const std::shared_ptr<Symbol>& symbol);

    // Each throws platform::Error outside StartDrawing/FinishDrawing or without a symbol.
    void DrawPoint(const MapPoint& point);
    void DrawMultipoint(const std::vector<MapPoint>& points);
    void DrawPolyline(const std::vector<MapPoint>& points);
    void DrawPolygon(const std::vector<std::vector<MapPoint>>& rings);
    void DrawRectangle(const Extent& rectangle);
    void DrawText(const MapPoint& at, const std::string& text);

    /// The size in device pixels a text takes in a text symbol (an average glyph: 0.6 of the
    /// point size wide, the point size high, at 96 dpi).
    static void TextSize(const Symbol& symbol, const std::string& text, double& width,
                         double& height);

    const std::vector<DrawCall>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }

    /// Called with each call as it is drawn (a window paints it on the map at once).
    std::function<void(const DrawCall&)> OnDraw;

  private:
    void Draw(DrawCall call);

    DisplayTransformation& m_transformation;
    bool m_drawing = false;
    std::shared_ptr<Symbol> m_symbol;
    std::vector<DrawCall> m_calls;
};

} // namespace platform::host
