/*
 * Paints a map through two off-screen images and turns mouse, wheel and key input into calls to
 * the host's tool or into navigation. Changes only mark the drawing stale; the next paint event
 * renders the map into m_base, copies it to m_screen and shows that copy. Draw calls from the
 * map's screen display are painted onto m_screen alone, so m_base stays the plain map. Panning and
 * zooming end in SetExtent, which changes the map's extent and asks for a redraw. While
 * m_rendering is set, the map's draw and content events do not start another reload.
 */
#include "platform/ui/qt/MapCanvas.h"

#include "platform/host/Application.h"
#include "platform/host/IActiveViewEvents.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MouseCursor.h"
#include "platform/ui/qt/MouseKeys.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace platform::ui::qt
{

namespace
{

// Serves as the distance that turns a press into a drag and as the size a zoom box must exceed on
// both sides.
constexpr int kDragPixels = 3;

} // namespace

// The map's events reach the canvas through this listener, which the map holds weakly.
class MapCanvas::Listener final : public host::IActiveViewEvents
{
  public:
    explicit Listener(MapCanvas& canvas) : m_canvas(canvas) {}
    void AfterDraw(std::intptr_t, int phase) override
    {
        if (m_canvas.m_rendering) {
            return; // a listener erasing while the canvas draws: the drawing is new anyway
        }
        if (phase == host::kPhaseGeography) {
            m_canvas.Reload();
        } else {
            m_canvas.Redraw();
        }
    }
    void SelectionChanged() override { m_canvas.Redraw(); }
    void ItemAdded() override { m_canvas.Reload(); }
    void ItemDeleted() override { m_canvas.Reload(); }
    void ContentsChanged() override
    {
        // A reload in the middle of a drawing would discard the data kept for that same drawing.
        if (!m_canvas.m_rendering) {
            m_canvas.Reload();
        }
    }

  private:
    MapCanvas& m_canvas;
};

MapCanvas::MapCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName("mapCanvas");
    // Without tracking, Qt sends moves only while a button is held; PointerAt and a hovering tool
    // need the others too.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to erase the background first, as paintEvent covers the widget with m_screen.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

MapCanvas::~MapCanvas() { DropMap(); }

void MapCanvas::DropMap()
{
    // The map is shared and can outlive the canvas. Its OnDraw callback captures this, and the
    // listener holds a reference to the canvas, so both are detached before the canvas goes or
    // takes another map.
    if (m_map) {
        m_map->Disconnect(m_listener);
        m_map->Screen().OnDraw = nullptr;
    }
}

void MapCanvas::SetMap(std::shared_ptr<host::Map> map)
{
    DropMap();
    m_map = std::move(map);
    m_listener = std::make_shared<Listener>(*this);
    if (m_map) {
        m_map->Connect(m_listener);
        m_map->Screen().OnDraw = [this](const host::DrawCall& call) { OnScreenDraw(call); };
        m_map->Display().SetDeviceFrame(std::max(1, width()), std::max(1, height()));
        if (m_map->GetExtent().IsEmpty()) {
            ZoomToFullExtent();
        }
    }
    Reload();
}

void MapCanvas::SetApplication(std::shared_ptr<host::Application> application)
{
    m_application = std::move(application);
}

void MapCanvas::SetExtent(const host::Extent& extent)
{
    // An empty extent leaves the view as it is, for example when zooming to a layer without data.
    if (!m_map || extent.IsEmpty()) {
        return;
    }
    m_map->SetExtent(extent);
    emit ExtentChanged();
    Redraw();
}

void MapCanvas::ZoomToFullExtent()
{
    if (!m_map) {
        return;
    }
    host::Extent full;
    for (const auto& layer : m_map->AllLayers()) {
        if (layer->Kind() != host::LayerKind::Group) {
            full = full.Union(m_painter.DataExtent(*layer));
        }
    }
    if (full.IsEmpty()) {
        full = m_map->FullExtent();
    }
    if (!full.IsEmpty()) {
        // A margin of 2 % keeps the data off the window's edges.
        const double dx = full.Width() * 0.02, dy = full.Height() * 0.02;
        // A width of 1000 gets 20 on either side and becomes 1040.
        SetExtent({full.xMin - dx, full.yMin - dy, full.xMax + dx, full.yMax + dy});
    }
}

void MapCanvas::ZoomToLayer(const host::Layer& layer) { SetExtent(m_painter.DataExtent(layer)); }

void MapCanvas::ZoomBy(double factor, const QPoint& fixed)
{
    if (!m_map || factor <= 0) {
        return;
    }
    const auto& display = m_map->Display();
    const host::MapPoint anchor = display.ToMapPoint(fixed.x(), fixed.y());
    const host::Extent visible = display.VisibleBounds();
    // Each side's distance to the anchor is divided by the factor, so the anchor keeps its
    // relative place. With x from 0 to 100, anchor 25 and factor 2, the result is 12.5 to 62.5:
    // half as wide, with 25 still a quarter of the way in. A factor of zero or less was refused
    // above, as it would divide by zero or flip the extent.
    SetExtent({anchor.x - (anchor.x - visible.xMin) / factor,
               anchor.y - (anchor.y - visible.yMin) / factor,
               anchor.x + (visible.xMax - anchor.x) / factor,
               anchor.y + (visible.yMax - anchor.y) / factor});
}

void MapCanvas::PanBy(const QPoint& pixels)
{
    if (!m_map) {
        return;
    }
    const double units = m_map->Display().UnitsPerPixel();
    const host::Extent visible = m_map->Display().VisibleBounds();
    // The extent moves against the drag in x; in y the sign stays, because pixels count downwards
    // and map units upwards. At 2 units a pixel, dragging 10 right and 5 down gives dx -20 and dy
    // +10.
    const double dx = -pixels.x() * units, dy = pixels.y() * units;
    SetExtent({visible.xMin + dx, visible.yMin + dy, visible.xMax + dx, visible.yMax + dy});
}

void MapCanvas::Reload()
{
    m_painter.Forget();
    Redraw();
}

void MapCanvas::Redraw()
{
    m_dirty = true;
    // update() only queues a paint, so several requests in a row end in one Render().
    update();
}

void MapCanvas::Render()
{
    // A widget without area still gets a 1 x 1 image, since a painter cannot work on an empty one.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    m_base = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_base.fill(Qt::white);
    if (m_map) {
        m_map->Display().SetDeviceFrame(size.width(), size.height());
        QPainter painter(&m_base);
        m_painter.Paint(painter, *m_map);
    }
    m_screen = m_base.convertToFormat(QImage::Format_RGB32);
    if (m_map) {
        // What listeners draw after each layer (a time step's label) goes onto this drawing,
        // so it stays through every redraw, pan and zoom. What was drawn on the screen display
        // before is gone from the window: its record goes too.
        m_map->Screen().ClearCalls();
        // Set after the old record is cleared, so calls made by listeners from here on are
        // recorded for the new drawing. OnScreenDraw paints them without asking for another
        // repaint.
        m_rendering = true;
        m_map->ItemsDrawn(host::kPhaseGeography);
        m_rendering = false;
    }
    // Cleared only after the listeners ran, so a redraw requested during this drawing does not
    // cause a second render.
    m_dirty = false;
    ++m_drawings;
    emit Drawn();
}

void MapCanvas::OnScreenDraw(const host::DrawCall& call)
{
    if (m_screen.size() != size()) {
        return; // nothing drawn yet: the next drawing starts clean anyway
    }
    QPainter painter(&m_screen);
    // Smoothed edges are blended, and drawing them a second time would not restore the pixels, so
    // XOR symbols are drawn with hard edges.
    painter.setRenderHint(QPainter::Antialiasing, call.symbol.rop2 == host::kRopCopyPen);
    if (call.symbol.rop2 == host::kRopXorPen || call.symbol.rop2 == host::kRopNotXorPen) {
        // Drawn twice, an XOR symbol leaves the screen as it was: a flash.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    }
    PaintDrawCall(painter, m_map->Display(), call);
    painter.end();
    if (!m_rendering) {
        update();
    }
}

void MapCanvas::paintEvent(QPaintEvent*)
{
    if (m_dirty || m_base.size() != size()) {
        Render();
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_screen);
    // The zoom box is painted on the widget and not into m_screen, so the next repaint removes it
    // without a new drawing.
    if (m_dragging && m_mode == Mode::ZoomIn) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(QRect(m_pressAt, m_dragFrom).normalized());
    }
}

void MapCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_map) {
        m_map->Display().SetDeviceFrame(std::max(1, width()), std::max(1, height()));
    }
    // Only a new size draws anew (the paint sees it); Qt repeats resize events for a widget
    // that is not shown, which must not wipe what tools drew.
    update();
}

