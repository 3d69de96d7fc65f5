#pragma once

#include "platform/xml/XmlDocument.h"
#include "utilities/ToolgroveCommand.h"

namespace utilities
{

/// "Load/Merge Config XML": a configuration file's root element added to the master
/// configuration, or merged into the configuration of the same name.
class QvMergeConfigXML final : public ToolgroveCommand
{
  public:
    std::string Caption() override { return "Load/Merge Config XML"; }
    std::string Name() override { return "QvMergeConfigXML"; }
    std::string Message() override { return "Load/Merge Configuraltion XML..."; }
    std::string Tooltip() override { return "Load/MergeConfigXML."; }
    void OnClick() override;

    /// 0 done, 1 no root element, 2 no framework, 3 no "FrameworkConfig", 4 it has no
    /// children, 5 failed (after a message).
    int MergeXML(const platform::xml::XmlDocument& document);

  private:
    /// Why a merge that gave result did not happen, for the run's failure.
    static std::string MergeRefusal(int result);
    std::string m_fileName;
};

} // namespace utilities
