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
    if (!DOMDoc())
        return {};
    for (const XmlNode& node : DOMDoc()->SelectNodes(path)) {
        const auto value = node.GetAttribute(sAttributeName);
        if (value && *value == sValue)
            return node;
    }
    return {};
}

XmlNodeList QvXmlMgr::GetNodesByName(std::string_view sNodeNameIn,
                                     const XmlDocumentPtr& oDomIn) const
{
    try {
        std::string path(sNodeNameIn);
        if (path.rfind("//", 0) != 0)
            path.insert(0, path.rfind("/", 0) == 0 ? "/" : "//");
        const XmlDocumentPtr& document = DocOr(oDomIn);
        return document ? document->SelectNodes(path) : XmlNodeList();
    } catch (const std::exception&) {
        return {};
    }
}

XmlNode QvXmlMgr::AppendToChildless(XmlNode& target, const XmlNode& sourceChild) const
{
    return target.AppendChild(sourceChild);
}

} // namespace leafscope
