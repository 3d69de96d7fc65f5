/*
 * Turns a host map into pixels on a QPainter. Paint flattens the layer tree, opens the layers'
 * data on the calling thread, renders the layers into separate images on worker threads, then lays
 * down the images, the labels and the map's graphics in that order. Sources are cached under keys
 * built from file time, file size and the layer settings that shape what is read, so a later
 * drawing reuses them until Forget drops them. Features, labels and graphics share the mapping
 * from DeviceTransform, which keeps them aligned. A layer's failure becomes text for Problem
 * instead of ending the drawing.
 */
#include "platform/ui/qt/MapPainter.h"

#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/ui/qt/FeatureSource.h"
#include "platform/ui/qt/RasterSource.h"
#include "platform/ui/qt/SymbolStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <future>
#include <system_error>
#include <vector>

namespace platform::ui::qt
{

namespace
{

const QColor kSelectionColor(0, 255, 255);

// The leaf layers to draw, bottom first: index 0 of a map or group is on top.
void CollectDrawn(const std::vector<std::shared_ptr<host::Layer>>& layers,
                  std::vector<std::shared_ptr<host::Layer>>& drawn)
{
    // Walking backwards puts the lowest layer first, so later entries paint over earlier ones. For
    // the list A, group(B, C), D the result is D, C, B, A.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const auto& layer = *it;
        // The test comes before the descent into a group, so a hidden group hides its members
        // whatever their own visibility says.
        if (!layer || !layer->Visible()) {
            continue;
        }
        if (layer->Kind() == host::LayerKind::Group) {
            CollectDrawn(layer->Members(), drawn);
        } else if (layer->Kind() == host::LayerKind::Raster ||
                   layer->Kind() == host::LayerKind::Feature) {
            drawn.push_back(layer);
        }
    }
}

// Turns a caught exception into the text kept for Problem. The pointer must hold an exception,
// since rethrowing is the way to get back at its type.
std::string Describe(const std::exception_ptr& error)
{
    try {
        // Error derives from std::exception, so its handler has to stand first; otherwise what()
        // would be used and Description() never reached.
        std::rethrow_exception(error);
    } catch (const Error& failure) {
        return failure.Description();
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

// A file's identity for the caches: a grid or a geodatabase rewritten by a command reads anew.
std::string Stamp(const std::filesystem::path& path)
{
    std::error_code error;
    // The overloads with an error code keep a missing path from throwing here: it gets a stamp
    // like any other, and the failure surfaces when the data is opened.
    const auto time = std::filesystem::last_write_time(path, error);
    const auto size = std::filesystem::file_size(path, error);
    // The error tested here is that of the size query, as the second call overwrites the first
    // one's result. A path with no file size, such as a folder on many systems, counts as 0 and is
    // told apart by its time alone.
    return path.string() + "|" + std::to_string(time.time_since_epoch().count()) + "|" +
           std::to_string(error ? 0 : size);
}

// Picks the renderer's symbol for one feature, or null when there is none. PaintFeatures reads
// null in two ways: without a renderer or with a simple one it falls back to the default symbol,
// with a classifying one it leaves the feature out.
std::shared_ptr<host::Symbol> SymbolFor(const host::Renderer* renderer, const DrawnFeature& feature)
{
    if (renderer == nullptr) {
        return nullptr;
    }
    switch (renderer->kind) {
    case host::RendererKind::UniqueValue:
        return renderer->SymbolOf(feature.value);
    case host::RendererKind::ClassBreaks: {
        bool ok = false;
        // The value arrives as text and must parse as a number in full. An empty or non-numeric
        // value, or a number that ClassOf puts in no class, ends as null and the feature is not
        // drawn.
        const double value = QString::fromStdString(feature.value).toDouble(&ok);
        const auto index = ok ? renderer->ClassOf(value) : std::nullopt;
        return index ? renderer->breaks[static_cast<std::size_t>(*index)].symbol : nullptr;
    }
    default:
        return renderer->symbol;
    }
}

// A path on the display: vertices that fall within half a pixel of the last one kept are
// left out, which is what a grid's stair-stepped boundaries mostly are at a small scale.
QPolygonF OnDisplay(const QTransform& toDevice, const QPolygonF& part, bool closed)
{
    QPolygonF shown;
    shown.reserve(std::min<qsizetype>(part.size(), 4096));
    for (qsizetype i = 0; i < part.size(); ++i) {
        // Distances are measured in pixels from the last kept vertex, not from the previous one,
        // so many tiny steps still add up. With x at 10.0, 10.3 and 10.6 on one row, 10.3 is
        // dropped (0.3 away) and 10.6 is kept (0.6 away).
        const QPointF point = toDevice.map(part[i]);
        // The end vertex stays however close it is, so a thinned line still reaches its true end
        // and a ring its closing point.
        const bool last = i + 1 == part.size();
        if (shown.isEmpty() || last || std::fabs(point.x() - shown.back().x()) >= 0.5 ||
            std::fabs(point.y() - shown.back().y()) >= 0.5) {
            shown << point;
        }
    }
    if (closed && shown.size() < 3) {
        shown.clear(); // a ring smaller than a pixel draws nothing
    }
    return shown;
}

// Draws one feature in pixels. The kind is that of the geometry and decides how the shape is
// traced, while the symbol may be of another kind: a polygon given a line symbol gets its outline
// and no fill, which is how the selection highlight works.
void PaintShape(QPainter& painter, const QTransform& toDevice, host::SymbolKind kind,
                const host::Symbol& symbol, const DrawnFeature& feature)
{
    if (kind == host::SymbolKind::Marker) {
        for (const QPointF& point : feature.points) {
            DrawMarker(painter, symbol, toDevice.map(point));
        }
        return;
    }
    if (kind == host::SymbolKind::Line) {
        painter.setPen(PenOf(symbol));
        painter.setBrush(Qt::NoBrush);
        for (const QPolygonF& part : feature.parts) {
            painter.drawPolyline(OnDisplay(toDevice, part, false));
        }
        return;
    }
    // All rings go into one path, because the odd-even rule only works between rings of the same
    // path: a ring inside another cuts a hole, and a third inside that one is filled again.
    // Drawing ring by ring would paint the holes over.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF& ring : feature.parts) {
        const QPolygonF shown = OnDisplay(toDevice, ring, true);
        if (!shown.isEmpty()) {
            path.addPolygon(shown);
            path.closeSubpath();
        }
    }
    if (symbol.kind == host::SymbolKind::Fill) {
        painter.setBrush(BrushOf(symbol));
        // The brush and pen are both set on each call, since the painter still carries those of
        // the feature drawn before. A fill without an outline needs the explicit empty pen, or it
        // would be edged with the last one.
        painter.setPen(symbol.outline ? PenOf(*symbol.outline) : QPen(Qt::NoPen));
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(PenOf(symbol));
    }
    painter.drawPath(path);
}

} // namespace

// Built from the display's current state, so the result is out of date once its bounds or frame
// change.
QTransform DeviceTransform(const host::DisplayTransformation& display)
{
    const host::Extent visible = display.VisibleBounds();
    const double units = display.UnitsPerPixel();
    // A display with no usable scale gives the identity instead of a division by zero.
    if (units <= 0) {
        return {};
    }
    // The negative y scale turns the map's upward axis into the device's downward one, and the
    // offsets put the top left corner of the visible extent at pixel (0, 0). With xMin 1000, yMax
    // 500 and 2 units per pixel, the map point (1010, 480) lands at x = 505 - 500 = 5 and y = -240
    // + 250 = 10.
    return QTransform(1 / units, 0, 0, -1 / units, -visible.xMin / units, visible.yMax / units);
}

// Every point is mapped to pixels first, so pen widths, marker sizes and fonts below are not
// scaled by the map. The painter must therefore be in device pixels itself; its state is saved and
// restored around the call.
void PaintDrawCall(QPainter& painter, const host::DisplayTransformation& display,
                   const host::DrawCall& call)
{
    const QTransform toDevice = DeviceTransform(display);
    const host::Symbol& symbol = call.symbol;
    QPolygonF points;
    for (const auto& point : call.points) {
        points << toDevice.map(QPointF(point.x, point.y));
    }
    painter.save();
    switch (call.kind) {
    case host::DrawKind::Point:
    case host::DrawKind::Multipoint:
        for (const QPointF& point : points) {
            DrawMarker(painter, symbol, point);
        }
        break;
    case host::DrawKind::Polyline:
        // A symbol of another kind has no line settings to follow, so only its colour is used,
        // with Qt's default pen width.
        painter.setPen(symbol.kind == host::SymbolKind::Line ? PenOf(symbol)
                                                             : QPen(ToQColor(symbol.color)));
        painter.drawPolyline(points);
        break;
    case host::DrawKind::Polygon:
    case host::DrawKind::Rectangle: {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        if (call.kind == host::DrawKind::Rectangle && points.size() >= 2) {
            // The two points may be any opposite corners, and the flipped y axis turns a lower
            // left corner into the lower edge on the device, so the rectangle is normalized.
            // Points past the second are ignored.
            path.addRect(QRectF(points[0], points[1]).normalized());
        } else {
            std::vector<std::size_t> starts = call.ringStarts;
            if (starts.empty()) {
                starts.push_back(0);
            }
            // The point count is added as a closing entry, so each ring runs from its own start to
            // the next one. Starts 0 and 4 with 9 points become 0, 4, 9: a ring of 4 points, then
            // one of 5. Without starts the whole list is a single ring.
            starts.push_back(static_cast<std::size_t>(points.size()));
            for (std::size_t ring = 0; ring + 1 < starts.size(); ++ring) {
                path.addPolygon(
                    points.mid(static_cast<qsizetype>(starts[ring]),
                               static_cast<qsizetype>(starts[ring + 1] - starts[ring])));
                path.closeSubpath();
            }
        }
        if (symbol.kind == host::SymbolKind::Fill) {
            painter.fillPath(path, BrushOf(symbol));
            if (symbol.outline) {
                painter.strokePath(path, PenOf(*symbol.outline));
            }
        } else {
            painter.strokePath(path, PenOf(symbol));
        }
        break;
    }
    case host::DrawKind::Text:
        // The first point is where the text's baseline begins, as drawText takes it; further
        // points have no effect, and a call with no points draws nothing.
        if (!points.isEmpty()) {
            QFont font(QString::fromStdString(symbol.fontName));
            font.setPointSizeF(symbol.size > 0 ? symbol.size : 8);
            font.setBold(symbol.bold);
            painter.setFont(font);
            painter.setPen(ToQColor(symbol.color));
            painter.drawText(points.front(), QString::fromStdString(call.text));
        }
        break;
    }
    painter.restore();
}

std::filesystem::path RasterPath(const host::DataSource& source)
{
    std::filesystem::path path = std::filesystem::path(source.workspace) / source.dataset;
    // The dataset "dem" in "/data" becomes "/data/dem.tif". Whatever follows the last dot in the
    // name counts as its extension, and then nothing is added.
    if (!path.has_extension()) {
        path += ".tif";
    }
    return path;
}

MapPainter::MapPainter() = default;
MapPainter::~MapPainter() = default;

// Returns the cached source for the layer's file, opening it on first use. A rewritten file has a
// new stamp and so a new entry; the old entry stays until Forget, and its cells go on counting in
// RasterCellsRead.
std::shared_ptr<RasterSource> MapPainter::Raster(const host::Layer& layer)
{
    const auto path = RasterPath(layer.Source());
    const std::string key = Stamp(path);
    // The empty slot is made before the source is built. If the constructor throws, the slot stays
    // null and the next call tries again instead of returning a broken entry.
    auto& slot = m_rasters[key];
    if (!slot) {
        slot = std::make_shared<RasterSource>(path);
    }
    return slot;
}

// Returns the cached features for this layer as it is set up now. Each setting passed to
// FeatureSource is also part of the key, so a setting added to one must be added to the other, or
// a changed layer would be drawn from stale features.
std::shared_ptr<FeatureSource> MapPainter::Features(const host::Layer& layer)
{
    const host::DataSource& source = layer.Source();
    const auto& renderer = layer.GetRenderer();
    // A simple renderer does not look at values, so its field is left out of both the reading and
    // the key; changing it does not cause another read.
    const std::string field =
        renderer && renderer->kind != host::RendererKind::Simple ? renderer->field : "";
    // A joined table's store is part of what is read: a new step written there reads anew.
    std::string key = Stamp(source.workspace) + "\n" + source.dataset + "\n" +
                      layer.DefinitionQuery() + "\n" + field + "\n" + layer.DisplayField();
    for (const auto& join : layer.Joins()) {
        key += "\n" + Stamp(join.table.workspace) + "|" + join.table.dataset + "|" +
               join.fromField + "|" + join.toField;
    }
    auto& slot = m_features[key];
    if (!slot) {
        // Workspaces are keyed by path alone, so layers over one store share one opened workspace,
        // also with DefaultSymbolOf. As with the source slot, a failed Open leaves null behind and
        // is tried again.
        auto& workspace = m_workspaces[source.workspace];
        if (!workspace) {
            workspace = gdb::Workspace::Open(source.workspace);
        }
        slot = std::make_shared<FeatureSource>(
            workspace, source, layer.Joins(), layer.DefinitionQuery(), field, layer.DisplayField());
    }
    return slot;
}

void MapPainter::Paint(QPainter& painter, host::Map& map)
{
    // The reasons kept for Problem belong to one drawing only. They are keyed by the layer's
    // address, which serves for lookup and is not followed.
    m_problems.clear();
    const host::DisplayTransformation& display = map.Display();
    const host::Extent visible = display.VisibleBounds();
    const double units = display.UnitsPerPixel();
    const QSize frame(display.DeviceWidth(), display.DeviceHeight());
    std::vector<std::shared_ptr<host::Layer>> drawn;
    CollectDrawn(map.Layers(), drawn);

    // Every layer is drawn on an image of its own on all cores at once (the data is opened and
    // read here first, on this thread); the painter then lays the images in order.
    std::vector<std::future<RasterImage>> images(drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const auto& layer = drawn[i];
        if (units <= 0) {
            break;
        }
        if (!layer->Valid()) {
            m_problems[layer.get()] = "Its data cannot be found: " + layer->Source().workspace +
                                      " " + layer->Source().dataset + ".";
            continue;
        }
        try {
            auto renderer = layer->GetRenderer();
            if (layer->Kind() == host::LayerKind::Raster) {
                auto source = Raster(*layer);
                // The task holds its own share of the source and renderer, so they outlive any
                // change to the caches while it runs. The extent and scale are copied, and nothing
                // of the painter is touched: only the calling thread paints on it.
                images[i] = std::async(std::launch::async, [source, renderer, visible, units] {
                    return source->Render(visible, units, renderer.get());
                });
                continue;
            }
            auto source = Features(*layer);
            // The name and selection are copied, but the display is held by reference. That works
            // because a future from std::async waits for its task when destroyed, so no task
            // outlives this call; the display must not be changed until all of them are done.
            images[i] = std::async(std::launch::async, [source, renderer, frame, &display,
                                                        name = layer->Name(),
                                                        selection = layer->Selection()] {
                RasterImage image{QImage(frame, QImage::Format_ARGB32_Premultiplied),
                                  QRectF(QPointF(0, 0), QSizeF(frame))};
                // A new QImage holds undefined pixels; without the clearing, leftovers would cover
                // the layers beneath.
                image.image.fill(Qt::transparent);
                QPainter on(&image.image);
                PaintFeatures(on, *source, renderer.get(), name, selection, display);
                return image;
            });
        } catch (...) {
            m_problems[layer.get()] = Describe(std::current_exception());
        }
    }
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (!images[i].valid()) {
            continue;
        }
        try {
            // Waits for this layer's task and rethrows its exception here, on the calling thread,
            // where m_problems can be written without a lock.
            const RasterImage image = images[i].get();
            if (image.image.isNull()) {
                continue;
            }
            // The sizes may differ by less than a pixel, so a target 799.6 wide for an image of
            // 800 is not rescaled; the corner is rounded to a whole pixel instead.
            if (std::fabs(image.target.width() - image.image.width()) < 1 &&
                std::fabs(image.target.height() - image.image.height()) < 1) {
                // A cell a pixel: laid down as it is, which is much faster than scaling.
                painter.drawImage(image.target.topLeft().toPoint(), image.image);
            } else {
                painter.drawImage(image.target, image.image);
            }
        } catch (...) {
            m_problems[drawn[i].get()] = Describe(std::current_exception());
        }
    }
    // Labels wait until every layer's image is down, so no layer covers another's labels. Layers
    // that already have a problem are left out, which also keeps the first reason from being
    // replaced.
    for (const auto& layer : drawn) {
        if (layer->Kind() == host::LayerKind::Feature && m_problems.count(layer.get()) == 0 &&
            !layer->DisplayField().empty()) {
            try {
                PaintLabels(painter, *layer, map);
            } catch (...) {
                m_problems[layer.get()] = Describe(std::current_exception());
            }
        }
    }
    // The map's own graphics lie above its layers.
    for (const auto& element : map.Graphics().Elements()) {
        // Elements without a symbol have nothing to be drawn with, and a map frame is not drawn as
        // a graphic.
        if (!element || !element->symbol || element->kind == host::ElementKind::MapFrame) {
            continue;
        }
        host::DrawCall call;
        call.symbol = *element->symbol;
        call.points = element->points;
        call.ringStarts = element->ringStarts;
        call.text = element->text;
        // Any kind not named here is drawn as a polygon, so a new element kind with another shape
        // needs its own case.
        call.kind = element->kind == host::ElementKind::Marker ? host::DrawKind::Point
                    : element->kind == host::ElementKind::Line ? host::DrawKind::Polyline
                    : element->kind == host::ElementKind::Text ? host::DrawKind::Text
                                                               : host::DrawKind::Polygon;
        PaintDrawCall(painter, display, call);
    }
}

