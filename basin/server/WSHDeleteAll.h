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

namespace basin::server
{

/// "Delete All": after the user confirms the layers and the question, empties the server's
/// output classes GlobalWatershed and GlobalWatershedPoint and says how many records each lost.
/// Both classes are emptied in one edit of each workspace they lie in, all saved together or
/// none.
class WSHDeleteAll final : public platform::host::ICommand
{
  public:
    /// Not read by the command.
    std::string K_FUNCTIONNAME = "WSHParam";

    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return "Delete All"; }
    std::string Category() override { return "Basinkit"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 147; }
    std::string HelpFile() override { return {}; }
    std::string Message() override { return "Delete all watersheds/watershed points"; }
    std::string Name() override { return "DeleteAllShapes"; }
    std::string Tooltip() override { return "Delete all watersheds/watershed points"; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

  private:
    void DeleteAll(framework::QvProgWorkMgr& manager);

    std::shared_ptr<platform::host::Application> m_app;
};

} // namespace basin::server
