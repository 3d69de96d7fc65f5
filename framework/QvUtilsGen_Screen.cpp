/*
 * Draws geometries on a map's screen, either once or as a flash that shows and hides them. The
 * Draw methods go through DrawOnce, which opens and closes its own drawing pass, while the flash
 * methods for a single kind of shape draw inside a pass their caller has opened. FlashFeature
 * opens such a pass, picks the method by the shape's type and closes the pass even on an
 * exception. Symbols for flashing use a raster operation that undoes itself, so drawing twice
 * restores the screen.
 */
#include "framework/QvUtilsGen.h"
#include "platform/com/Error.h"
#include "platform/gdb/Row.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/ScreenDisplay.h"

#include <chrono>
#include <thread>

namespace framework
{

namespace
{

namespace geometry = platform::geometry;
namespace host = platform::host;

std::vector<host::MapPoint> MapPoints(const geometry::Path& path)
{
    std::vector<host::MapPoint> points;
    for (const auto& point : path)
        points.push_back({point.x, point.y});
    return points;
}

// Draws a geometry by its kind on a display in a drawing pass.
void DrawShape(host::ScreenDisplay& display, const geometry::Geometry& shape)
{
    switch (shape.Type()) {
    case geometry::GeometryType::Point: {
        const auto& point = shape.AsPoint();
        display.DrawPoint({point.x, point.y});
        break;
    }
    case geometry::GeometryType::Multipoint:
        display.DrawMultipoint(MapPoints(shape.Points()));
        break;
    case geometry::GeometryType::Polyline:
        // Paths are drawn one by one, but the rings of a polygon below go out in a single call, so
        // that the display receives holes together with their outer ring.
        for (const auto& path : shape.Parts())
            display.DrawPolyline(MapPoints(path));
        break;
    case geometry::GeometryType::Polygon: {
        std::vector<std::vector<host::MapPoint>> rings;
        for (const auto& ring : shape.Parts())
            rings.push_back(MapPoints(ring));
        display.DrawPolygon(rings);
        break;
    }
    default:
        break;
    }
}

// Throws when the document has no focus map, so callers get a usable screen or an exception. They
// ask for it before StartDrawing, which leaves no pass to close in that case.
host::ScreenDisplay& ActiveScreen(host::MapDocument& document)
{
    auto map = document.FocusMap();
    if (!map)
        throw platform::Error(91, "QvUtilsGen", "The document has no map to draw on.");
    return map->Screen();
}

void DrawOnce(host::ScreenDisplay& display, const QvUtilsGen::SymbolPtr& symbol,
              const geometry::Geometry& shape)
{
    display.StartDrawing(0, -1);
    try {
        display.SetSymbol(symbol);
        DrawShape(display, shape);
    } catch (...) {
        // The pass must be closed on this path too, or the display would stay in drawing mode
        // after the exception has left.
        display.FinishDrawing();
        throw;
    }
    display.FinishDrawing();
}

// Values out of range are replaced by the defaults, not moved to the nearest limit: 25 times
// becomes 2, not 20. Both arguments are references, so the corrected values reach the caller's
// variables.
void Normalise(std::int16_t& times, std::int32_t& interval)
{
    if (times < 1 || times > 20)
        times = 2;
    if (interval < 1 || interval > 10000)
        interval = 300;
}

// Each round shows the geometry and hides it again: the symbol draws in inverted exclusive-or.
void Flash(host::ScreenDisplay& display, const QvUtilsGen::SymbolPtr& symbol,
           const geometry::Geometry& shape, std::int16_t& times, std::int32_t& interval,
           const std::function<void(std::int32_t)>& wait)
{
    display.SetSymbol(symbol);
    Normalise(times, interval);
    for (int round = 0; round <= times; ++round) {
        DrawShape(display, shape);
        // A wait function, when set, replaces the sleep and receives the interval; otherwise the
        // calling thread is blocked for that many milliseconds.
        if (wait)
            wait(interval);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(interval));
        DrawShape(display, shape);
    }
}

} // namespace

void QvUtilsGen::DrawPoint(platform::host::MapDocument& pQmDoc, const SymbolPtr& pSymbol,
                           const platform::geometry::Geometry& pPoint) const
{
    DrawOnce(ActiveScreen(pQmDoc), pSymbol, pPoint);
}