// Runs on a worker thread from Paint, with a painter of its own. The selection must be sorted
// ascending, since it is searched by halving.
void PaintFeatures(QPainter& painter, const FeatureSource& source, const host::Renderer* renderer,
                   const std::string& layerName, const std::vector<std::int64_t>& selection,
                   const host::DisplayTransformation& display)
{
    const QTransform toDevice = DeviceTransform(display);
    const host::Extent visible = display.VisibleBounds();
    // The view is kept in map units, the same as the features' bounds, so features out of sight
    // are dropped before any vertex is mapped.
    const QRectF view(QPointF(visible.xMin, visible.yMin), QPointF(visible.xMax, visible.yMax));
    const host::Symbol fallback = DefaultSymbol(source.Kind(), layerName);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const DrawnFeature& feature : source.Features()) {
        // Qt reports no intersection for a rectangle without width or height, which is what a
        // single point's bounds are; the second test lets such points through.
        if (!feature.bounds.intersects(view) && !view.contains(feature.bounds.topLeft())) {
            continue;
        }
        const auto symbol = SymbolFor(renderer, feature);
        if (renderer != nullptr && renderer->kind != host::RendererKind::Simple && !symbol) {
            continue; // a value with no class and no default symbol is not drawn
        }
        PaintShape(painter, toDevice, source.Kind(), symbol ? *symbol : fallback, feature);
    }
    // The selection is drawn over the layer, in the host's selection colour.
    if (!selection.empty()) {
        host::Symbol highlight;
        // A polygon or line layer gets a line symbol 2 wide, so selected polygons are outlined and
        // their own fill stays visible; points get a marker of size 8. Width and size each matter
        // to one of the two only.
        highlight.color = {kSelectionColor.red(), kSelectionColor.green(), kSelectionColor.blue(),
                           true};
        highlight.kind = source.Kind() == host::SymbolKind::Marker ? host::SymbolKind::Marker
                                                                   : host::SymbolKind::Line;
        highlight.width = 2;
        highlight.size = 8;
        // This second pass comes after all ordinary features, so no neighbour covers a highlight.
        // It does not ask the renderer, so a selected feature is outlined even when its value has
        // no class.
        for (const DrawnFeature& feature : source.Features()) {
            if (std::binary_search(selection.begin(), selection.end(), feature.oid)) {
                PaintShape(painter, toDevice, source.Kind(), highlight, feature);
            }
        }
    }
    painter.restore();
}

