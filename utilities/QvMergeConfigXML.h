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

    /// 0 done (or failed with a message), 1 no root element, 2 no framework, 3 no
    /// "FrameworkConfig", 4 it has no children.
    int MergeXML(const platform::xml::XmlDocument& document);

  private:
    std::string m_fileName;
};

} // namespace utilities
