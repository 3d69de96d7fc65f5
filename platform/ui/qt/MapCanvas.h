#pragma once

#include "platform/host/Extent.h"
#include "platform/ui/qt/MapPainter.h"

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <memory>

namespace platform::host
{
class Application;
class IActiveViewEvents;
class Layer;
class Map;
} // namespace platform::host

namespace platform::ui::qt
{

/// The map display: draws a map (the focus map of the host's document) from the host's own
/// model, at the widget's size; what tools draw on the map's screen display goes onto the
/// display itself until the next drawing (drawing an XOR symbol twice restores it, which is
/// how a flash ends).
/// The mouse goes to the host's current tool in device pixels, as a scripted click does; with
/// no tool, or in pan and zoom modes, it pans and zooms; the wheel always zooms.
class MapCanvas : public QWidget
{
    Q_OBJECT

  public:
    enum class Mode { Tool, Pan, ZoomIn, ZoomOut };

    explicit MapCanvas(QWidget* parent = nullptr);
    ~MapCanvas() override;

    /// Shows a map (nullptr: none); the view keeps the map's extent, or shows its full extent
    /// when it has none.
    void SetMap(std::shared_ptr<host::Map> map);
    const std::shared_ptr<host::Map>& GetMap() const { return m_map; }
    /// The host whose current tool gets the mouse (none: the canvas only navigates).
    void SetApplication(std::shared_ptr<host::Application> application);
    void SetMode(Mode mode) { m_mode = mode; }
    Mode GetMode() const { return m_mode; }

    void ZoomToFullExtent();
    void ZoomToLayer(const host::Layer& layer);
    /// Zooms by a factor (2: in) keeping the map point under a pixel where it is.
    void ZoomBy(double factor, const QPoint& fixed);
    void PanBy(const QPoint& pixels);
    /// The data changed (a command ran, layers came or went): read it again and draw.
    void Reload();
    /// Draws again what is kept (the extent or the layers' display changed).
    void Redraw();

    /// The last drawing of the map without the tools' drawing over it.
    const QImage& MapImage() const { return m_base; }
    /// What the display shows: the drawing and the tools' drawing on it.
    const QImage& ScreenImage() const { return m_screen; }
    MapPainter& Painter() { return m_painter; }
    /// How many times the map was drawn (not counting repaints of a kept drawing).
    int Drawings() const { return m_drawings; }

  signals:
    /// The map was drawn anew (the table of contents shows the layers' problems).
    void Drawn();
    void ExtentChanged();
    /// The pointer is over a map point (the status bar shows it).
    void PointerAt(double x, double y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    class Listener;
    void Render();
    void SetExtent(const host::Extent& extent);
    void OnScreenDraw(const host::DrawCall& call);
    bool ToolActive() const;
    void DropMap();

    std::shared_ptr<host::Map> m_map;
    std::shared_ptr<host::Application> m_application;
    std::shared_ptr<Listener> m_listener;
    MapPainter m_painter;
    QImage m_base;
    QImage m_screen; // the drawing with what tools drew on it since
    bool m_dirty = true;
    bool m_rendering = false; // the map is being drawn: listeners' draws go on the new drawing
    int m_drawings = 0;
    Mode m_mode = Mode::Tool;
    QPoint m_pressAt;
    QPoint m_dragFrom;
    bool m_dragging = false;
    bool m_toolDown = false;
};

} // namespace platform::ui::qt