void MapPainter::PaintLabels(QPainter& painter, const host::Layer& layer, const host::Map& map)
{
    // Finds the same cached source the layer was drawn from as long as its settings and file
    // stamps are unchanged, so labels cost no second read.
    const auto source = Features(layer);
    const QTransform toDevice = DeviceTransform(map.Display());
    QFont font("DejaVu Sans");
    font.setPointSizeF(8);
    painter.save();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (const DrawnFeature& feature : source->Features()) {
        if (feature.label.empty()) {
            continue;
        }
        const QString text = QString::fromStdString(feature.label);
        const QPointF at = toDevice.map(feature.labelAt);
        // Centres the text on its anchor: half its width to the left, and the baseline half the
        // ascent below. A label 40 wide with an ascent of 10, anchored at (100, 50), starts at
        // (80, 55).
        const QPointF origin(at.x() - metrics.horizontalAdvance(text) / 2,
                             at.y() + metrics.ascent() / 2);
        // A light halo keeps labels readable on any fill.
        QPainterPath path;
        path.addText(origin, font, text);
        // The stroke is centred on the letters' edges, so half of its 3 pixels falls inside them.
        // Filling afterwards covers that half; the other way round the letters would come out
        // thinner.
        painter.strokePath(path, QPen(QColor(255, 255, 255, 200), 3));
        painter.fillPath(path, Qt::black);
    }
    painter.restore();
}

