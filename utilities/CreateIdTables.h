#pragma once

#include "utilities/ToolgroveCommand.h"

namespace utilities
{

/// "NerinID Tables Manager...": the window of a workspace's identifier tables.
class CreateIdTables final : public ToolgroveCommand
{
  public:
    std::string Caption() override { return "NerinID Tables Manager..."; }
    std::string Name() override { return "CreateIDTables"; }
    std::string Message() override { return "NerinID Tables Manager..."; }
    std::string Tooltip() override { return "View/Edit NerinID Tables"; }
    void OnClick() override;
};

} // namespace utilities
