/*
 * Looks attributes up on the element itself at every call, by index or by name, and keeps no list
 * of its own. Both lookups end in Handle, which turns a slot into a node under the store's lock
 * and a missing slot into Nothing.
 */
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

namespace
{

// The attribute's node, made when no handle asked for it before.
XmlNode Handle(const XmlNode& element, detail::AttributeSlot* slot)
{
    if (slot == nullptr) {
        return {};
    }
    detail::NodeStore::Lock lock(*StoreOf(*KeeperOf(element)));
    auto& container = static_cast<detail::ContainerNode&>(*NodeDataOf(element));
    return MakeXmlNode(&detail::AttributeNode(lock, container, *slot), KeeperOf(element));
}

} // namespace

XmlNode XmlAttributes::Item(std::int32_t index) const
{
    // Length is 0 for a map of Nothing, so this test also keeps an empty m_element from being used
    // below.
    if (index < 0 || index >= Length()) {
        return {};
    }
    return Handle(m_element, &detail::AttributesOf(*NodeDataOf(m_element))[index]);
}

XmlNode XmlAttributes::GetNamedItem(std::string_view name) const
{
    if (!m_element) {
        return {};
    }
    return Handle(m_element, detail::FindAttribute(*NodeDataOf(m_element), name));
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