bool MapCanvas::ToolActive() const
{
    // True only when an application is set, which lets callers use m_application without a check
    // of their own.
    return m_mode == Mode::Tool && m_application && m_application->CurrentTool();
}

void MapCanvas::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    m_pressAt = at;
    m_dragFrom = at;
    if (ToolActive() && event->button() != Qt::MiddleButton) {
        // The same path as a scripted click: the host gives its current tool device pixels.
        m_toolDown = true;
        m_application->MouseDown(ButtonsOf(event->button()), ShiftOf(event->modifiers()), at.x(),
                                 at.y());
        return;
    }
    if (event->button() == Qt::RightButton && m_application) {
        m_application->ContextMenu(at.x(), at.y());
    }
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_map) {
        const host::MapPoint point = m_map->Display().ToMapPoint(at.x(), at.y());
        emit PointerAt(point.x, point.y);
    }
    if (m_toolDown || (ToolActive() && event->buttons() == Qt::NoButton)) {
        m_application->MouseMove(ButtonsOf(event->buttons()), ShiftOf(event->modifiers()), at.x(),
                                 at.y());
        return;
    }
    if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) {
        if (!m_dragging && (at - m_pressAt).manhattanLength() >= kDragPixels) {
            m_dragging = true;
        }
        // In ZoomIn mode a left drag stretches the box instead of panning; the middle button pans
        // in every mode.
        if (m_dragging && (m_mode != Mode::ZoomIn || (event->buttons() & Qt::MiddleButton))) {
            PanBy(at - m_dragFrom); // the map follows the pointer
        }
        m_dragFrom = at;
        update();
    }
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_toolDown) {
        m_toolDown = false;
        m_application->MouseUp(ButtonsOf(event->button()), ShiftOf(event->modifiers()), at.x(),
                               at.y());
        return;
    }
    const bool dragged = m_dragging;
    m_dragging = false;
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (m_mode == Mode::ZoomIn) {
        const QRect box = QRect(m_pressAt, at).normalized();
        // QRect counts both end pixels: a drag from x 10 to 12 is 3 wide and too small, one to 13
        // is 4 and counts. Smaller boxes are treated as a click and zoom in by two.
        if (dragged && box.width() > kDragPixels && box.height() > kDragPixels && m_map) {
            const auto& display = m_map->Display();
            // The bottom left pixel gives the smallest map coordinates, because pixel rows count
            // downwards.
            const host::MapPoint a = display.ToMapPoint(box.left(), box.bottom());
            const host::MapPoint b = display.ToMapPoint(box.right(), box.top());
            SetExtent({a.x, a.y, b.x, b.y});
        } else {
            ZoomBy(2, at);
        }
    } else if (m_mode == Mode::ZoomOut && !dragged) {
        ZoomBy(0.5, at);
    }
    update();
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (ToolActive()) {
        m_application->DoubleClick();
        return;
    }
    // QWidget's default passes the event to mousePressEvent, so outside a tool the second press of
    // a quick pair counts as an ordinary press.
    QWidget::mouseDoubleClickEvent(event);
}

void MapCanvas::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120, so a notch up zooms by 1.25 and a notch down by 0.8. Finer devices
    // send parts of it: 60 is half a step, about 1.12.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        ZoomBy(std::pow(1.25, steps), event->position().toPoint());
    }
}

void MapCanvas::keyPressEvent(QKeyEvent* event)
{
    if (ToolActive()) {
        m_application->KeyDown(event->key(), ShiftOf(event->modifiers()));
        return;
    }
    // Without a tool the key goes to QWidget, which leaves it unhandled so that the parent widget
    // can have it.
    QWidget::keyPressEvent(event);
}

void MapCanvas::keyReleaseEvent(QKeyEvent* event)
{
    if (ToolActive()) {
        m_application->KeyUp(event->key(), ShiftOf(event->modifiers()));
        return;
    }
    QWidget::keyReleaseEvent(event);
}

} // namespace platform::ui::qt
