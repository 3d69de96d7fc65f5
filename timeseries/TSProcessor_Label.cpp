// The step's label on the focus map: drawn in the upper-right corner of the visible extent after
// every item of the view is drawn, erased when the message changes and when the engine ends.
#include "framework/ProgWorkMgr.h"
#include "platform/host/Application.h"
#include "platform/host/DisplayTransformation.h"
#include "platform/host/HelpService.h"
#include "platform/host/IActiveViewEvents.h"
#include "platform/host/Map.h"
#include "platform/host/ScreenDisplay.h"
#include "platform/host/StatusBar.h"
#include "platform/host/Symbol.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/TSProcessor.h"

namespace timeseries
{

namespace host = platform::host;

namespace
{

/// Hands the focus map's after-item-draw events to the engine while it lives.
class LabelEvents final : public host::IActiveViewEvents
{
  public:
    explicit LabelEvents(TSProcessor& engine) : m_engine(&engine) {}
    void AfterItemDraw(int index, std::intptr_t, int phase) override
    {
        if (m_engine && !m_busy) {
            // Erasing asks for a redraw, which raises these events again: they are not ours.
            m_busy = true;
            // An exception must not pass into the host's event dispatch, and it must not skip the
            // reset of m_busy below, or every later event would be ignored.
            try {
                m_engine->ActiveViewAfterItemDraw(index, phase);
            } catch (...) {
            }
            m_busy = false;
        }
    }
    // After this an event that still arrives is dropped, so the host may hold the listener longer
    // than the engine lives.
    void Detach() { m_engine = nullptr; }

