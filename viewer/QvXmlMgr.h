#pragma once

#include "framework/common/QvXmlMgr.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace leafscope
{

/// The viewer's XML manager: the shared manager, except that a load never throws (a file that
/// does not parse leaves an empty document, whose ParseError says why), attribute values are
/// matched exactly, searches keep a trailing "/", and a merge into a node without children
/// moves the source's children there.
class QvXmlMgr final : public framework::common::QvXmlMgr
{
  public:
    /// An empty name: the parse error code of the held document. Otherwise loads the file into a
    /// new held document (DOMReady comes during the call, also for a failed parse) and returns 0;
    /// sXMLFileName becomes the name only when the file parsed.
    std::int32_t LoadXml(std::string& sFileName, bool bValidate);

    XmlNode GetNodeByAttributeValue(std::string_view RootSection, std::string_view sAttributeName,
                                    std::string_view sValue) const override;
    XmlNodeList GetNodesByName(std::string_view sNodeNameIn,
                               const XmlDocumentPtr& oDomIn = nullptr) const override;

  protected:
    XmlNode AppendToChildless(XmlNode& target, const XmlNode& sourceChild) const override;
};

} // namespace leafscope
