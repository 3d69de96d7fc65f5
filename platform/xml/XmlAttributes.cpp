#include "platform/xml/XmlAttributes.h"

#include "platform/xml/NodeData.h"

namespace platform::xml
{

std::int32_t XmlAttributes::Length() const
{
    return m_element ? static_cast<std::int32_t>(NodeDataOf(m_element)->attributes.size()) : 0;
}

XmlNode XmlAttributes::Item(std::int32_t index) const
{
    if (index < 0 || index >= Length()) {
        return {};
    }
    return MakeXmlNode(NodeDataOf(m_element)->attributes[static_cast<std::size_t>(index)]);
}

XmlNode XmlAttributes::GetNamedItem(std::string_view name) const
{
    if (!m_element) {
        return {};
    }
    for (const auto& attribute : NodeDataOf(m_element)->attributes) {
        if (attribute->name == name) {
            return MakeXmlNode(attribute);
        }
    }
    return {};
}

XmlNode XmlAttributes::RemoveNamedItem(std::string_view name)
{
    XmlNode attribute = GetNamedItem(name);
    if (attribute) {
        detail::Detach(*NodeDataOf(attribute));
    }
    return attribute;
}

} // namespace platform::xml
