#pragma once

#include "platform/host/ICommand.h"

#include <memory>

namespace platform::host
{
class Application;
}

namespace batch::shell
{

/// The toolbar's help command: the help file of the library's configuration at the topic "About
/// Batch Terrain Preprocessing", shown through the GIS helper (the host's help, which shows help
/// documents of its help folders only and runs nothing).
class clsHelp final : public platform::host::ICommand
{
  public:
    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return "Help"; }
    std::string Category() override;
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 126; }
    std::string HelpFile() override { return {}; }
    std::string Message() override { return "Batch Prepro Help"; }
    std::string Name() override { return "BatchPreproHelp"; }
    std::string Tooltip() override { return "Batch Prepro Help"; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

    /// The topic the help opens at.
    static constexpr const char* kTopic = "About Batch Terrain Preprocessing";

  private:
    std::shared_ptr<platform::host::Application> m_app;
};

} // namespace batch::shell
