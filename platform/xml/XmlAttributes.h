#pragma once

#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <string_view>

namespace platform::xml
{

/// The attribute map of an element, in document order, following later changes of the element.
/// Its items are attribute nodes (NodeName the name, NodeValue and Text the value). The map of a
/// node that is not an element is Nothing: Length 0, and no items.
class XmlAttributes
{
  public:
    XmlAttributes() = default;
    explicit XmlAttributes(XmlNode element) : m_element(std::move(element)) {}

    bool IsNothing() const noexcept { return m_element.IsNothing(); }
    explicit operator bool() const noexcept { return !IsNothing(); }

    std::int32_t Length() const;
    /// The attribute at index (from 0); Nothing when index is outside the map.
    XmlNode Item(std::int32_t index) const;
    /// The attribute of that name (exact comparison); Nothing when there is none.
    XmlNode GetNamedItem(std::string_view name) const;
    /// Removes the attribute of that name and returns it; Nothing when there was none.
    XmlNode RemoveNamedItem(std::string_view name);

  private:
    XmlNode m_element;
};

} // namespace platform::xml