std::string MapPainter::Problem(const host::Layer& layer) const
{
    auto it = m_problems.find(&layer);
    return it == m_problems.end() ? std::string{} : it->second;
}

void MapPainter::Forget()
{
    // Must come before the caches are cleared, as the count is summed from the live sources. The
    // sum already includes earlier forgotten cells, hence the assignment: 100 forgotten and 40
    // live give 140, and the total is still 140 after the clearing.
    m_forgottenCells = RasterCellsRead();
    m_rasters.clear();
    m_features.clear();
    m_shapeKinds.clear();
    m_workspaces.clear();
}

std::int64_t MapPainter::RasterCellsRead() const
{
    std::int64_t cells = m_forgottenCells;
    for (const auto& [key, source] : m_rasters) {
        cells += source->CellsRead();
    }
    return cells;
}

// Reads through the same caches as Paint, so asking for an extent may open the data. Groups, and
// layers whose opening throws an Error, answer with the layer's own area of interest; other
// exceptions pass on to the caller.
host::Extent MapPainter::DataExtent(const host::Layer& layer)
{
    try {
        if (layer.Kind() == host::LayerKind::Raster) {
            return Raster(layer)->Bounds();
        }
        if (layer.Kind() == host::LayerKind::Feature) {
            return Features(layer)->Bounds();
        }
    } catch (const Error&) {
    }
    return layer.AreaOfInterest();
}

