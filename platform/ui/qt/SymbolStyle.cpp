/*
 * Turns the host's symbols and colour scheme names into the Qt pens, brushes, marker drawings and
 * colour tables that the map is painted with. ToQColor does the colour conversion for the pens,
 * brushes, markers and ramps alike, and PointsToPixels turns widths, sizes and offsets from points
 * to pixels before a lower limit is applied to widths and sizes. The functions keep no state
 * between calls, and style numbers or scheme names they don't know fall back to a usable result
 * instead of failing.
 */
#include "platform/ui/qt/SymbolStyle.h"

#include "platform/host/ColorRamp.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace platform::ui::qt
{

namespace
{

// Both ends count, so positions run from 0 to 255 and the segments below divide kStretchColors -
// 1.
constexpr int kStretchColors = 256;

// Light and mid tones a map reads well with, as default layer colours.
constexpr QRgb kDefaultColors[] = {0xBEE8FF, 0xD7C29E, 0xA3FF73, 0xFFBEE8, 0xE1E1E1, 0xFFFFBE,
                                   0xBED2FF, 0xF5CA7A, 0xD1FF73, 0xE8BEFF, 0x73DFFF, 0xFFA77F};

// Gives at least two stops whatever the text, which StretchColors relies on when it divides by the
// number of segments. Named schemes match exactly, case included; other text is split at '-'. One
// part that is no colour discards the whole list, and a single colour is not enough for a ramp.
std::vector<QColor> Stops(const std::string& scheme)
{
    static const std::map<std::string, std::vector<QColor>> kNamed{
        {"Black to White", {QColor(0, 0, 0), QColor(255, 255, 255)}},
        {"White to Black", {QColor(255, 255, 255), QColor(0, 0, 0)}},
        {"Elevation",
         {QColor(0x38, 0xA8, 0x00), QColor(0xFF, 0xFF, 0x73), QColor(0xA8, 0x70, 0x00),
          QColor(0xF5, 0xF5, 0xF0)}},
        {"Blues", {QColor(0xF7, 0xFB, 0xFF), QColor(0x08, 0x30, 0x6B)}},
    };
    if (auto it = kNamed.find(scheme); it != kNamed.end()) {
        return it->second;
    }
    std::vector<QColor> stops;
    // Empty parts are skipped, so a doubled or trailing '-' does no harm.
    for (const QString& part : QString::fromStdString(scheme).split('-', Qt::SkipEmptyParts)) {
        const QColor color = QColor::fromString(part.trimmed());
        if (!color.isValid()) {
            return kNamed.at("Black to White");
        }
        stops.push_back(color);
    }
    return stops.size() >= 2 ? stops : kNamed.at("Black to White");
}

} // namespace

QColor ToQColor(const host::Color& color) { return QColor(color.red, color.green, color.blue); }

QPen PenOf(const host::Symbol& line)
{
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                           Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
    // The style indexes kStyles, so it is clamped first: -1 draws solid and 9 draws nothing.
    const int style = std::clamp(line.style, 0, 5);
    QPen pen(ToQColor(line.color));
    pen.setStyle(kStyles[style]);
    // A width of 3 points gives 4 pixels; 0.4 points would give about 0.53 and is raised to 1.
    pen.setWidthF(std::max(1.0, PointsToPixels(line.width)));
    pen.setCosmetic(true); // widths are screen pixels whatever the map's scale
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QBrush BrushOf(const host::Symbol& fill)
{
    switch (fill.style) {
    case 0:
        return QBrush(ToQColor(fill.color));
    case 1:
        return Qt::NoBrush;
    case 2:
        return QBrush(ToQColor(fill.color), Qt::HorPattern);
    case 3:
        return QBrush(ToQColor(fill.color), Qt::VerPattern);
    case 4:
        return QBrush(ToQColor(fill.color), Qt::FDiagPattern);
    case 5:
        return QBrush(ToQColor(fill.color), Qt::BDiagPattern);
    case 6:
        return QBrush(ToQColor(fill.color), Qt::CrossPattern);
    // Takes style 7 and every number outside 0 to 6, negative ones included.
    default:
        return QBrush(ToQColor(fill.color), Qt::DiagCrossPattern);
    }
}

void DrawMarker(QPainter& painter, const host::Symbol& marker, const QPointF& at)
{
    const double size = std::max(2.0, PointsToPixels(marker.size));
    const double half = size / 2;
    // Device y grows downwards, so the y offset is negated: a positive one moves the marker up.
    const QPointF centre =
        at + QPointF(PointsToPixels(marker.xOffset), -PointsToPixels(marker.yOffset));
    const QColor color = ToQColor(marker.color);
    painter.save();
    painter.setPen(QPen(color.darker(160), 1));
    painter.setBrush(color);
    switch (marker.style) {
    case 1: // square
        painter.drawRect(QRectF(centre.x() - half, centre.y() - half, size, size));
        break;
    case 2: // cross
        // Lines have no inside to fill, so the pen takes the marker's own colour in place of the
        // darker outline.
        painter.setPen(QPen(color, 1.5));
        painter.drawLine(QPointF(centre.x() - half, centre.y()),
                         QPointF(centre.x() + half, centre.y()));
        painter.drawLine(QPointF(centre.x(), centre.y() - half),
                         QPointF(centre.x(), centre.y() + half));
        break;
    case 3: // x
        painter.setPen(QPen(color, 1.5));
        painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
        painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
        break;
    case 4: { // diamond
        const QPolygonF diamond{centre + QPointF(0, -half), centre + QPointF(half, 0),
                                centre + QPointF(0, half), centre + QPointF(-half, 0)};
        painter.drawPolygon(diamond);
        break;
    }
    // Style 0 and unknown styles draw a circle.
    default:
        painter.drawEllipse(centre, half, half);
        break;
    }
    painter.restore();
}

host::Symbol DefaultSymbol(host::SymbolKind kind, const std::string& layerName)
{
    // std::hash need only agree with itself within one run of the program, so the colour must not
    // be stored or compared between runs. The remainder picks one of twelve colours (a hash of 25
    // gives index 1), so two layers can share one.
    const std::size_t hash = std::hash<std::string>{}(layerName);
    const QColor color(kDefaultColors[hash % std::size(kDefaultColors)]);
    const host::Color base{color.red(), color.green(), color.blue(), true};
    switch (kind) {
    case host::SymbolKind::Marker:
        return *host::Symbol::SimpleMarker(
            {color.darker(200).red(), color.darker(200).green(), color.darker(200).blue(), true},
            6);
    case host::SymbolKind::Line: {
        const QColor line = color.darker(220);
        return *host::Symbol::SimpleLine({line.red(), line.green(), line.blue(), true}, 1);
    }
    // The outline's 0.4 points reach the screen as PenOf's one-pixel minimum.
    default:
        return *host::Symbol::SimpleFill(base, 0,
                                         host::Symbol::SimpleLine({110, 110, 110, true}, 0.4));
    }
}

std::vector<QColor> StretchColors(const std::string& scheme)
{
    const std::vector<QColor> stops = Stops(scheme);
    std::vector<QColor> colors;
    colors.reserve(kStretchColors);
    const int segments = static_cast<int>(stops.size()) - 1;
    // Each pair of stops is a two-colour ramp of the host's, so its ends stay exact.
    for (int segment = 0; segment < segments; ++segment) {
        // Integer division spreads the positions, and a segment's last equals the next one's
        // first. Four stops give 0 to 85, 85 to 170 and 170 to 255, each a ramp of 86 colours.
        const int first = segment * (kStretchColors - 1) / segments;
        const int last = (segment + 1) * (kStretchColors - 1) / segments;
        host::ColorRamp ramp;
        const QColor& from = stops[static_cast<std::size_t>(segment)];
        const QColor& to = stops[static_cast<std::size_t>(segment) + 1];
        ramp.FromColor = {from.red(), from.green(), from.blue(), true};
        ramp.ToColor = {to.red(), to.green(), to.blue(), true};
        ramp.Size = last - first + 1;
        ramp.CreateRamp();
        // Later segments skip their first colour, the stop already added by the segment before: 86
        // + 85 + 85 = 256.
        for (int i = segment == 0 ? 0 : 1; i < ramp.Size; ++i) {
            colors.push_back(ToQColor(ramp.ColorAt(i)));
        }
    }
    return colors;
}

} // namespace platform::ui::qt