  private:
    TSProcessor* m_engine;
    bool m_busy = false;
};

/// Draws with the screen display, inside a drawing of its own unless one is open.
template <class Draw> void DrawOn(host::ScreenDisplay& display, Draw draw)
{
    // A drawing that is already open belongs to whoever opened it; finishing it here would end it
    // too early for them.
    const bool own = !display.IsDrawing();
    if (own)
        display.StartDrawing();
    draw();
    if (own)
        display.FinishDrawing();
}

} // namespace

// Has to run with a focus map present before a label can appear, because GetLeadingPoint gives up
// without m_labelSymbol. A repeated call renews the symbol but does not connect a second listener.
void TSProcessor::InitEvents()
{
    auto map = FocusMap();
    if (!map)
        return;
    map->SetVerboseEvents(true);
    if (!m_events) {
        m_events = std::make_shared<LabelEvents>(*this);
        map->Connect(m_events);
    }
    m_activeView = map;
    m_labelSymbol = host::Symbol::TextSymbol("Arial", 15, true);
    m_labelSymbol->verticalAlignment = 0;
    m_labelSymbol->angle = 0;
}

void TSProcessor::TerminateEvents()
{
    // The listener is detached before it is disconnected and released, so the redraw that
    // ClearMessageText asks for below no longer reaches the engine through it. The cast holds
    // because InitEvents stores a LabelEvents here.
    if (m_events) {
        static_cast<LabelEvents&>(*m_events).Detach();
        if (m_activeView)
            m_activeView->Disconnect(m_events);
        m_events.reset();
    }
    if (!strMsg.empty())
        ClearMessageText(strMsg);
}

// Finds the lower-left corner of the label in map units, with its width and height. The result is
// false without a map, a symbol, a visible extent or a device size, and then point must not be
// used.
bool TSProcessor::GetLeadingPoint(const std::string& strText, double& nXLeng, double& nYLeng,
                                  host::MapPoint& point, double xAdjFact, double yAdjFact,
                                  float& xMargin, float& yMargin)
{
    try {
        auto map = FocusMap();
        if (!map || !m_labelSymbol)
            return false;
        double w = 0, h = 0;
        host::ScreenDisplay::TextSize(*m_labelSymbol, strText, w, h);
        auto& transformation = map->Display();
        const host::Extent bounds = transformation.VisibleBounds();
        if (bounds.IsEmpty() || transformation.DeviceWidth() <= 0 ||
            transformation.DeviceHeight() <= 0)
            return false;
        const double ux = bounds.Width() / transformation.DeviceWidth();
        const double uy = bounds.Height() / transformation.DeviceHeight();
        m_activeView = map;
        w *= xAdjFact;
        h *= yAdjFact;
        // The text size is scaled from device to map units, and an adjustment factor of 15 would
        // leave it unchanged. For 1000 map units across 500 device units, a text 60 wide and a
        // factor of 20, this gives 2 * 1200 / 15 = 160.
        nXLeng = ux * w / 15;
        nYLeng = h * uy / 15;
        // Margins count in label lengths: 1 sets the label against the edge, 2 leaves a further
        // length free. They are references, so a zero is replaced in the caller's variable as
        // well.
        if (xMargin == 0)
            xMargin = 1;
        if (yMargin == 0)
            yMargin = 1;
        float x = static_cast<float>(bounds.xMax - xMargin * nXLeng);
        float y = static_cast<float>(bounds.yMax - yMargin * nYLeng);
        // A label longer than the view starts at the left edge and loses its end rather than its
        // beginning.
        if (static_cast<float>(bounds.xMin) > x)
            x = static_cast<float>(bounds.xMin);
        if (static_cast<float>(bounds.yMin) > y)
            y = static_cast<float>(bounds.yMin);
        point = {x, y};
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TSProcessor::DrawMessageText(const std::string& text)
{
    m_activeView = FocusMap();
    if (!m_activeView || text.empty())
        return;
    double width = 0, height = 0;
    host::MapPoint at;
    m_hasLabelPoint = GetLeadingPoint(text, width, height, at, 20, 20, XMargin, YMargin);
    if (!m_hasLabelPoint)
        return;
    auto& display = m_activeView->Screen();
    DrawOn(display, [&] {
        display.SetSymbol(m_labelSymbol);
        display.DrawText(at, text);
    });
    ShowMsg(text);
}

void TSProcessor::ClearMessageText(const std::string& text)
{
    if (!m_activeView || text.empty())
        return;
    double width = 0, height = 0;
    host::MapPoint at;
    m_hasLabelPoint = GetLeadingPoint(text, width, height, at, 1, 10, XMargin, YMargin);
    host::Extent envelope;
    if (m_hasLabelPoint)
        envelope = {at.x, at.y, at.x + width, at.y + height};
    m_activeView->PartialRefresh(host::kPhaseGeography, envelope);
}

void TSProcessor::DrawDebugFrame()
{
    m_activeView = FocusMap();
    if (!m_activeView)
        return;
    auto frame =
        host::Symbol::SimpleFill({255, 0, 0}, 1, host::Symbol::SimpleLine({255, 0, 0}, 2, 0));
    auto& display = m_activeView->Screen();
    const host::Extent bounds = m_activeView->Display().VisibleBounds();
    DrawOn(display, [&] {
        display.SetSymbol(frame);
        display.DrawRectangle(bounds);
    });
}

// The label is drawn again after each item because a later item may paint over it. An empty
// message also leaves out the debug frame.
void TSProcessor::ActiveViewAfterItemDraw(int, int phase)
{
    // The host raises the event in the geography phase of each item.
    if (phase != host::kPhaseGeography || strMsg.empty())
        return;
    if (m_showMsgText)
        DrawMessageText(strMsg);
    else
        ClearMessageText(strMsg);
    if (m_progMgr && m_progMgr->iProgDebug() == 1)
        DrawDebugFrame();
}

void TSProcessor::SetShowMsgText(bool show)
{
    // Set before the refresh below, since the draw events that follow choose between drawing and
    // erasing by this flag.
    m_showMsgText = show;
    if (show)
        DrawMessageText(strMsg);
    else
        ClearMessageText(strMsg);
    if (m_activeView)
        m_activeView->Refresh();
}

void TSProcessor::doHelp()
{
    try {
        auto app = host::Application::Running();
        // A help file takes precedence over a topic, which is then only its place within the file.
        // Without a file the topic itself is the message, and without both a fixed title is shown.
        // A file without a running application shows nothing.
        if (!sHelpFile.empty()) {
            // The help service shows only documents it can show from the help folders: an old
            // ".hlp" file, or anything else, is refused there.
            if (app)
                app->Help().Show(sHelpFile, sHelpTopic);
        } else if (sHelpFile.empty() && !sHelpTopic.empty()) {
            platform::ui::MsgBox(sHelpTopic);
        } else if (sHelpFile.empty()) {
            platform::ui::MsgBox("Time Series Display.");
        }
    } catch (const std::exception&) {
    }
}

} // namespace timeseries
