#pragma once

#include "platform/host/Color.h"

#include <memory>
#include <string>

namespace platform::host
{

enum class SymbolKind { Marker, Line, Fill, Text };

/// How a symbol combines with the screen (the raster operation of the original's drawing):
/// kRopCopyPen draws normally, kRopXorPen and kRopNotXorPen draw so that drawing twice restores
/// the screen.
inline constexpr int kRopXorPen = 7;
inline constexpr int kRopNotXorPen = 10;
inline constexpr int kRopCopyPen = 13;

/// A symbol of the display model: a marker, line, fill or text symbol with its colour. Drawing
/// is the renderer's business; this is what is drawn with.
struct Symbol {
    SymbolKind kind = SymbolKind::Marker;
    Color color;
    int style = 0;    ///< marker 0 circle...4; line 0 solid...5; fill 0 solid, 1 hollow, 7 cross
    double size = 8;  ///< marker size or text size, points
    double width = 1; ///< line width, points
    double angle = 0;
    double xOffset = 0;
    double yOffset = 0;
    int rop2 = kRopCopyPen;
    /// The outline of a fill symbol (a line symbol), or none.
    std::shared_ptr<Symbol> outline;
    // Text symbols.
    std::string fontName = "Arial";
    bool bold = false;
    int verticalAlignment = 0; ///< 0 top, 1 centre, 2 baseline, 3 bottom
    std::string text;

    static std::shared_ptr<Symbol> SimpleMarker(Color color, double size, int style = 0)
    {
        auto symbol = std::make_shared<Symbol>();
        symbol->kind = SymbolKind::Marker;
        symbol->color = color;
        symbol->size = size;
        symbol->style = style;
        return symbol;
    }
    static std::shared_ptr<Symbol> SimpleLine(Color color, double width, int style = 0)
    {
        auto symbol = std::make_shared<Symbol>();
        symbol->kind = SymbolKind::Line;
        symbol->color = color;
        symbol->width = width;
        symbol->style = style;
        return symbol;
    }
    static std::shared_ptr<Symbol> SimpleFill(Color color, int style = 0,
                                              std::shared_ptr<Symbol> outline = {})
    {
        auto symbol = std::make_shared<Symbol>();
        symbol->kind = SymbolKind::Fill;
        symbol->color = color;
        symbol->style = style;
        symbol->outline = std::move(outline);
        return symbol;
    }
    static std::shared_ptr<Symbol> TextSymbol(std::string fontName, double size, bool bold)
    {
        auto symbol = std::make_shared<Symbol>();
        symbol->kind = SymbolKind::Text;
        symbol->fontName = std::move(fontName);
        symbol->size = size;
        symbol->bold = bold;
        return symbol;
    }
};

} // namespace platform::host
