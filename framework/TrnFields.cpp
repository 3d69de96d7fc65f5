#include "framework/TrnFields.h"

#include "framework/modUtils.h"
#include "platform/xml/XmlNodeList.h"

namespace framework
{

std::shared_ptr<TrnFields> TrnFields::FromXml(const platform::xml::XmlNode& pNodeFields)
{
    auto mappings = std::make_shared<TrnFields>();
    if (!pNodeFields)
        return mappings;
    for (const auto& child : pNodeFields.ChildNodes()) {
        if (child.NodeType() != platform::xml::XmlNodeType::Element)
            continue; // a comment is a note, never a "-" mapping
        if (auto mapping = TrnField::FromXml(child))
            mappings->Add(mapping, mapping->Name());
    }
    return mappings;
}

bool TrnFields::Add(Pointer oTrnField, std::string_view sKey)
{
    return m_items.Add(std::move(oTrnField), sKey);
}

bool TrnFields::IsOidName(const std::string& name)
{
    return name == "OBJECTID" || modUtils::UCase(name) == "OID";
}

std::string TrnFields::toString() const
{
    std::string text;
    bool first = true;
    for (const Pointer& mapping : m_items) {
        if (!mapping)
            continue;
        try {
            const std::string one = mapping->toString();
            if (!first)
                text += "\r\n";
            text += one;
            first = false;
        } catch (const std::exception&) {
            // a mapping whose text form fails is left out
        }
    }
    return text;
}

} // namespace framework
