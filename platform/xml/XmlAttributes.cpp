#include "platform/xml/XmlAttributes.h"

#include "platform/xml/NodeData.h"
#include "platform/xml/XmlDocument.h"

namespace platform::xml
{

std::int32_t XmlAttributes::Length() const
{
    return m_element ? static_cast<std::int32_t>(detail::AttributeCountOf(*NodeDataOf(m_element)))
                     : 0;
}

XmlNode XmlAttributes::Item(std::int32_t index) const
{
    if (index < 0 || index >= Length()) {
        return {};
    }
    return MakeXmlNode(detail::AttributesOf(*NodeDataOf(m_element))[index], KeeperOf(m_element));
}

XmlNode XmlAttributes::GetNamedItem(std::string_view name) const
{
    if (!m_element) {
        return {};
    }
    return MakeXmlNode(detail::FindAttribute(*NodeDataOf(m_element), name), KeeperOf(m_element));
}

XmlNode XmlAttributes::RemoveNamedItem(std::string_view name)
{
    XmlNode attribute = GetNamedItem(name);
    if (attribute) {
        // The handle returned holds it; it goes when that does.
        detail::Detach(*NodeDataOf(attribute));
    }
    return attribute;
}

} // namespace platform::xml
