#pragma once

#include "framework/common/QvXmlMgr.h"

#include <string>
#include <string_view>

namespace framework
{

/// The framework's XML manager: the shared manager with the members only the framework has,
/// the configuration's section paths and a node saved to a file of its own.
class QvXmlMgr : public common::QvXmlMgr
{
  public:
    static std::string GetSeperator() { return "/"; }

    /// Makes sure every element of SectionPath exists (new ones get TagName, Name and Alias
    /// equal to their name) and returns the last; a step that cannot be made shows "From
    /// GetSectionNode: <path> cannot be created." and gives Nothing.
    XmlNode GetSectionNode(std::string_view SectionPath,
                           const XmlDocumentPtr& oDomIn = nullptr) const;
    /// Writes the first element named XMLNodeName into a document of its own at FileName.
    bool SaveNode2File(std::string_view FileName, std::string_view XMLNodeName) const;
};

} // namespace framework
