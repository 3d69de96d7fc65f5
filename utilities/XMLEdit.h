#pragma once

#include "utilities/ToolgroveCommand.h"

namespace utilities
{

/// "XML Manager...": the master configuration in the XML Manager window, edited in place.
class XMLEdit final : public ToolgroveCommand
{
  public:
    std::string Caption() override { return "XML Manager..."; }
    std::string Name() override { return "XMLEdit"; }
    std::string Message() override { return "View and edit the stored XML."; }
    std::string Tooltip() override { return "View/Edit the XML stored in QMD."; }
    void OnClick() override;
};

} // namespace utilities
