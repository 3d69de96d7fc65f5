#pragma once

#include "utilities/ToolgroveCommand.h"

namespace utilities
{

/// "Add New Map": a map of the name typed, its frame element named without the blanks, made the
/// active view.
class AddNewMap final : public ToolgroveCommand
{
  public:
    std::string Caption() override { return "Add New Map"; }
    std::string Name() override { return "AddNewMap"; }
    std::string Message() override { return "Add a new map."; }
    std::string Tooltip() override { return "Create a New Mapframe."; }
    void OnClick() override;
};

} // namespace utilities
