#pragma once

#include "utilities/ToolgroveCommand.h"

namespace utilities
{

/// "Set Target Locations...": the framework's target-location dialog for a configuration the
/// user picks and the focus map.
class SetTargetLocations final : public ToolgroveCommand
{
  public:
    std::string Caption() override { return "Set Target Locations..."; }
    std::string Name() override { return "SetTargetLocations"; }
    std::string Message() override { return "Set the target locations..."; }
    std::string Tooltip() override { return "Set target locations."; }
    void OnClick() override;

  private:
    std::string m_lastConfiguration; // confirmed at the last click, preselected at the next
};

} // namespace utilities
