#include "platform/xml/NodeData.h"

#include "platform/com/Error.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace platform::xml
{
namespace detail
{
namespace
{

std::size_t NodeSize(XmlNodeType type) noexcept
{
    if (type == XmlNodeType::Attribute) {
        return sizeof(NodeData);
    }
    return IsContainer(type) ? sizeof(ContainerNode) : sizeof(TreeNode);
}

std::uint32_t CheckedSize(std::string_view text)
{
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw platform::Error(platform::errors::kInvalidArgument, "platform::xml",
                              "A name or value of " + std::to_string(text.size()) +
                                  " bytes is more than a node can hold (4 GB).");
    }
    return static_cast<std::uint32_t>(text.size());
}

// The owned copy of text for a node's name or value; an empty text needs no memory.
const char* OwnedCopy(NodeStore::Lock& lock, std::string_view text, std::uint8_t bit,
                      std::uint8_t& owns)
{
    if (text.empty()) {
        owns &= static_cast<std::uint8_t>(~bit);
        return "";
    }
    owns |= bit;
    return lock.Store().CopyText(text);
}

// The name every node of the type has, or null for types whose nodes are named one by one.
const char* FixedName(XmlNodeType type) noexcept
{
    switch (type) {
    case XmlNodeType::Text:
        return "#text";
    case XmlNodeType::CDataSection:
        return "#cdata-section";
    case XmlNodeType::Comment:
        return "#comment";
    case XmlNodeType::Document:
        return "#document";
    default:
        return nullptr;
    }
}

void ReleaseText(NodeStore& store, const char* text, std::uint32_t size, bool owned) noexcept
{
    if (owned) {
        store.Release(const_cast<char*>(text), std::size_t{size} + 1);
    }
}

} // namespace

void Free(NodeStore& store, NodeData& node) noexcept
{
    ReleaseText(store, node.name, node.nameSize, (node.owns & NodeData::kOwnsName) != 0);
    ReleaseText(store, node.value, node.valueSize, (node.owns & NodeData::kOwnsValue) != 0);
    if (ContainerNode* container = AsContainer(&node)) {
        store.Release(container->attributes,
                      std::size_t{container->attributeCapacity} * sizeof(NodeData*));
    }
    const std::size_t size = NodeSize(node.Type());
    node.~NodeData();
    store.Release(&node, size);
}

NodeData* MakeNode(NodeStore::Lock& lock, XmlNodeType type, DocumentLink* owner)
{
    void* memory = lock.Store().Allocate(NodeSize(type));
    if (type == XmlNodeType::Attribute) {
        return new (memory) NodeData(type, owner);
    }
    if (IsContainer(type)) {
        return new (memory) ContainerNode(type, owner);
    }
    return new (memory) TreeNode(type, owner);
}

NodeData* FindAttribute(const NodeData& element, std::string_view name) noexcept
{
    NodeData* const* attributes = AttributesOf(element);
    const std::uint32_t count = AttributeCountOf(element);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (attributes[i]->Name() == name) {
            return attributes[i];
        }
    }
    return nullptr;
}

NodeData* NewNode(NodeStore::Lock& lock, XmlNodeType type, DocumentLink* owner,
                  std::string_view name, std::string_view value)
{
    const std::uint32_t nameSize = CheckedSize(name);
    const std::uint32_t valueSize = CheckedSize(value);
    NodeData* node = MakeNode(lock, type, owner);
    try {
        if (const char* fixed = FixedName(type)) {
            node->name = fixed;
            node->nameSize = static_cast<std::uint32_t>(std::strlen(fixed));
        } else {
            node->name = OwnedCopy(lock, name, NodeData::kOwnsName, node->owns);
            node->nameSize = nameSize;
        }
        node->value = OwnedCopy(lock, value, NodeData::kOwnsValue, node->owns);
        node->valueSize = valueSize;
    } catch (...) {
        Free(lock.Store(), *node);
        throw;
    }
    return node;
}

