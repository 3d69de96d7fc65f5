#include "platform/xml/NodeData.h"

#include "platform/com/Error.h"
#include "platform/xml/XmlDocument.h"

#include <utility>
#include <vector>

namespace platform::xml
{
namespace detail
{

NodeData::~NodeData()
{
    // Children that a handle still holds outlive us; they must not point back at freed memory.
    // The rest are released here one by one rather than by nested destructors, so that a deep
    // tree does not exhaust the stack.
    std::vector<NodePtr> pending;
    for (NodePtr& child : children) {
        child->parent = nullptr;
        pending.push_back(std::move(child));
    }
    for (const NodePtr& attribute : attributes) {
        attribute->parent = nullptr;
    }
    while (!pending.empty()) {
        NodePtr node = std::move(pending.back());
        pending.pop_back();
        if (node.use_count() == 1) {
            for (NodePtr& child : node->children) {
                child->parent = nullptr;
                pending.push_back(std::move(child));
            }
            node->children.clear();
        }
    }
}

void InsertChild(NodeData& parent, std::size_t position, NodePtr child)
{
    child->parent = &parent;
    parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(position),
                           std::move(child));
    for (std::size_t i = position; i < parent.children.size(); ++i) {
        parent.children[i]->index = i;
    }
}

NodePtr Detach(NodeData& node)
{
    NodeData* parent = node.parent;
    if (parent == nullptr) {
        return {};
    }
    auto& list = node.type == XmlNodeType::Attribute ? parent->attributes : parent->children;
    const std::size_t position = node.index;
    NodePtr owned = std::move(list[position]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
    for (std::size_t i = position; i < list.size(); ++i) {
        list[i]->index = i;
    }
    node.parent = nullptr;
    node.index = 0;
    return owned;
}

void SetOwner(NodeData& node, const std::weak_ptr<XmlDocument>& owner)
{
    std::vector<NodeData*> pending{&node};
    while (!pending.empty()) {
        NodeData* current = pending.back();
        pending.pop_back();
        current->owner = owner;
        for (const NodePtr& attribute : current->attributes) {
            attribute->owner = owner;
        }
        for (const NodePtr& child : current->children) {
            pending.push_back(child.get());
        }
    }
}

namespace
{

NodePtr CopyOne(const NodeData& node, const std::weak_ptr<XmlDocument>& owner)
{
    auto copy = std::make_shared<NodeData>(node.type, node.name, node.value);
    copy->owner = owner;
    for (const NodePtr& attribute : node.attributes) {
        auto attributeCopy =
            std::make_shared<NodeData>(attribute->type, attribute->name, attribute->value);
        attributeCopy->owner = owner;
        attributeCopy->parent = copy.get();
        attributeCopy->index = copy->attributes.size();
        copy->attributes.push_back(std::move(attributeCopy));
    }
    return copy;
}

} // namespace

NodePtr Copy(const NodeData& node, bool deep, const std::weak_ptr<XmlDocument>& owner)
{
    NodePtr top = CopyOne(node, owner);
    if (!deep) {
        return top;
    }
    std::vector<std::pair<const NodeData*, NodeData*>> pending{{&node, top.get()}};
    while (!pending.empty()) {
        const auto [source, target] = pending.back();
        pending.pop_back();
        for (const NodePtr& child : source->children) {
            NodePtr childCopy = CopyOne(*child, owner);
            pending.emplace_back(child.get(), childCopy.get());
            InsertChild(*target, target->children.size(), std::move(childCopy));
        }
    }
    return top;
}

std::string DescendantText(const NodeData& node)
{
    std::string text;
    std::vector<const NodeData*> pending{&node};
    while (!pending.empty()) {
        const NodeData* current = pending.back();
        pending.pop_back();
        if (current->type == XmlNodeType::Text || current->type == XmlNodeType::CDataSection) {
            text += current->value;
        }
        for (auto child = current->children.rbegin(); child != current->children.rend(); ++child) {
            pending.push_back(child->get());
        }
    }
    return text;
}

bool IsAncestorOrSelf(const NodeData& ancestor, const NodeData& node)
{
    for (const NodeData* current = &node; current != nullptr; current = current->parent) {
        if (current == &ancestor) {
            return true;
        }
    }
    return false;
}

namespace
{

// Bytes from 0x80 up belong to UTF-8 sequences of characters outside ASCII; XML allows nearly all
// of them in names, so they are accepted without decoding.
bool IsNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

} // namespace

bool IsXmlName(std::string_view name)
{
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name.front()))) {
        return false;
    }
    for (char c : name) {
        if (!IsNameChar(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

void CheckCharacters(std::string_view text, std::string_view what)
{
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            throw platform::Error(platform::errors::kInvalidArgument, "platform::xml",
                                  "The value of " + std::string(what) +
                                      " holds the control character " + std::to_string(code) +
                                      ", which XML cannot hold.");
        }
    }
}

void ThrowNothing(std::string_view what)
{
    throw platform::Error(platform::errors::kInvalidArgument, "platform::xml",
                          std::string(what) + ": the node is Nothing.");
}

} // namespace detail

XmlNode MakeXmlNode(const std::shared_ptr<detail::NodeData>& node)
{
    XmlNode handle;
    if (node) {
        handle.m_node = node;
        handle.m_document = node->owner.lock();
    }
    return handle;
}

const std::shared_ptr<detail::NodeData>& NodeDataOf(const XmlNode& node) { return node.m_node; }

} // namespace platform::xml
