#pragma once

#include "platform/host/ICommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::host
{
class Application;
}

namespace basin::server
{

/// "Open Socket": starts the watershed server window of the library (one per library, kept
/// for later clicks) on the port of the configuration's OpenSocket/PortNumber, and shows it.
class WSHSocket final : public platform::host::ICommand
{
  public:
    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return "OpenSocket"; }
    std::string Category() override { return "Basinkit"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override { return "Basinkit.hlp"; }
    std::string Message() override { return "Open WinSocket"; }
    std::string Name() override { return "WSHSocket"; }
    std::string Tooltip() override { return "Open Socket"; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

  private:
    std::shared_ptr<platform::host::Application> m_app;
};

} // namespace basin::server