void SetValue(NodeStore::Lock& lock, NodeData& node, std::string_view value)
{
    const std::uint32_t size = CheckedSize(value);
    std::uint8_t owns = node.owns;
    const char* copy = OwnedCopy(lock, value, NodeData::kOwnsValue, owns);
    ReleaseText(lock.Store(), node.value, node.valueSize, (node.owns & NodeData::kOwnsValue) != 0);
    node.value = copy;
    node.valueSize = size;
    node.owns = owns;
}

void InsertChild(ContainerNode& parent, TreeNode* before, TreeNode& child) noexcept
{
    child.parent = &parent;
    child.next = before;
    child.previous = before != nullptr ? before->previous : parent.lastChild;
    if (child.previous != nullptr) {
        child.previous->next = &child;
    } else {
        parent.firstChild = &child;
    }
    if (before != nullptr) {
        before->previous = &child;
    } else {
        parent.lastChild = &child;
    }
}

void AppendAttribute(NodeStore::Lock& lock, ContainerNode& element, NodeData& attribute)
{
    if (element.attributeCount == element.attributeCapacity) {
        if (element.attributeCapacity >= std::numeric_limits<std::uint32_t>::max() / 2) {
            throw platform::Error(platform::errors::kInvalidArgument, "platform::xml",
                                  "An element cannot hold more attributes.");
        }
        const std::uint32_t capacity = std::max<std::uint32_t>(4, element.attributeCapacity * 2);
        auto** grown =
            static_cast<NodeData**>(lock.Store().Allocate(std::size_t{capacity} * sizeof(void*)));
        if (element.attributeCount > 0) {
            std::memcpy(grown, element.attributes, element.attributeCount * sizeof(void*));
        }
        lock.Store().Release(element.attributes,
                             std::size_t{element.attributeCapacity} * sizeof(void*));
        element.attributes = grown;
        element.attributeCapacity = capacity;
    }
    element.attributes[element.attributeCount++] = &attribute;
    attribute.parent = &element;
}

void Detach(NodeData& node) noexcept
{
    ContainerNode* parent = node.parent;
    if (parent == nullptr) {
        return;
    }
    if (TreeNode* tree = AsTree(&node)) {
        (tree->previous != nullptr ? tree->previous->next : parent->firstChild) = tree->next;
        (tree->next != nullptr ? tree->next->previous : parent->lastChild) = tree->previous;
        tree->previous = nullptr;
        tree->next = nullptr;
    } else {
        NodeData** attributes = parent->attributes;
        std::uint32_t i = 0;
        while (i < parent->attributeCount && attributes[i] != &node) {
            ++i;
        }
        for (; i + 1 < parent->attributeCount; ++i) {
            attributes[i] = attributes[i + 1];
        }
        --parent->attributeCount;
    }
    node.parent = nullptr;
}

void Drop(NodeStore::Lock& lock, NodeData& node) noexcept
{
    Detach(node);
    if (node.handles.load(std::memory_order_acquire) == 0) {
        Discard(lock, node);
    }
}

void Discard(NodeStore::Lock& lock, NodeData& top) noexcept
{
    NodeStore& store = lock.Store();
    // A walk by the links alone, so that it needs no memory and no stack however deep the tree:
    // down to a node without children, which goes, then back to its parent, which now has one
    // child less. A held node is taken out of the tree on the way and stays.
    NodeData* current = &top;
    for (;;) {
        while (ContainerNode* container = AsContainer(current)) {
            TreeNode* child = container->firstChild;
            if (child == nullptr) {
                break;
            }
            if (child->handles.load(std::memory_order_acquire) > 0) {
                Detach(*child);
                continue;
            }
            current = child;
        }
        if (ContainerNode* container = AsContainer(current)) {
            for (std::uint32_t i = 0; i < container->attributeCount; ++i) {
                NodeData* attribute = container->attributes[i];
                if (attribute->handles.load(std::memory_order_acquire) > 0) {
                    attribute->parent = nullptr;
                } else {
                    Free(store, *attribute);
                }
            }
            container->attributeCount = 0;
        }
        if (current == &top) {
            Free(store, top);
            return;
        }
        ContainerNode* parent = current->parent;
        Detach(*current);
        Free(store, *current);
        current = parent;
    }
}

