/*
 * Turns a renderer into the heading and entries of a legend, and a symbol into the small icon that
 * stands for it. The two functions keep no state, and entries share the renderer's symbols instead
 * of copying them.
 */
#include "platform/ui/qt/ContentsLegend.h"

#include "platform/ui/qt/SymbolStyle.h"

#include <QPainter>
#include <QPixmap>
#include <sstream>

namespace platform::ui::qt
{

namespace
{

// A break without a label is named by its upper bound, as the renderer holds it.
std::string BoundText(double value)
{
    std::ostringstream text;
    // The stream's default of six significant digits applies: 0.25 gives "0.25" and 1234567 gives
    // "1.23457e+06".
    text << value;
    return text.str();
}

} // namespace

Legend LegendOf(const host::Renderer& renderer)
{
    Legend legend;
    if (renderer.kind == host::RendererKind::Simple) {
        return legend;
    }
    legend.heading = renderer.legendHeading.empty() ? renderer.field : renderer.legendHeading;
    if (renderer.kind == host::RendererKind::UniqueValue) {
        for (const auto& entry : renderer.values) {
            legend.entries.push_back(
                {entry.label.empty() ? entry.value : entry.label, entry.symbol});
        }
        if (renderer.useDefaultSymbol && renderer.symbol) {
            legend.entries.push_back({renderer.defaultLabel, renderer.symbol});
        }
    } else {
        // Any kind that is neither Simple nor UniqueValue is read as class breaks.
        for (const auto& entry : renderer.breaks) {
            legend.entries.push_back(
                {entry.label.empty() ? BoundText(entry.upperBreak) : entry.label, entry.symbol});
        }
    }
    return legend;
}

QIcon SymbolSwatch(const host::Symbol& symbol)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (symbol.kind) {
    case host::SymbolKind::Fill:
        // Without an outline the pen is off, since a painter's default pen would draw a border.
        painter.setPen(symbol.outline ? PenOf(*symbol.outline) : QPen(Qt::NoPen));
        painter.setBrush(BrushOf(symbol));
        painter.drawRect(QRectF(2, 3, 12, 10));
        break;
    case host::SymbolKind::Line: {
        QPen pen = PenOf(symbol);
        pen.setWidthF(std::min(pen.widthF(), 4.0));
        painter.setPen(pen);
        painter.drawLine(QPointF(1, 12), QPointF(15, 4));
        break;
    }
    case host::SymbolKind::Marker: {
        // Works on a copy, so capping the size at 9 and dropping the offsets to centre the marker
        // leaves the map's symbol as it is.
        host::Symbol small = symbol;
        small.size = std::min(symbol.size, 9.0);
        small.xOffset = small.yOffset = 0;
        DrawMarker(painter, small, QPointF(8, 8));
        break;
    }
    case host::SymbolKind::Text:
        painter.setPen(ToQColor(symbol.color));
        painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, "T");
        break;
    }
    return QIcon(pixmap);
}

} // namespace platform::ui::qt
