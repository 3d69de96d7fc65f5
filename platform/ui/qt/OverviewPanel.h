#pragma once

#include "platform/ui/qt/MapPainter.h"

#include <QImage>
#include <QWidget>
#include <memory>

namespace platform::host
{
class Map;
class OverviewWindow;
} // namespace platform::host

namespace platform::ui::qt
{

/// The overview window's face: the map at the full extent of its data, with the extent the map
/// view shows drawn over it in the overview's area-of-interest symbol. It reads the map and
/// the view's extent when asked to draw again and changes neither.
class OverviewPanel : public QWidget
{
    Q_OBJECT

  public:
    explicit OverviewPanel(std::shared_ptr<host::OverviewWindow> overview,
                           QWidget* parent = nullptr);
    ~OverviewPanel() override;

    /// Shows a map (nullptr: none) and draws it again.
    void SetMap(std::shared_ptr<host::Map> map);
    /// The map or the view's extent changed: draw again.
    void Redraw();
    /// The data changed: read it again and draw.
    void Reload();

    const std::shared_ptr<host::OverviewWindow>& Model() const { return m_overview; }
    /// The last drawing: the map in small and the area of interest over it.
    const QImage& Image() const { return m_image; }
    /// Where the area of interest lies on the drawing, in pixels (empty when not drawn).
    const QRectF& AreaOfInterest() const { return m_areaOfInterest; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Render();

    std::shared_ptr<host::OverviewWindow> m_overview;
    std::shared_ptr<host::Map> m_map;
    MapPainter m_painter; // its own cache: the overview reads the data at its own resolution
    QImage m_image;
    QRectF m_areaOfInterest;
};

} // namespace platform::ui::qt
