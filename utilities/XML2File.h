#pragma once

#include "utilities/ToolgroveCommand.h"

namespace utilities
{

/// "XML To File": the master configuration written to a file the user names; the name (without
/// its folder) is proposed again next time, in the map document's folder.
class XML2File final : public ToolgroveCommand
{
  public:
    std::string Caption() override { return "XML To File"; }
    std::string Name() override { return "XML2File"; }
    std::string Message() override { return "Export the stored XML to a file."; }
    std::string Tooltip() override { return "Export the Stored XML to a file."; }
    void OnClick() override;
};

/// Writes the master configuration to path; says on the status bar where it went, or in a box
/// which file could not be written and why. True when it was written.
bool ExportMasterConfiguration(framework::QvProgWorkMgr& framework, const std::string& path);

} // namespace utilities