void QvUtilsGen::DrawPolygon(platform::host::MapDocument& pQmDoc, const SymbolPtr& pSymbol,
                             const platform::geometry::Geometry& pPolygon) const
{
    DrawOnce(ActiveScreen(pQmDoc), pSymbol, pPolygon);
}

void QvUtilsGen::DrawPolyline(platform::host::MapDocument& pQmDoc, const SymbolPtr& pSymbol,
                              const platform::geometry::Geometry& pPolyline) const
{
    DrawOnce(ActiveScreen(pQmDoc), pSymbol, pPolyline);
}

void QvUtilsGen::DrawPolygonXOR(platform::host::Map& pMap,
                                const platform::geometry::Geometry* m_pPolygon) const
{
    if (!m_pPolygon)
        return;
    // The outline is finished first because the fill symbol carries it. Each has its own raster
    // operation, and both give back the old pixels when the same polygon is drawn again.
    auto outline = host::Symbol::SimpleLine({145, 145, 145, false}, 0.1);
    outline->rop2 = host::kRopNotXorPen;
    auto fill = host::Symbol::SimpleFill({45, 45, 45, false}, 0, outline);
    fill->rop2 = host::kRopXorPen;
    DrawOnce(pMap.Screen(), fill, *m_pPolygon);
}

// Count and interval are in-out arguments: after the call they hold the values really used. The
// caller must have started a drawing pass.
void QvUtilsGen::FlashLine(platform::host::ScreenDisplay& pDisplay,
                           const platform::geometry::Geometry& pGeometry, std::int16_t& nTimes,
                           std::int32_t& lInterval) const
{
    auto symbol = host::Symbol::SimpleLine({}, 4);
    symbol->rop2 = host::kRopNotXorPen;
    Flash(pDisplay, symbol, pGeometry, nTimes, lInterval, FlashWait);
}

void QvUtilsGen::FlashPolygon(platform::host::ScreenDisplay& pDisplay,
                              const platform::geometry::Geometry& pGeometry, std::int16_t& nTimes,
                              std::int32_t& lInterval) const
{
    auto symbol = host::Symbol::SimpleFill({});
    symbol->rop2 = host::kRopNotXorPen;
    Flash(pDisplay, symbol, pGeometry, nTimes, lInterval, FlashWait);
}

void QvUtilsGen::FlashPoint(platform::host::ScreenDisplay& pDisplay,
                            const platform::geometry::Geometry& pGeometry, std::int16_t& nTimes,
                            std::int32_t& lInterval) const
{
    auto symbol = host::Symbol::SimpleMarker({}, 8, 0);
    symbol->rop2 = host::kRopNotXorPen;
    Flash(pDisplay, symbol, pGeometry, nTimes, lInterval, FlashWait);
}

// Here count and interval are copies, so corrections made while flashing do not reach the caller.
void QvUtilsGen::FlashFeature(const platform::gdb::Row& pFeature,
                              platform::host::MapDocument& pQmDoc, std::int16_t nTimes,
                              std::int32_t lInterval) const
{
    host::ScreenDisplay& display = ActiveScreen(pQmDoc);
    display.StartDrawing(0, -1);
    try {
        // Zero asks for the default count; other values out of range are corrected later, in
        // Normalise.
        if (nTimes == 0)
            nTimes = 2;
        const geometry::Geometry& shape = pFeature.Shape();
        switch (shape.Type()) {
        case geometry::GeometryType::Point:
            FlashPoint(display, shape, nTimes, lInterval);
            break;
        case geometry::GeometryType::Polyline:
            FlashLine(display, shape, nTimes, lInterval);
            break;
        case geometry::GeometryType::Polygon:
            FlashPolygon(display, shape, nTimes, lInterval);
            break;
        default:
            break; // other shapes are not flashed
        }
    } catch (...) {
        // Reached also when the shape cannot be read or the wait function throws; the exception
        // goes on to the caller once the pass is closed.
        display.FinishDrawing();
        throw;
    }
    display.FinishDrawing();
}

} // namespace framework
