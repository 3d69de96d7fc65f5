/*
 * Turns a map click into a delineation request to the server on this machine and shows the
 * watershed that comes back. OnClick has to succeed first: it gets the framework manager, opens
 * the server window if none is loaded, finds the watershed layer and connects the view listener,
 * and only then sets m_ready. OnMouseUp lets one click through at a time to HandleClick, which
 * sends the point and zooms to the record the reply names. The held point and the marker symbol
 * are shared with the view listener, which draws the marker again after a redraw. Deactivate takes
 * all this down and closes a server window the tool opened itself.
 */
#include "basin/server/WSHDelineate.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "basin/params/modUtilsGeneral.h"
#include "basin/server/ServerState.h"
#include "basin/server/frmSocket.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/host/Color.h"
#include "platform/host/IActiveViewEvents.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/outside/WshConnector.h"
#include "platform/ui/MsgBox.h"

#include <cstdio>

namespace basin::server
{

namespace
{

using params::Basinkit9Context;
using platform::com::Variant;

constexpr const char* kOpenFirst = "Open the communication socket (OpenSocket) before continuing.";

/// Clears the click's flags however it ends.
struct ClickFlags {
    // A reference to the tool's own flag, so the destructor clears the member and not a copy.
    bool& busy;
    ~ClickFlags()
    {
        busy = false;
        Basinkit9Context::Instance().bDesktopRequest = false;
    }
};

// An object of another type casts to null, which HandleClick reports as a connector that is not
// loaded.
std::shared_ptr<platform::outside::WshConnector> MakeConnector()
{
    return std::dynamic_pointer_cast<platform::outside::WshConnector>(
        platform::com::CreateObject("Basinrelay.WshConnector"));
}

} // namespace

/// The focus map's view as the tool hears it: a redraw paints over the marker's pass on the
/// screen, so the marker is drawn again once the background is drawn.
class WSHDelineate::ViewEvents final : public platform::host::IActiveViewEvents
{
  public:
    explicit ViewEvents(WSHDelineate& tool) : m_tool(tool) {}
    void AfterDraw(std::intptr_t, int phase) override
    {
        // The other phases are let pass; answering each of them would draw the marker several
        // times in one redraw.
        if (phase == platform::host::kPhaseBackground)
            m_tool.DrawMarker();
    }

