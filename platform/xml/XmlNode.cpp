#include "platform/xml/XmlNode.h"

#include "platform/com/Error.h"
#include "platform/xml/NodeData.h"
#include "platform/xml/PathEvaluator.h"
#include "platform/xml/PugiBridge.h"
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"

namespace platform::xml
{
namespace
{

using detail::NodeData;
using detail::NodePtr;

constexpr const char* kSource = "platform::xml";

// Descriptions are built from Describe, which starts in lower case; a sentence starts upper case.
[[noreturn]] void Refuse(std::string description)
{
    if (!description.empty() && description[0] >= 'a' && description[0] <= 'z') {
        description[0] = static_cast<char>(description[0] - 'a' + 'A');
    }
    throw platform::Error(platform::errors::kInvalidArgument, kSource, std::move(description));
}

std::string Describe(const NodeData& node)
{
    switch (node.type) {
    case XmlNodeType::Element:
        return "the element '" + node.name + "'";
    case XmlNodeType::Attribute:
        return "the attribute '" + node.name + "'";
    case XmlNodeType::Document:
        return "the document";
    default:
        return "the " + node.name + " node";
    }
}

XmlNodeList Handles(const std::vector<NodeData*>& nodes)
{
    std::vector<XmlNode> handles;
    handles.reserve(nodes.size());
    for (NodeData* node : nodes) {
        handles.push_back(MakeXmlNode(node->shared_from_this()));
    }
    return XmlNodeList(std::move(handles));
}

const NodeData& Required(const XmlNode& node, std::string_view what)
{
    if (node.IsNothing()) {
        detail::ThrowNothing(what);
    }
    return *NodeDataOf(node);
}

// The checks every insertion makes before it changes anything, so that a refused insertion
// leaves both trees as they were.
void CheckInsert(const NodeData& parent, const NodeData& child, const NodeData* replacing)
{
    if (parent.type != XmlNodeType::Element && parent.type != XmlNodeType::Document) {
        Refuse(Describe(parent) + " cannot have children.");
    }
    if (child.type == XmlNodeType::Attribute || child.type == XmlNodeType::Document) {
        Refuse(Describe(child) + " cannot be the child of another node.");
    }
    // Only a node with children can be an ancestor; the walk up is skipped for the usual case of
    // a new node, which keeps building a deep tree linear.
    if (&child == &parent || (!child.children.empty() && detail::IsAncestorOrSelf(child, parent))) {
        Refuse(Describe(child) + " cannot be placed below itself.");
    }
    if (parent.type == XmlNodeType::Document) {
        if (child.type == XmlNodeType::Text || child.type == XmlNodeType::CDataSection) {
            Refuse("Text cannot be placed outside the document element.");
        }
        if (child.type == XmlNodeType::Element) {
            for (const NodePtr& existing : parent.children) {
                if (existing->type == XmlNodeType::Element && existing.get() != &child &&
                    existing.get() != replacing) {
                    Refuse("The document already has the document element '" + existing->name +
                           "'; " + Describe(child) + " cannot be added beside it.");
                }
            }
        }
    } else if (child.type == XmlNodeType::DocumentType) {
        Refuse("A document type can only be placed in a document.");
    }
}

// Takes child out of wherever it is and makes it belong to parent's document.
NodePtr TakeForInsert(NodeData& parent, const NodePtr& child)
{
    NodePtr owned = child->parent != nullptr ? detail::Detach(*child) : child;
    if (owned->owner.lock() != parent.owner.lock()) {
        detail::SetOwner(*owned, parent.owner);
    }
    return owned;
}

void CheckValue(const NodeData& node, std::string_view value)
{
    detail::CheckCharacters(value, Describe(node));
    if (node.type == XmlNodeType::Comment &&
        (value.find("--") != std::string_view::npos || value.ends_with("-"))) {
        Refuse("A comment cannot contain '--' or end with '-'.");
    }
    if (node.type == XmlNodeType::ProcessingInstruction &&
        value.find("?>") != std::string_view::npos) {
        Refuse("A processing instruction cannot contain '?>'.");
    }
}

void RemoveChildren(NodeData& node)
{
    for (const NodePtr& child : node.children) {
        child->parent = nullptr;
        child->index = 0;
    }
    node.children.clear();
}

} // namespace

NodeData& XmlNode::Data() const
{
    if (!m_node) {
        detail::ThrowNothing("XmlNode");
    }
    return *m_node;
}

XmlNodeType XmlNode::NodeType() const { return Data().type; }

std::string XmlNode::NodeTypeString() const
{
    switch (Data().type) {
    case XmlNodeType::Element:
        return "element";
    case XmlNodeType::Attribute:
        return "attribute";
    case XmlNodeType::Text:
        return "text";
    case XmlNodeType::CDataSection:
        return "cdatasection";
    case XmlNodeType::ProcessingInstruction:
        return "processinginstruction";
    case XmlNodeType::Comment:
        return "comment";
    case XmlNodeType::Document:
        return "document";
    case XmlNodeType::DocumentType:
        return "documenttype";
    }
    return "";
}

std::string XmlNode::NodeName() const { return Data().name; }

std::string XmlNode::BaseName() const
{
    const NodeData& node = Data();
    switch (node.type) {
    case XmlNodeType::Element:
    case XmlNodeType::Attribute:
    case XmlNodeType::ProcessingInstruction: {
        const std::size_t colon = node.name.rfind(':');
        return colon == std::string::npos ? node.name : node.name.substr(colon + 1);
    }
    default:
        return "";
    }
}

std::string XmlNode::NodeValue() const
{
    const NodeData& node = Data();
    switch (node.type) {
    case XmlNodeType::Element:
    case XmlNodeType::Document:
    case XmlNodeType::DocumentType:
        return "";
    default:
        return node.value;
    }
}

void XmlNode::SetNodeValue(std::string_view value)
{
    NodeData& node = Data();
    switch (node.type) {
    case XmlNodeType::Element:
    case XmlNodeType::Document:
    case XmlNodeType::DocumentType:
        Refuse("The value of " + Describe(node) + " cannot be set.");
    default:
        CheckValue(node, value);
        node.value = std::string(value);
    }
}

std::string XmlNode::Text() const
{
    const NodeData& node = Data();
    switch (node.type) {
    case XmlNodeType::Element:
    case XmlNodeType::Document:
        return detail::DescendantText(node);
    case XmlNodeType::DocumentType:
        return "";
    default:
        return node.value;
    }
}

void XmlNode::SetText(std::string_view text)
{
    NodeData& node = Data();
    if (node.type != XmlNodeType::Element) {
        SetNodeValue(text);
        return;
    }
    detail::CheckCharacters(text, Describe(node));
    RemoveChildren(node);
    if (!text.empty()) {
        auto textNode = std::make_shared<NodeData>(XmlNodeType::Text, "#text", std::string(text));
        textNode->owner = node.owner;
        detail::InsertChild(node, 0, std::move(textNode));
    }
}

std::string XmlNode::Xml() const { return detail::Serialize(Data(), false); }

XmlNode XmlNode::ParentNode() const
{
    const NodeData& node = Data();
    if (node.type == XmlNodeType::Attribute || node.parent == nullptr) {
        return {};
    }
    return MakeXmlNode(node.parent->shared_from_this());
}

std::shared_ptr<XmlDocument> XmlNode::OwnerDocument() const
{
    const NodeData& node = Data();
    if (node.type == XmlNodeType::Document) {
        return nullptr;
    }
    return node.owner.lock();
}

XmlNodeList XmlNode::ChildNodes() const
{
    std::vector<XmlNode> children;
    for (const NodePtr& child : Data().children) {
        children.push_back(MakeXmlNode(child));
    }
    return XmlNodeList(std::move(children));
}

bool XmlNode::HasChildNodes() const { return !Data().children.empty(); }

XmlNode XmlNode::FirstChild() const
{
    const NodeData& node = Data();
    return node.children.empty() ? XmlNode() : MakeXmlNode(node.children.front());
}

XmlNode XmlNode::LastChild() const
{
    const NodeData& node = Data();
    return node.children.empty() ? XmlNode() : MakeXmlNode(node.children.back());
}

XmlNode XmlNode::NextSibling() const
{
    const NodeData& node = Data();
    if (node.parent == nullptr || node.type == XmlNodeType::Attribute ||
        node.index + 1 >= node.parent->children.size()) {
        return {};
    }
    return MakeXmlNode(node.parent->children[node.index + 1]);
}

XmlNode XmlNode::PreviousSibling() const
{
    const NodeData& node = Data();
    if (node.parent == nullptr || node.type == XmlNodeType::Attribute || node.index == 0) {
        return {};
    }
    return MakeXmlNode(node.parent->children[node.index - 1]);
}

XmlNode XmlNode::AppendChild(const XmlNode& newChild) { return InsertBefore(newChild, XmlNode()); }

XmlNode XmlNode::InsertBefore(const XmlNode& newChild, const XmlNode& refChild)
{
    NodeData& parent = Data();
    Required(newChild, "XmlNode.InsertBefore (new child)");
    const NodePtr& child = NodeDataOf(newChild);
    if (refChild && NodeDataOf(refChild)->parent != &parent) {
        Refuse(Describe(*NodeDataOf(refChild)) + " is not a child of " + Describe(parent) + ".");
    }
    if (refChild == newChild) {
        return newChild;
    }
    CheckInsert(parent, *child, nullptr);
    NodePtr owned = TakeForInsert(parent, child);
    const std::size_t position = refChild ? NodeDataOf(refChild)->index : parent.children.size();
    detail::InsertChild(parent, position, owned);
    return MakeXmlNode(owned);
}

XmlNode XmlNode::RemoveChild(const XmlNode& child)
{
    NodeData& parent = Data();
    const NodeData& node = Required(child, "XmlNode.RemoveChild");
    if (node.parent != &parent || node.type == XmlNodeType::Attribute) {
        Refuse(Describe(node) + " is not a child of " + Describe(parent) + ".");
    }
    return MakeXmlNode(detail::Detach(*NodeDataOf(child)));
}

XmlNode XmlNode::ReplaceChild(const XmlNode& newChild, const XmlNode& oldChild)
{
    NodeData& parent = Data();
    Required(newChild, "XmlNode.ReplaceChild (new child)");
    const NodeData& old = Required(oldChild, "XmlNode.ReplaceChild (old child)");
    if (old.parent != &parent || old.type == XmlNodeType::Attribute) {
        Refuse(Describe(old) + " is not a child of " + Describe(parent) + ".");
    }
    if (newChild == oldChild) {
        return oldChild;
    }
    const NodePtr& child = NodeDataOf(newChild);
    CheckInsert(parent, *child, &old);
    NodePtr owned = TakeForInsert(parent, child);
    const std::size_t position = old.index;
    NodePtr removed = detail::Detach(*NodeDataOf(oldChild));
    detail::InsertChild(parent, position, owned);
    return MakeXmlNode(removed);
}

XmlNode XmlNode::CloneNode(bool deep) const
{
    const NodeData& node = Data();
    if (node.type == XmlNodeType::Document) {
        const std::shared_ptr<XmlDocument> copy = XmlDocument::Create();
        NodeData& target = *NodeDataOf(copy->AsNode());
        if (deep) {
            for (const NodePtr& child : node.children) {
                detail::InsertChild(target, target.children.size(),
                                    detail::Copy(*child, true, copy));
            }
        }
        return copy->AsNode();
    }
    return MakeXmlNode(detail::Copy(node, deep, node.owner));
}

XmlAttributes XmlNode::Attributes() const
{
    return Data().type == XmlNodeType::Element ? XmlAttributes(*this) : XmlAttributes();
}

std::optional<std::string> XmlNode::GetAttribute(std::string_view name) const
{
    for (const NodePtr& attribute : Data().attributes) {
        if (attribute->name == name) {
            return attribute->value;
        }
    }
    return std::nullopt;
}

void XmlNode::SetAttribute(std::string_view name, std::string_view value)
{
    NodeData& node = Data();
    if (node.type != XmlNodeType::Element) {
        Refuse(Describe(node) + " cannot have attributes.");
    }
    if (!detail::IsXmlName(name)) {
        Refuse("'" + std::string(name) + "' is not a valid attribute name for " + Describe(node) +
               ".");
    }
    detail::CheckCharacters(value, "the attribute '" + std::string(name) + "'");
    for (const NodePtr& attribute : node.attributes) {
        if (attribute->name == name) {
            attribute->value = std::string(value);
            return;
        }
    }
    auto attribute =
        std::make_shared<NodeData>(XmlNodeType::Attribute, std::string(name), std::string(value));
    attribute->owner = node.owner;
    attribute->parent = &node;
    attribute->index = node.attributes.size();
    node.attributes.push_back(std::move(attribute));
}

void XmlNode::RemoveAttribute(std::string_view name)
{
    for (const NodePtr& attribute : Data().attributes) {
        if (attribute->name == name) {
            detail::Detach(*attribute);
            return;
        }
    }
}

XmlNode XmlNode::SelectSingleNode(std::string_view path) const
{
    const std::vector<NodeData*> nodes = detail::EvaluatePath(Data(), path);
    return nodes.empty() ? XmlNode() : Handles({nodes.front()}).Item(0);
}

XmlNodeList XmlNode::SelectNodes(std::string_view path) const
{
    return Handles(detail::EvaluatePath(Data(), path));
}

XmlNodeList XmlNode::SelectNodesWithAttribute(std::string_view path, std::string_view attributeName,
                                              std::string_view value) const
{
    std::vector<NodeData*> nodes = detail::EvaluatePath(Data(), path);
    std::erase_if(nodes, [&](const NodeData* node) {
        for (const NodePtr& attribute : node->attributes) {
            if (attribute->name == attributeName) {
                return attribute->value != value;
            }
        }
        return true;
    });
    return Handles(nodes);
}

XmlNode XmlNode::SelectSingleNodeWithAttribute(std::string_view path,
                                               std::string_view attributeName,
                                               std::string_view value) const
{
    return SelectNodesWithAttribute(path, attributeName, value).Item(0);
}

XmlNodeList XmlNode::GetElementsByTagName(std::string_view path) const
{
    NodeData& node = Data();
    if (path.empty()) {
        Refuse("GetElementsByTagName needs a name or a path.");
    }
    std::vector<NodeData*> nodes = detail::EvaluatePath(node, ".//" + std::string(path));
    std::erase_if(nodes, [](const NodeData* found) { return found->type != XmlNodeType::Element; });
    return Handles(nodes);
}

} // namespace platform::xml
