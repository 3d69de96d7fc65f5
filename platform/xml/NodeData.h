// Private to platform/xml: the node tree behind the public handles. Never include it from outside.
#pragma once

#include "platform/xml/XmlNode.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xml
{

class XmlDocument;

namespace detail
{

/// One node of a tree. Children and attributes are owned by their parent; handles share the
/// ownership, so a node removed from its tree stays valid for as long as a handle holds it.
struct NodeData : std::enable_shared_from_this<NodeData> {
    NodeData(XmlNodeType nodeType, std::string nodeName, std::string nodeValue)
        : type(nodeType), name(std::move(nodeName)), value(std::move(nodeValue))
    {
    }
    NodeData(const NodeData&) = delete;
    NodeData& operator=(const NodeData&) = delete;
    ~NodeData();

    XmlNodeType type;
    std::string name;  // tag, attribute name, processing-instruction target, document type name
    std::string value; // text, comment, attribute value, instruction data, document type text
    // The tree parent; for an attribute its element. Cleared when the parent goes away.
    NodeData* parent = nullptr;
    std::size_t index = 0; // position among the parent's children (or attributes)
    std::vector<std::shared_ptr<NodeData>> children;
    std::vector<std::shared_ptr<NodeData>> attributes;
    std::weak_ptr<XmlDocument> owner;
};

using NodePtr = std::shared_ptr<NodeData>;

/// Puts child at position (children.size() appends) and renumbers the followers.
void InsertChild(NodeData& parent, std::size_t position, NodePtr child);
/// Takes node out of its parent's children; returns the owning pointer.
NodePtr Detach(NodeData& node);
/// Sets the owner of node and of everything below it.
void SetOwner(NodeData& node, const std::weak_ptr<XmlDocument>& owner);
/// A copy of node (its attributes always, its descendants when deep), owned by owner.
NodePtr Copy(const NodeData& node, bool deep, const std::weak_ptr<XmlDocument>& owner);
/// The text of every text and CDATA node below node, in document order.
std::string DescendantText(const NodeData& node);
/// True when ancestor is node or one of its tree ancestors.
bool IsAncestorOrSelf(const NodeData& ancestor, const NodeData& node);
/// True for a name that XML allows for elements and attributes (prefixes included).
bool IsXmlName(std::string_view name);
/// Throws platform::Error (kInvalidArgument) when text holds a control character that XML cannot
/// hold (anything below 0x20 except tab, line feed and carriage return); what names the target.
void CheckCharacters(std::string_view text, std::string_view what);
/// The throw of every member called on a Nothing handle or with a Nothing argument.
[[noreturn]] void ThrowNothing(std::string_view what);

} // namespace detail

/// A handle for node that keeps its current owner alive (Nothing for null).
XmlNode MakeXmlNode(const std::shared_ptr<detail::NodeData>& node);
/// The node behind a handle (null for Nothing).
const std::shared_ptr<detail::NodeData>& NodeDataOf(const XmlNode& node);

} // namespace platform::xml
