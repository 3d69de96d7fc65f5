#pragma once

#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <vector>

namespace platform::xml
{

/// A list of nodes taken when it was made (a selection, the children of a node). It does not
/// follow later changes of the tree; its nodes stay valid.
class XmlNodeList
{
  public:
    XmlNodeList() = default;
    explicit XmlNodeList(std::vector<XmlNode> nodes) : m_nodes(std::move(nodes)) {}

    std::int32_t Length() const noexcept { return static_cast<std::int32_t>(m_nodes.size()); }
    /// The node at index (from 0); Nothing when index is outside the list.
    XmlNode Item(std::int32_t index) const
    {
        if (index < 0 || index >= Length()) {
            return {};
        }
        return m_nodes[static_cast<std::size_t>(index)];
    }
    /// The node after the one NextNode gave last (the first after a Reset); Nothing at the end.
    XmlNode NextNode()
    {
        if (m_next >= m_nodes.size()) {
            return {};
        }
        return m_nodes[m_next++];
    }
    void Reset() noexcept { m_next = 0; }

    std::vector<XmlNode>::const_iterator begin() const noexcept { return m_nodes.begin(); }
    std::vector<XmlNode>::const_iterator end() const noexcept { return m_nodes.end(); }
    const std::vector<XmlNode>& Nodes() const noexcept { return m_nodes; }

  private:
    std::vector<XmlNode> m_nodes;
    std::size_t m_next = 0;
};

} // namespace platform::xml