  private:
    // A plain reference: the tool has to outlive the connection to the map, which TerminateEvents
    // ends.
    WSHDelineate& m_tool;
};

std::string WSHDelineate::DelineateRequest(double x, double y)
{
    // The fixed parts take 36 characters, which leaves 91 for the two numbers; snprintf cuts a
    // longer text instead of writing past the buffer.
    char text[128];
    std::snprintf(text, sizeof text, "CMD=Delineate|x=%.2f|y=%.2f|NeedProjection=0", x, y);
    return text;
}

void WSHDelineate::OnCreate(const platform::com::ObjectPtr& hook)
{
    // A hook of another type leaves m_app null; OnClick then turns to the running application.
    m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
    m_busy = false;
}

void WSHDelineate::OnClick()
{
    // Cleared first, so that each early return below leaves the tool unable to send requests.
    m_ready = false;
    try {
        m_busy = false;
        if (!m_app)
            m_app = platform::host::Application::Running();
        if (!m_app)
            return;
        auto& context = Basinkit9Context::Instance();
        bool bindingFailed = false;
        m_manager = ServerFramework(*m_app, bindingFailed);
        if (!m_manager) {
            // A binding that failed has said why and failed the run itself.
            if (!bindingFailed) {
                platform::ui::MsgBox("Corelane is not loaded.");
                platform::host::Application::ReportFailure("Corelane is not loaded.");
            }
            return;
        }
        if (!m_manager->pUtils()->IsDocumentSaved(m_app.get(), "", "Ostrel"))
            return;
        const std::string config = context.sConfigName;
        // Noted before a window is opened here, because Deactivate unloads the window only when
        // this is false.
        m_serverWasOpen = context.forms.IsLoaded("frmSocket");
        if (!m_serverWasOpen) {
            // The server's own port: the tool connects to the one it opened.
            const std::int16_t port = CommandPort(
                m_manager->GetFunctionParam(std::string_view(config), "OpenSocket", "PortNumber"));
            auto form = context.forms.Default<frmSocket>();
            form->Load();
            // A loaded window is what the tool takes for a running server. One whose init failed
            // is therefore unloaded at once, or the next choice of the tool would take it for a
            // server that listens.
            if (!form->init(m_manager, port)) {
                form->Unload();
                return;
            }
            form->Show(platform::ui::kModeless);
        }
        if (!context.forms.IsLoaded("frmSocket")) {
            platform::ui::MsgBox(kOpenFirst);
            return;
        }

        framework::QvLayers request;
        request.Add(framework::QvLayers::Create("GlobalWatershed", false, 0, 2, nullptr, 7, 1),
                    "GlobalWatershed");
        std::string helpTopic =
            m_manager->GetFunctionParam(std::string_view(config), Name(), "HelpTopic");
        if (helpTopic.empty())
            helpTopic = Caption();
        const auto map = m_app->Document() ? m_app->Document()->FocusMap() : nullptr;
        framework::common::dCollection params;
        params.Add(Variant(Caption()), m_manager->GetResString(101));
        params.Add(Variant(std::string()), m_manager->GetResString(136));
        params.Add(Variant(helpTopic), m_manager->GetResString(102));
        params.Add(Variant(std::int16_t(0)), m_manager->GetResString(105));
        params.Add(Variant(m_manager->GetElementName(map.get())), m_manager->GetResString(103));
        params.Add(Variant(config), m_manager->GetResString(132));
        const auto result = m_manager->GetQvLayersByCollection(request, params);
        // The resolved layers come back under the key "0". A missing result, a value that is no
        // object or an absent tag all end as a null layer, tested once below.
        const Variant resolved = result ? result->GetValue("0") : Variant();
        const auto layers = resolved.IsObject() ? resolved.As<framework::QvLayers>() : nullptr;
        const auto definition = layers ? layers->GetQvLayerByTagName("GlobalWatershed") : nullptr;
        m_watershedLayer = definition ? definition->pLayer() : nullptr;
        // Without the layer m_ready stays false, and a later map click sends no request.
        if (!m_watershedLayer)
            return;
        InitEvents();
        m_ready = true;
    } catch (const platform::Error& e) {
        m_ready = false;
        platform::ui::MsgBox("From WSHDelineate.Click: " + e.Description() + ", " +
                             std::to_string(e.Number()));
    } catch (const std::exception& e) {
        m_ready = false;
        // Other exceptions bring no number of their own, so the generic one is shown.
        platform::ui::MsgBox("From WSHDelineate.Click: " + std::string(e.what()) + ", " +
                             std::to_string(platform::errors::kGeneric));
    }
}

void WSHDelineate::OnMouseUp(std::int32_t, std::int32_t, std::int32_t x, std::int32_t y)
{
    auto& context = Basinkit9Context::Instance();
    context.bDesktopRequest = true;
    // HandleClick lets the host handle events near its end, so a second click can arrive while the
    // first still runs.
    if (m_busy)
        return; // the click in progress clears the flags
    m_busy = true;
    // Stands outside the try block, so the flags are cleared after a normal end and after a caught
    // exception alike.
    ClickFlags flags{m_busy};
    try {
        HandleClick(x, y);
    } catch (const std::exception&) {
        // A failed click leaves the map as it is.
    }
}

void WSHDelineate::HandleClick(std::int32_t x, std::int32_t y)
{
    auto& context = Basinkit9Context::Instance();
    if (!context.forms.IsLoaded("frmSocket")) {
        platform::ui::MsgBox(kOpenFirst);
        return;
    }
    const auto map = m_app && m_app->Document() ? m_app->Document()->FocusMap() : nullptr;
    if (!map || !m_manager)
        return;
    const auto clicked = map->Display().ToMapPoint(x, y);
    // The old marker is erased while m_point still holds its place; once the new point is stored,
    // that place is lost.
    if (m_point)
        m_manager->pUtils()->ErasePoint(*map, m_point, 10);
    m_point = platform::geometry::Geometry::MakePoint({clicked.x, clicked.y});
    DrawMarker();
    // Tested after the marker is handled, so the clicked point is held even when no request can be
    // sent.
    if (!m_ready)
        return;

    std::string request = DelineateRequest(clicked.x, clicked.y);
    const auto connector = MakeConnector();
    if (!connector) {
        platform::ui::MsgBox("Basinrelay.WshConnector is not loaded.");
        return;
    }
    std::int32_t port = CommandPort(m_manager->GetFunctionParam(
        std::string_view(context.sConfigName), "OpenSocket", "PortNumber"));
    // The connection's outcome becomes the tool's state: after a failure, later clicks send
    // nothing until OnClick has succeeded again.
    m_ready = connector->init("LOCALHOST", port);
    if (!m_ready) {
        platform::ui::MsgBox("Socket not properly connected.");
        return;
    }
    const std::string reply = connector->sendcommand(request);
    std::string command;
    std::shared_ptr<framework::common::dCollection> values;
    const std::int16_t count = params::modUtilsGeneral::ParseKeyValueReply(reply, command, values);
    if (count <= 0 || !values)
        return;
    if (m_manager->iProgDebug() > 0) {
        std::string lines;
        for (const auto& key : values->ReturnKeys())
            lines += (lines.empty() ? "" : "\r\n") + key + "=" + values->GetValueString(key);
        m_manager->ShowMsgBox(lines, std::to_string(count) + " items returned.", 1);
    }
    // Read early because it serves twice: as the only message when nothing was stored, and in the
    // question before the parameters.
    const std::string warning = values->GetValueString("WARNING");
    if (values->GetValueString("OID").empty()) {
        if (!warning.empty())
            platform::ui::MsgBox(warning);
        return;
    }
    const std::string moid = values->GetValueString("MOID");
    // Tested before the text is turned into a number for the query; a reply without a usable MOID
    // leaves the map as it is.
    if (!platform::com::IsNumericText(moid))
        return;
    const auto watersheds = params::FeatureClassOfLayer(*m_watershedLayer);
    if (!watersheds)
        return;
    // OID only told that there is a result; the record shown is the one MOID names.
    const auto filter = platform::gdb::QueryFilter::Where(
        platform::gdb::Where::Equals(watersheds->OIDFieldName(), Variant(moid).ToLong()));
    const auto record = watersheds->Search(&filter, false)->NextRow();
    if (!record)
        return;
    const auto envelope = record->Shape().GetEnvelope();
    map->SetExtent({envelope.xMin, envelope.yMin, envelope.xMax, envelope.yMax});
    m_watershedLayer->SetSelection({record->OID()});
    map->SelectionChanged();
    // Extent and selection are set before the redraw, so one pass shows both. The view listener
    // then puts the marker back over the new background.
    map->Refresh();

    // The parameters, when the regression library is installed.
    if (!platform::com::CreateObject("libQuiverelDB.qrfProject"))
        return;
    // Without a warning the parameters are requested unasked. With one, an answer other than Yes
    // ends here, and the watershed stays zoomed and selected.
    if (!warning.empty() &&
        platform::ui::MsgBox("Warning: " + warning +
                                 "\r\nDo you want to compute the parameters for this watershed?",
                             platform::ui::kYesNo, "Parameters") != platform::ui::kYes)
        return;
    // The connector is initialised again for the second command, which carries the whole first
    // reply behind its own name. The answer to it is not read.
    if (connector->init("LOCALHOST", port)) {
        std::string parameters = "CMD=GetParams|" + reply;
        connector->sendcommand(parameters);
    }
    m_app->DoEvents();
}

bool WSHDelineate::Deactivate()
{
    TerminateEvents();
    // Find may give nothing when the window has been closed in the meantime; then there is nothing
    // left to unload.
    if (!m_serverWasOpen)
        if (const auto form = Basinkit9Context::Instance().forms.Find("frmSocket"))
            form->Unload();
    m_ready = false;
    return true;
}

void WSHDelineate::InitEvents()
{
    // Choosing the tool again, perhaps with another focus map, first drops the earlier connection,
    // so the listener does not stay on the old map.
    if (m_viewMap && m_viewEvents)
        m_viewMap->Disconnect(m_viewEvents);
    m_viewMap = m_app && m_app->Document() ? m_app->Document()->FocusMap() : nullptr;
    if (!m_viewMap)
        return;
    m_viewMap->SetVerboseEvents(true);
    // One listener serves the tool for its whole life; only its connection comes and goes.
    if (!m_viewEvents)
        m_viewEvents = std::make_shared<ViewEvents>(*this);
    m_viewMap->Connect(m_viewEvents);
    m_marker =
        m_manager->pUtils()->CreateSimpleMarkerSymbol(platform::host::Color{255, 0, 0}, 0, 6, 0, 0);
}

void WSHDelineate::DrawMarker()
{
    // The view can ask for a drawing before the first click or after the marker was erased, so
    // each part is tested and a missing one means no drawing.
    if (!m_point || !m_marker || !m_manager || !m_app || !m_app->Document())
        return;
    try {
        m_manager->pUtils()->DrawPoint(*m_app->Document(), m_marker, *m_point);
    } catch (const std::exception&) {
        // A marker that cannot be drawn leaves the view as it is.
    }
}

void WSHDelineate::TerminateEvents()
{
    // Disconnected before the erasing, so that no redraw from here on brings the marker back.
    if (m_viewMap && m_viewEvents)
        m_viewMap->Disconnect(m_viewEvents);
    const auto map = m_app && m_app->Document() ? m_app->Document()->FocusMap() : nullptr;
    if (m_point && m_manager && map)
        m_manager->pUtils()->ErasePoint(*map, m_point, 10);
    // With no point held, DrawMarker does nothing. The symbol and the listener are kept for the
    // next InitEvents.
    m_point.reset();
    m_viewMap.reset();
}

} // namespace basin::server
