#include "viewer/QvXmlMgr.h"

namespace leafscope
{

using platform::xml::XmlNode;
using platform::xml::XmlNodeList;

std::int32_t QvXmlMgr::LoadXml(std::string& sFileName, bool bValidate)
{
    try {
        if (!sFileName.empty())
            LoadFile(sFileName, bValidate);
    } catch (const std::exception&) {
        // the held document's parse error tells the caller
    }
    return sFileName.empty() && DOMDoc()
               ? static_cast<std::int32_t>(DOMDoc()->ParseError().errorCode)
               : 0;
}

XmlNode QvXmlMgr::GetNodeByAttributeValue(std::string_view RootSection,
                                          std::string_view sAttributeName,
                                          std::string_view sValue) const
{
    std::string path = RootSection.empty() ? std::string("//") : std::string(RootSection);
    if (path.find("//") == std::string::npos)
        path.insert(0, "//");
    // Matched exactly, case and blanks included; the value is never read as path text.
    return DOMDoc() ? DOMDoc()->AsNode().SelectSingleNodeWithAttribute(path, sAttributeName, sValue)
                    : XmlNode();
}

XmlNodeList QvXmlMgr::GetNodesByName(std::string_view sNodeNameIn,
                                     const XmlDocumentPtr& oDomIn) const
{
    // The shared search drops one trailing "/"; the viewer's keeps it.
    std::string name(sNodeNameIn);
    if (!name.empty() && name.back() == '/')
        name += '/';
    return framework::common::QvXmlMgr::GetNodesByName(name, oDomIn);
}

XmlNode QvXmlMgr::AppendToChildless(XmlNode& target, const XmlNode& sourceChild) const
{
    return target.AppendChild(sourceChild);
}

} // namespace leafscope
