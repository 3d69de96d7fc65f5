#pragma once

#include "platform/geometry/Geometry.h"
#include "platform/host/ICommand.h"
#include "platform/host/ITool.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace framework
{
class QvProgWorkMgr;
}
namespace platform::host
{
class Application;
class Layer;
class Map;
struct Symbol;
} // namespace platform::host

namespace basin::server
{

/// "Delineate": a map click sends a DELINEATE request for the point to the server of this host
/// through the web service's connector, zooms to the watershed the server stored and selects
/// it, then offers its parameters (GETPARAMS). Choosing the tool opens the server when it is
/// not running; choosing another tool closes it again then.
class WSHDelineate final : public platform::host::ICommand, public platform::host::ITool
{
  public:
    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return "Delineate"; }
    std::string Category() override { return "Basinkit"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override { return {}; }
    std::string Message() override { return "Delineate/Ostrel"; }
    std::string Name() override { return "WSHDelineate"; }
    std::string Tooltip() override { return {}; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

    std::int32_t Cursor() override { return 3; }
    bool Deactivate() override;
    bool OnContextMenu(std::int32_t, std::int32_t) override { return false; }
    void OnDblClick() override {}
    void OnKeyDown(std::int32_t, std::int32_t) override {}
    void OnKeyUp(std::int32_t, std::int32_t) override {}
    void OnMouseDown(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnMouseMove(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnMouseUp(std::int32_t button, std::int32_t shift, std::int32_t x,
                   std::int32_t y) override;
    void Refresh(std::intptr_t) override {}

    /// Stops listening to the focus map's view and erases the clicked point's marker.
    void TerminateEvents();

    /// The DELINEATE request of a map point: "CMD=Delineate|x=<x>|y=<y>|NeedProjection=0", the
    /// coordinates to two decimals with "." whatever the user's locale (the server reads ".").
    static std::string DelineateRequest(double x, double y);

  private:
    class ViewEvents;

    void HandleClick(std::int32_t x, std::int32_t y);
    /// Listens to the focus map's view (verbose), so that the marker is drawn again after each
    /// background phase; makes the marker symbol.
    void InitEvents();
    /// One drawing of the held point with the marker symbol on the focus map's screen.
    void DrawMarker();

    std::shared_ptr<platform::host::Application> m_app;
    std::shared_ptr<framework::QvProgWorkMgr> m_manager;
    std::shared_ptr<platform::host::Layer> m_watershedLayer;
    std::optional<platform::geometry::Geometry> m_point;
    std::shared_ptr<platform::host::Symbol> m_marker;
    std::shared_ptr<platform::host::Map> m_viewMap;
    std::shared_ptr<ViewEvents> m_viewEvents;
    bool m_ready = false;
    bool m_serverWasOpen = false;
    bool m_busy = false;
};

} // namespace basin::server