const TreeNode* NextBelow(const TreeNode* current, const NodeData& top) noexcept
{
    if (const TreeNode* child = FirstChildOf(*current)) {
        return child;
    }
    while (current != &top && current->next == nullptr) {
        current = current->parent;
    }
    return current == &top ? nullptr : current->next;
}

void SetOwner(NodeData& node, DocumentLink* owner) noexcept
{
    node.owner = owner;
    TreeNode* tree = AsTree(&node);
    if (tree == nullptr) {
        return;
    }
    for (auto* current = const_cast<TreeNode*>(tree); current != nullptr;
         current = const_cast<TreeNode*>(NextBelow(current, node))) {
        current->owner = owner;
        if (const ContainerNode* container = AsContainer(current)) {
            for (std::uint32_t i = 0; i < container->attributeCount; ++i) {
                container->attributes[i]->owner = owner;
            }
        }
    }
}

namespace
{

// Texts of the same store that the node does not own never change (a new value is a new
// text), so a copy may point at them; owned ones go with their node and are copied.
void CopyTexts(NodeStore::Lock& lock, const NodeData& from, NodeData& to, bool sameStore)
{
    if (sameStore && (from.owns & NodeData::kOwnsName) == 0) {
        to.name = from.name;
    } else {
        to.name = OwnedCopy(lock, from.Name(), NodeData::kOwnsName, to.owns);
    }
    to.nameSize = from.nameSize;
    if (sameStore && (from.owns & NodeData::kOwnsValue) == 0) {
        to.value = from.value;
    } else {
        to.value = OwnedCopy(lock, from.Value(), NodeData::kOwnsValue, to.owns);
    }
    to.valueSize = from.valueSize;
}

NodeData* CopyOne(NodeStore::Lock& lock, const NodeData& node, DocumentLink* owner, bool sameStore)
{
    NodeData* copy = MakeNode(lock, node.Type(), owner);
    try {
        CopyTexts(lock, node, *copy, sameStore);
        if (const ContainerNode* source = AsContainer(&node)) {
            auto* target = static_cast<ContainerNode*>(copy);
            for (std::uint32_t i = 0; i < source->attributeCount; ++i) {
                NodeData* attribute = MakeNode(lock, XmlNodeType::Attribute, owner);
                try {
                    CopyTexts(lock, *source->attributes[i], *attribute, sameStore);
                    AppendAttribute(lock, *target, *attribute);
                } catch (...) {
                    Free(lock.Store(), *attribute);
                    throw;
                }
            }
        }
    } catch (...) {
        Discard(lock, *copy);
        throw;
    }
    return copy;
}

} // namespace

NodeData* Copy(NodeStore::Lock& lock, const NodeData& node, bool deep, DocumentLink* owner,
               bool sameStore)
{
    NodeData* top = CopyOne(lock, node, owner, sameStore);
    if (!deep || !HasChildren(node)) {
        return top;
    }
    try {
        std::vector<std::pair<const ContainerNode*, ContainerNode*>> pending{
            {AsContainer(&node), AsContainer(top)}};
        while (!pending.empty()) {
            const auto [source, target] = pending.back();
            pending.pop_back();
            for (const TreeNode* child = source->firstChild; child; child = child->next) {
                auto* childCopy = static_cast<TreeNode*>(CopyOne(lock, *child, owner, sameStore));
                InsertChild(*target, nullptr, *childCopy);
                if (child->Type() == XmlNodeType::Element && HasChildren(*child)) {
                    pending.emplace_back(AsContainer(child), AsContainer(childCopy));
                }
            }
        }
    } catch (...) {
        Discard(lock, *top);
        throw;
    }
    return top;
}

std::string DescendantText(const NodeData& node)
{
    std::string text;
    const TreeNode* tree = AsTree(&node);
    for (const TreeNode* current = tree != nullptr ? NextBelow(tree, node) : nullptr;
         current != nullptr; current = NextBelow(current, node)) {
        if (current->Type() == XmlNodeType::Text || current->Type() == XmlNodeType::CDataSection) {
            text += current->Value();
        }
    }
    return text;
}

bool IsAncestorOrSelf(const NodeData& ancestor, const NodeData& node) noexcept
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
} // namespace platform::xml
