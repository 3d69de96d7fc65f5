#pragma once

#include "platform/host/Symbol.h"

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QPointF>
#include <string>
#include <vector>

class QPainter;

namespace platform::ui::qt
{

/// Symbol sizes are in points; the screen draws at 96 dpi.
inline double PointsToPixels(double points) { return points * 96.0 / 72.0; }

QColor ToQColor(const host::Color& color);
/// The pen a line symbol (or a fill's outline) draws with; no pen for the null style.
QPen PenOf(const host::Symbol& line);
/// The brush of a fill symbol: solid, hollow (none) or hatched.
QBrush BrushOf(const host::Symbol& fill);
/// Draws a marker symbol centred on a device point.
void DrawMarker(QPainter& painter, const host::Symbol& marker, const QPointF& at);

/// The symbol a layer without a renderer is drawn with: by its shape, in a colour of its own
/// that stays the same from one drawing to the next (taken from the layer's name).
host::Symbol DefaultSymbol(host::SymbolKind kind, const std::string& layerName);

/// The colours of a raster's stretch: a named ramp ("Black to White", "Elevation", ...) or
/// colour stops "#RRGGBB-#RRGGBB[-...]"; unknown or empty names give black to white. Returns
/// 256 colours from the lowest value to the highest.
std::vector<QColor> StretchColors(const std::string& scheme);

} // namespace platform::ui::qt
