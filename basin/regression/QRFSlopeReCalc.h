#pragma once

#include "platform/host/ICommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvProgWorkMgr;
}
namespace platform::host
{
class Application;
}

namespace basin::regression
{

/// "Recalculate 1085 Slope": for the selected watersheds (or all of them), moves the stored
/// "10PNT" and "85PNT" points of each watershed onto its 3D longest flow path, takes the path's
/// elevations there and writes the elevations (also in feet) and the 10-85 slope back to the
/// path, the two points and the watershed. The three classes' databases are edited together:
/// a completed run saves them all, a failed one discards them all. The log of old and new values
/// is offered at the end.
class QRFSlopeReCalc final : public platform::host::ICommand
{
  public:
    /// Not read by the command.
    std::string K_FUNCTIONNAME = "QRFParam";

    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return "Recalculate 1085 Slope"; }
    std::string Category() override { return "Basinkit"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override { return {}; }
    std::string Message() override { return "Recalculate 1085 Slope."; }
    std::string Name() override { return "QRFSlopeReCalc"; }
    std::string Tooltip() override { return "QRF Recalculate 1085 Slope."; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

  private:
    std::int32_t Slopw1085Recalc(framework::QvProgWorkMgr& manager);

    std::shared_ptr<platform::host::Application> m_app;
};

} // namespace basin::regression
