/*
 * Draws a small picture of the whole map into an image and marks on it the extent the main view
 * shows. Render does the work: it gathers the data's extent, borrows the map's own display for the
 * drawing, puts it back and then draws the marker. SetMap, Redraw, Reload and a resize all lead to
 * Render, while paintEvent only copies the finished image. The panel's own painter keeps what it
 * read between drawings until Reload or another map drops it.
 */
#include "platform/ui/qt/OverviewPanel.h"

#include "platform/host/Map.h"
#include "platform/host/OverviewWindow.h"
#include "platform/ui/qt/SymbolStyle.h"

#include <QPaintEvent>
#include <QPainter>

namespace platform::ui::qt
{

namespace
{

// Puts a display back as it was, however the drawing in between ends.
class DisplayRestore
{
  public:
    // Takes the state at construction, so it must be created before the display is changed. It
    // holds a reference, and the display has to outlive it.
    explicit DisplayRestore(host::DisplayTransformation& display)
        : m_display(display), m_bounds(display.Bounds()), m_width(display.DeviceWidth()),
          m_height(display.DeviceHeight())
    {
    }
    ~DisplayRestore()
    {
        m_display.SetBounds(m_bounds);
        m_display.SetDeviceFrame(m_width, m_height);
    }
    // A copy would restore the display a second time, at a moment nobody chose.
    DisplayRestore(const DisplayRestore&) = delete;
    DisplayRestore& operator=(const DisplayRestore&) = delete;

  private:
    host::DisplayTransformation& m_display;
    host::Extent m_bounds;
    int m_width;
    int m_height;
};

} // namespace

OverviewPanel::OverviewPanel(std::shared_ptr<host::OverviewWindow> overview, QWidget* parent)
    : QWidget(parent), m_overview(std::move(overview))
{
    setMinimumSize(120, 90);
    setWindowTitle(tr("Overview"));
}

OverviewPanel::~OverviewPanel() = default;

void OverviewPanel::SetMap(std::shared_ptr<host::Map> map)
{
    // Setting the same map again keeps what was read and only redraws.
    if (map != m_map)
        m_painter.Forget();
    m_map = std::move(map);
    Redraw();
}

void OverviewPanel::Redraw()
{
    Render();
    update();
}

void OverviewPanel::Reload()
{
    m_painter.Forget();
    Redraw();
}

void OverviewPanel::Render()
{
    // Cleared first, so each early return below leaves an empty area and not the one from the last
    // drawing.
    m_areaOfInterest = {};
    // A widget without size would give a null image, which cannot be painted on, so at least one
    // pixel is kept.
    m_image = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::white);
    if (!m_map)
        return;

    host::DisplayTransformation& display = m_map->Display();
    // Has to be read before the display is borrowed below; afterwards it would be the overview's
    // own extent.
    const host::Extent shown = display.VisibleBounds();
    host::Extent full;
    // Visibility is not asked, so hidden layers count too and switching a layer on or off does not
    // change the overview's scale. Groups are skipped, as their members are in the list
    // themselves.
    for (const auto& layer : m_map->AllLayers())
        if (layer->Kind() != host::LayerKind::Group)
            full = full.Union(m_painter.DataExtent(*layer));
    if (full.IsEmpty())
        full = m_map->FullExtent();
    // What the view shows stays inside the overview even when it reaches past the data.
    full = full.Union(shown);
    if (full.IsEmpty())
        return;
    // A margin of 2 percent on each side: data 1000 wide gets 20 left and right and is shown 1040
    // wide.
    const double dx = full.Width() * 0.02;
    const double dy = full.Height() * 0.02;
    full = {full.xMin - dx, full.yMin - dy, full.xMax + dx, full.yMax + dy};

    QPainter painter(&m_image);
    QTransform toDevice;
    {
        // The map is drawn at the overview's extent and size on the map's own display, which
        // is put back before anything else can look at it.
        const DisplayRestore restore(display);
        display.SetBounds(full);
        display.SetDeviceFrame(m_image.width(), m_image.height());
        m_painter.Paint(painter, *m_map);
        // Taken while the display still has the overview's extent and size. After the block it
        // would describe the main view, and the marker would be misplaced.
        toDevice = DeviceTransform(display);
    }
    if (shown.IsEmpty() || !m_overview)
        return;
    m_areaOfInterest =
        toDevice.mapRect(QRectF(QPointF(shown.xMin, shown.yMin), QPointF(shown.xMax, shown.yMax)))
            .normalized();
    const host::Symbol& symbol = *m_overview->AreaOfInterestSymbol();
    painter.setPen(symbol.outline ? PenOf(*symbol.outline) : QPen(Qt::NoPen));
    painter.setBrush(BrushOf(symbol));
    painter.drawRect(m_areaOfInterest);
}

void OverviewPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

// The image has the size of the widget, so a new size needs a new drawing and not just a repaint.
void OverviewPanel::resizeEvent(QResizeEvent*) { Redraw(); }

} // namespace platform::ui::qt
