#pragma once

#include "utilities/ToolgroveCommand.h"

namespace utilities
{

/// "Enable/Disable NerinID Manager": shows whether the identifier manager numbers new features
/// and switches it on the user's Yes.
class QvNerinIDSwitch final : public ToolgroveCommand
{
  public:
    std::string Caption() override { return "Enable/Disable NerinID Manager"; }
    std::string Name() override { return "QvNerinIDSwitch"; }
    std::string Message() override { return "Enable/Disable NerinID Manager."; }
    std::string Tooltip() override { return "Enable/Disable NerinID Manager"; }
    bool Enabled() override { return m_enabled; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

  private:
    bool m_enabled = false;
};

} // namespace utilities
