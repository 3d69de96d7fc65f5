#pragma once

#include "utilities/ToolgroveCommand.h"

namespace utilities
{

/// "Toolgrove Help": the help file of a configuration the user picks.
class clsHelp final : public ToolgroveCommand
{
  public:
    std::string Caption() override { return "Toolgrove Help"; }
    std::string Name() override { return "ToolgroveHelp"; }
    std::string Message() override { return "Toolgrove Help"; }
    std::string Tooltip() override { return "Toolgrove Help"; }
    void OnClick() override;
};

} // namespace utilities
