#pragma once

#include "utilities/ToolgroveCommand.h"

namespace utilities
{

/// "Assign UniqueID": identifiers from the manager's generator written into a field the user
/// names, one block per layer, saved every 5000 rows.
class clsAssignNerinID final : public ToolgroveCommand
{
  public:
    std::string Caption() override { return "Assign UniqueID"; }
    std::string Name() override { return "AssignUniqueID"; }
    std::string Message() override { return "Assign UniqueID to feature classes"; }
    std::string Tooltip() override { return "Assign UniqueID"; }
    void OnClick() override;
};

} // namespace utilities
