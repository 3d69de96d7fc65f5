#pragma once

#include "utilities/ToolgroveCommand.h"

namespace utilities
{

/// "List Maps": the window of the document's maps and their frame elements.
class QvListMaps final : public ToolgroveCommand
{
  public:
    std::string Caption() override { return "List Maps"; }
    std::string Name() override { return "QvListMaps"; }
    std::string Message() override { return "List maps."; }
    std::string Tooltip() override { return "List maps."; }
    void OnClick() override;
};

} // namespace utilities