std::optional<host::Symbol> MapPainter::DefaultSymbolOf(const host::Layer& layer)
{
    const auto& renderer = layer.GetRenderer();
    // Passes only valid feature layers for which SymbolFor would give null and PaintFeatures would
    // use its fallback. A classifying renderer is excluded, because there null means not drawn.
    if (layer.Kind() != host::LayerKind::Feature || !layer.Valid() ||
        (renderer && (renderer->kind != host::RendererKind::Simple || renderer->symbol))) {
        return std::nullopt;
    }
    try {
        const host::DataSource& source = layer.Source();
        // Only the shape type is needed, so the key leaves out query, field and joins, and the
        // features themselves are not read. The kind is stored after a successful open, so a
        // failure is tried again next time.
        const std::string key = Stamp(source.workspace) + "\n" + source.dataset;
        auto kind = m_shapeKinds.find(key);
        if (kind == m_shapeKinds.end()) {
            auto& workspace = m_workspaces[source.workspace];
            if (!workspace) {
                workspace = gdb::Workspace::Open(source.workspace);
            }
            kind =
                m_shapeKinds
                    .emplace(key,
                             SymbolKindOf(workspace->OpenFeatureClass(source.dataset)->ShapeType()))
                    .first;
        }
        return DefaultSymbol(kind->second, layer.Name());
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace platform::ui::qt
