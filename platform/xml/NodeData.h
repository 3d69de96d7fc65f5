// Private to platform/xml: the node tree behind the public handles. Never include it from outside.
#pragma once

#include "platform/xml/NodeStore.h"
#include "platform/xml/XmlNode.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::xml
{

class XmlDocument;

namespace detail
{

struct ContainerNode;

/// What every node has; an attribute node is nothing more. Nodes are made in their document's
/// NodeStore and are small: a document of millions of nodes must fit in a few times its text.
///
/// Names and values point into a parsed text or into the store, and are followed by a NUL.
/// Those the node owns (set by a member, or copied) go back to the store with the node; parsed
/// ones stay with their text, and copies of a node in the same store may share them.
///
/// A node lives while it is in a tree of a live document or while a handle holds it; handles
/// count themselves in handles. When neither holds any more, it goes, with everything below it
/// that no handle holds; a held node below becomes the top of a tree of its own.
struct NodeData {
    const char* name = "";
    const char* value = "";
    /// The tree parent; for an attribute its element. Null for a node at the top of its tree.
    ContainerNode* parent = nullptr;
    DocumentLink* owner;
    std::uint32_t nameSize = 0;
    std::uint32_t valueSize = 0;
    std::atomic<std::uint32_t> handles{0};
    std::uint8_t code;     // the XmlNodeType, in a byte
    std::uint8_t owns = 0; // kOwnsName | kOwnsValue

    static constexpr std::uint8_t kOwnsName = 1;
    static constexpr std::uint8_t kOwnsValue = 2;

    NodeData(XmlNodeType nodeType, DocumentLink* link)
        : owner(link), code(static_cast<std::uint8_t>(nodeType))
    {
    }
    NodeData(const NodeData&) = delete;
    NodeData& operator=(const NodeData&) = delete;

    XmlNodeType Type() const noexcept { return static_cast<XmlNodeType>(code); }
    std::string_view Name() const noexcept { return {name, nameSize}; }
    std::string_view Value() const noexcept { return {value, valueSize}; }
};

/// A node that sits among the children of another: everything but an attribute.
struct TreeNode : NodeData {
    using NodeData::NodeData;
    TreeNode* previous = nullptr;
    TreeNode* next = nullptr;
};

/// An attribute as its element keeps it: its name and value, until a handle asks for the
/// attribute as a node. From then on the node holds both (and whether it owns them) and the slot
/// points at it, so that every handle to the attribute is a handle to the same node. The
/// elements of a large configuration have several attributes each, and few are ever asked for.
struct AttributeSlot {
    union {
        const char* name; // made == 0
        NodeData* node;   // made == 1
    };
    const char* value;
    std::uint32_t nameSize : 30;
    std::uint32_t ownsName : 1;
    std::uint32_t made : 1;
    std::uint32_t valueSize : 31;
    std::uint32_t ownsValue : 1;

    std::string_view Name() const noexcept
    {
        return made != 0 ? node->Name() : std::string_view(name, nameSize);
    }
    std::string_view Value() const noexcept
    {
        return made != 0 ? node->Value() : std::string_view(value, valueSize);
    }
    /// The text of the name, followed by a NUL.
    const char* NameText() const noexcept { return made != 0 ? node->name : name; }
};

/// The longest name and value an attribute slot holds.
inline constexpr std::size_t kMaxAttributeName = (std::size_t{1} << 30) - 1;
inline constexpr std::size_t kMaxAttributeValue = (std::size_t{1} << 31) - 1;

/// A node with children and attributes: an element or the document.
struct ContainerNode : TreeNode {
    using TreeNode::TreeNode;
    TreeNode* firstChild = nullptr;
    TreeNode* lastChild = nullptr;
    AttributeSlot* attributes = nullptr;
    std::uint32_t attributeCount = 0;
    std::uint32_t attributeCapacity = 0;
};

inline bool IsContainer(XmlNodeType type) noexcept
{
    return type == XmlNodeType::Element || type == XmlNodeType::Document;
}
inline TreeNode* AsTree(NodeData* node) noexcept
{
    return node->Type() == XmlNodeType::Attribute ? nullptr : static_cast<TreeNode*>(node);
}
inline const TreeNode* AsTree(const NodeData* node) noexcept
{
    return node->Type() == XmlNodeType::Attribute ? nullptr : static_cast<const TreeNode*>(node);
}
inline ContainerNode* AsContainer(NodeData* node) noexcept
{
    return IsContainer(node->Type()) ? static_cast<ContainerNode*>(node) : nullptr;
}
inline const ContainerNode* AsContainer(const NodeData* node) noexcept
{
    return IsContainer(node->Type()) ? static_cast<const ContainerNode*>(node) : nullptr;
}
inline TreeNode* FirstChildOf(const NodeData& node) noexcept
{
    const ContainerNode* container = AsContainer(&node);
    return container != nullptr ? container->firstChild : nullptr;
}
inline bool HasChildren(const NodeData& node) noexcept { return FirstChildOf(node) != nullptr; }
inline std::uint32_t AttributeCountOf(const NodeData& node) noexcept
{
    const ContainerNode* container = AsContainer(&node);
    return container != nullptr ? container->attributeCount : 0;
}
inline AttributeSlot* AttributesOf(const NodeData& node) noexcept
{
    const ContainerNode* container = AsContainer(&node);
    return container != nullptr ? container->attributes : nullptr;
}
/// The attribute of that name (exact); null when there is none.
AttributeSlot* FindAttribute(const NodeData& element, std::string_view name) noexcept;
/// The node of an attribute of element, made when no handle asked for it before.
NodeData& AttributeNode(NodeStore::Lock& lock, ContainerNode& element, AttributeSlot& slot);
/// Adds the attribute after the element's others, with copies of name and value.
void AddAttribute(NodeStore::Lock& lock, ContainerNode& element, std::string_view name,
                  std::string_view value);
/// Replaces the value of an attribute by a copy of value.
void SetAttributeValue(NodeStore::Lock& lock, AttributeSlot& slot, std::string_view value);
/// Takes an attribute away from its element; its node, when it has one, then stands alone and
/// goes when no handle holds it.
void RemoveAttribute(NodeStore::Lock& lock, ContainerNode& element, AttributeSlot& slot) noexcept;

/// A new node of type, without name, value, tree or attributes, in the store of lock.
NodeData* MakeNode(NodeStore::Lock& lock, XmlNodeType type, DocumentLink* owner);
/// A new node of type, with name and value copied (and owned), in the store of lock.
NodeData* NewNode(NodeStore::Lock& lock, XmlNodeType type, DocumentLink* owner,
                  std::string_view name, std::string_view value);
/// Replaces the value of node by a copy of value.
void SetValue(NodeStore::Lock& lock, NodeData& node, std::string_view value);

/// Puts child (at the top of its own tree) before before (at the end when null).
void InsertChild(ContainerNode& parent, TreeNode* before, TreeNode& child) noexcept;
/// Takes node out of its parent's children (or attributes); it is then at the top of its tree.
void Detach(NodeData& node) noexcept;
/// Detaches node and lets it go when no handle holds it.
void Drop(NodeStore::Lock& lock, NodeData& node) noexcept;
/// Gives node's memory and what it owns back to the store, without looking below it.
void Free(NodeStore& store, NodeData& node) noexcept;
/// Lets node (at the top of its tree, held by no handle) go with everything below it that no
/// handle holds; the held ones become tops of trees of their own.
void Discard(NodeStore::Lock& lock, NodeData& node) noexcept;
/// The node after current in document order among those below top (top itself when current is
/// top gives its first child); null after the last. Attributes are not visited.
const TreeNode* NextBelow(const TreeNode* current, const NodeData& top) noexcept;
/// Sets the owner of node and of everything below it.
void SetOwner(NodeData& node, DocumentLink* owner) noexcept;
/// A copy of node (its attributes always, its descendants when deep), owned by owner and made
/// in the store of lock. Texts are shared when the copy is made in the node's own store.
NodeData* Copy(NodeStore::Lock& lock, const NodeData& node, bool deep, DocumentLink* owner,
               bool sameStore);
/// The text of every text and CDATA node below node, in document order.
std::string DescendantText(const NodeData& node);
/// True when ancestor is node or one of its tree ancestors.
bool IsAncestorOrSelf(const NodeData& ancestor, const NodeData& node) noexcept;
/// True for a name that XML allows for elements and attributes (prefixes included).
bool IsXmlName(std::string_view name);
/// Throws platform::Error (kInvalidArgument) when text holds a control character that XML cannot
/// hold (anything below 0x20 except tab, line feed and carriage return); what names the target.
void CheckCharacters(std::string_view text, std::string_view what);
/// The throw of every member called on a Nothing handle or with a Nothing argument.
[[noreturn]] void ThrowNothing(std::string_view what);

} // namespace detail

/// A handle for node that keeps its current document alive; when that document is gone, the
/// handle keeps keeper (through which node was reached) instead. Nothing for null.
XmlNode MakeXmlNode(detail::NodeData* node, const std::shared_ptr<XmlDocument>& keeper);
/// The node behind a handle (null for Nothing).
detail::NodeData* NodeDataOf(const XmlNode& node) noexcept;
/// The document a handle keeps alive; its store holds the node.
const std::shared_ptr<XmlDocument>& KeeperOf(const XmlNode& node) noexcept;
/// The store of a document (the one its nodes are made in, before following joins).
const std::shared_ptr<detail::NodeStore>& StoreOf(const XmlDocument& document) noexcept;

} // namespace platform::xml
