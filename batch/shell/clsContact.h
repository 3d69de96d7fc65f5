#pragma once

#include "platform/host/ICommand.h"

#include <memory>

namespace platform::host
{
class Application;
}

namespace batch::shell
{

/// The command "Contact Information": shows the contact dialog (frmContact) modally.
class clsContact final : public platform::host::ICommand
{
  public:
    /// The second picture of the library's image list.
    std::int32_t Bitmap() override { return 2; }
    std::string Caption() override { return "Contact Information"; }
    std::string Category() override;
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 148; }
    std::string HelpFile() override { return {}; }
    std::string Message() override { return "Contact Information"; }
    std::string Name() override { return "ContactInfo"; }
    std::string Tooltip() override { return "Contact Information"; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

  private:
    std::shared_ptr<platform::host::Application> m_app;
};

} // namespace batch::shell
