/*
 * Makes, links, changes, copies and frees the nodes of an XML tree, in memory that comes from a
 * NodeStore and goes back to it. A name or value is either owned by its node or slot, which then
 * releases it, or merely pointed at, and the ownership bits tell which. An attribute starts as a
 * slot in its element and becomes a node of its own only when AttributeNode is asked for it; from
 * then on the node holds the texts. Removal looks at the count of handles: a held node is cut
 * loose and stays, others are freed. Walks over whole trees follow the links or a list instead of
 * recursing, so depth costs no stack.
 */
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

// MakeNode allocates this size and Free gives it back, so it must name the very struct that
// MakeNode builds for the type.
std::size_t NodeSize(XmlNodeType type) noexcept
{
    if (type == XmlNodeType::Attribute) {
        return sizeof(NodeData);
    }
    return IsContainer(type) ? sizeof(ContainerNode) : sizeof(TreeNode);
}

std::uint32_t CheckedSize(std::string_view text)
{
    // Sizes are kept in 32 bits. The largest value itself is refused too, so the longest text has
    // 4294967294 bytes and its size with the NUL still fits.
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
        // The empty text is a literal, which must not be released; a bit left over from an earlier
        // owned text has to go.
        owns &= static_cast<std::uint8_t>(~bit);
        return "";
    }
    const char* copy = lock.Store().CopyText(text);
    owns |= bit; // only once there is something to own
    return copy;
}

// The name every node of the type has, or null for types whose nodes are named one by one.
const char* FixedName(XmlNodeType type) noexcept
{
    // These are literals that no node owns. NewNode therefore ignores the name it is given for
    // these types.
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

// The size leaves out the NUL, so one byte is added: "abc" has size 3 and gives back 4 bytes.
// Widening to size_t first keeps the sum from wrapping.
void ReleaseText(NodeStore& store, const char* text, std::uint32_t size, bool owned) noexcept
{
    if (owned) {
        store.Release(const_cast<char*>(text), std::size_t{size} + 1);
    }
}

} // namespace

// Frees one node with its own texts and slots. Children, attribute nodes and the links of
// neighbours are left alone, so the caller must have dealt with them before; Discard does so.
void Free(NodeStore& store, NodeData& node) noexcept
{
    ReleaseText(store, node.name, node.nameSize, (node.owns & NodeData::kOwnsName) != 0);
    ReleaseText(store, node.value, node.valueSize, (node.owns & NodeData::kOwnsValue) != 0);
    if (ContainerNode* container = AsContainer(&node)) {
        for (std::uint32_t i = 0; i < container->attributeCount; ++i) {
            const AttributeSlot& slot = container->attributes[i];
            // The texts of a made attribute belong to its node, and releasing them here as well
            // would free them twice.
            if (slot.made == 0) {
                ReleaseText(store, slot.name, slot.nameSize, slot.ownsName != 0);
                ReleaseText(store, slot.value, slot.valueSize, slot.ownsValue != 0);
            }
        }
        store.Release(container->attributes,
                      std::size_t{container->attributeCapacity} * sizeof(AttributeSlot));
    }
    // The type is read from the node, so the size must be known before the destructor runs.
    const std::size_t size = NodeSize(node.Type());
    node.~NodeData();
    store.Release(&node, size);
}

// The node comes without parent, name or value, which the caller fills in. The choice of struct
// must stay in step with NodeSize, or the object would not fit its memory.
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

// Compares byte for byte and returns the first match, or null. The pointer holds only until the
// element's slots change: NewSlot may move them all, and TakeSlot shifts those behind a removed
// one.
AttributeSlot* FindAttribute(const NodeData& element, std::string_view name) noexcept
{
    AttributeSlot* attributes = AttributesOf(element);
    const std::uint32_t count = AttributeCountOf(element);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (attributes[i].Name() == name) {
            return &attributes[i];
        }
    }
    return nullptr;
}

// Turns a slot into a node on the first call and returns that same node on later ones. The texts
// are handed over, not copied, together with the bits that say who releases them. The allocation
// comes first, as the one step that can throw, so a failure leaves the slot as it was.
NodeData& AttributeNode(NodeStore::Lock& lock, ContainerNode& element, AttributeSlot& slot)
{
    if (slot.made != 0) {
        return *slot.node;
    }
    NodeData* node = MakeNode(lock, XmlNodeType::Attribute, element.owner);
    node->name = slot.name;
    node->nameSize = slot.nameSize;
    node->value = slot.value;
    node->valueSize = slot.valueSize;
    node->owns = static_cast<std::uint8_t>((slot.ownsName != 0 ? NodeData::kOwnsName : 0) |
                                           (slot.ownsValue != 0 ? NodeData::kOwnsValue : 0));
    node->parent = &element;
    slot.node = node;
    // From here on the texts are the node's. Code that reads, changes or releases the texts of a
    // slot must look at this flag first.
    slot.made = 1;
    return *node;
}

NodeData* NewNode(NodeStore::Lock& lock, XmlNodeType type, DocumentLink* owner,
                  std::string_view name, std::string_view value)
{
    // Both sizes are checked before anything is allocated, so a text that is too long leaves
    // nothing to clean up.
    const std::uint32_t nameSize = CheckedSize(name);
    const std::uint32_t valueSize = CheckedSize(value);
    NodeData* node = MakeNode(lock, type, owner);
    try {
        if (const char* fixed = FixedName(type)) {
            node->name = fixed;
            node->nameSize = static_cast<std::uint32_t>(std::strlen(fixed));
        } else {
            node->name = OwnedCopy(lock, name, NodeData::kOwnsName, node->owns);
            // Set before the value is copied: if that copy throws, Free must find the right size
            // for the name it releases.
            node->nameSize = nameSize;
        }
        node->value = OwnedCopy(lock, value, NodeData::kOwnsValue, node->owns);
        node->valueSize = valueSize;
    } catch (...) {
        // Each ownership bit is set only after its copy succeeded, so this releases what exists
        // and no more.
        Free(lock.Store(), *node);
        throw;
    }
    return node;
}

void SetValue(NodeStore::Lock& lock, NodeData& node, std::string_view value)
{
    const std::uint32_t size = CheckedSize(value);
    std::uint8_t owns = node.owns;
    // The new text is made before the old one goes. A failed copy thus leaves the node unchanged,
    // since the bits are worked out in a local, and value may even be a view into the old text.
    const char* copy = OwnedCopy(lock, value, NodeData::kOwnsValue, owns);
    ReleaseText(lock.Store(), node.value, node.valueSize, (node.owns & NodeData::kOwnsValue) != 0);
    node.value = copy;
    node.valueSize = size;
    node.owns = owns;
}

// Puts child in front of before, or at the end when before is null. The child must not be in a
// tree already, and before must be a child of parent. With children A and C, inserting B before C
// links A to B, B to C and both back; the ends of the list move only when B has no neighbour on
// that side. The owner of the child is not changed.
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

namespace
{

// Room for one more attribute at the end of the element's slots.
AttributeSlot& NewSlot(NodeStore::Lock& lock, ContainerNode& element)
{
    if (element.attributeCount == element.attributeCapacity) {
        // Keeps the doubling within 32 bits: 2147483648 slots doubled would wrap to 0 and leave an
        // array of 4. Growth runs 4, 8, 16 and so on.
        if (element.attributeCapacity >= std::numeric_limits<std::uint32_t>::max() / 2) {
            throw platform::Error(platform::errors::kInvalidArgument, "platform::xml",
                                  "An element cannot hold more attributes.");
        }
        const std::uint32_t capacity = std::max<std::uint32_t>(4, element.attributeCapacity * 2);
        auto* grown = static_cast<AttributeSlot*>(
            lock.Store().Allocate(std::size_t{capacity} * sizeof(AttributeSlot)));
        // An element without attributes may have no array yet, and memcpy must not be given a null
        // pointer, even for zero bytes.
        if (element.attributeCount > 0) {
            std::memcpy(static_cast<void*>(grown), element.attributes,
                        element.attributeCount * sizeof(AttributeSlot));
        }
        lock.Store().Release(element.attributes,
                             std::size_t{element.attributeCapacity} * sizeof(AttributeSlot));
        element.attributes = grown;
        element.attributeCapacity = capacity;
    }
    // The count is not raised here. The caller fills the slot and then counts it, so a failure in
    // between leaves no half-filled attribute. References to slots taken before this call may
    // dangle after it.
    return element.attributes[element.attributeCount];
}

// Closes the gap without releasing anything. Removing index 1 of 5 moves 5 - 1 - 1 = 3 slots down.
// The slot must lie in this element's array, as its index comes from the distance of the pointers,
// and afterwards the reference names the next attribute, or none.
void TakeSlot(ContainerNode& element, const AttributeSlot& slot) noexcept
{
    const auto at = static_cast<std::uint32_t>(&slot - element.attributes);
    std::memmove(static_cast<void*>(element.attributes + at), element.attributes + at + 1,
                 (element.attributeCount - at - 1) * sizeof(AttributeSlot));
    --element.attributeCount;
}

void CheckAttribute(std::string_view name, std::string_view value)
{
    if (name.size() > kMaxAttributeName || value.size() > kMaxAttributeValue) {
        throw platform::Error(platform::errors::kInvalidArgument, "platform::xml",
                              "An attribute name of " + std::to_string(name.size()) +
                                  " bytes or a value of " + std::to_string(value.size()) +
                                  " bytes is more than an attribute can hold.");
    }
}

} // namespace

// Appends without looking for an attribute of the same name; a caller that needs names to be
// unique must use FindAttribute first.
void AddAttribute(NodeStore::Lock& lock, ContainerNode& element, std::string_view name,
                  std::string_view value)
{
    CheckAttribute(name, value);
    AttributeSlot& slot = NewSlot(lock, element);
    std::uint8_t owns = 0;
    const char* nameCopy = OwnedCopy(lock, name, NodeData::kOwnsName, owns);
    const char* valueCopy = nullptr;
    try {
        valueCopy = OwnedCopy(lock, value, NodeData::kOwnsValue, owns);
    } catch (...) {
        // The slot is not filled yet, so nothing else knows of the name's copy and it would be
        // lost.
        ReleaseText(lock.Store(), nameCopy, static_cast<std::uint32_t>(name.size()),
                    (owns & NodeData::kOwnsName) != 0);
        throw;
    }
    slot.name = nameCopy;
    slot.value = valueCopy;
    slot.nameSize = static_cast<std::uint32_t>(name.size());
    slot.valueSize = static_cast<std::uint32_t>(value.size());
    slot.ownsName = (owns & NodeData::kOwnsName) != 0 ? 1 : 0;
    slot.ownsValue = (owns & NodeData::kOwnsValue) != 0 ? 1 : 0;
    slot.made = 0;
    // Counted last, when nothing can throw any more. Until then a failure leaves at most a larger
    // array behind.
    ++element.attributeCount;
}

void SetAttributeValue(NodeStore::Lock& lock, AttributeSlot& slot, std::string_view value)
{
    // Checked ahead of the branch, so a made attribute keeps to the same limit; SetValue alone
    // would allow almost 4 GB. The empty name passes the check.
    CheckAttribute({}, value);
    if (slot.made != 0) {
        SetValue(lock, *slot.node, value);
        return;
    }
    std::uint8_t owns = 0;
    // Copied before the old value is released, for the same reasons as in SetValue.
    const char* copy = OwnedCopy(lock, value, NodeData::kOwnsValue, owns);
    ReleaseText(lock.Store(), slot.value, slot.valueSize, slot.ownsValue != 0);
    slot.value = copy;
    slot.valueSize = static_cast<std::uint32_t>(value.size());
    slot.ownsValue = owns != 0 ? 1 : 0;
}

void RemoveAttribute(NodeStore::Lock& lock, ContainerNode& element, AttributeSlot& slot) noexcept
{
    if (slot.made != 0) {
        // The node is fetched first, because TakeSlot writes the next attribute over this slot.
        NodeData& node = *slot.node;
        TakeSlot(element, slot);
        // A held node lives on without an element and keeps its name and value; one that nobody
        // holds is freed at once.
        node.parent = nullptr;
        if (node.handles.load(std::memory_order_acquire) == 0) {
            Free(lock.Store(), node);
        }
        return;
    }
    ReleaseText(lock.Store(), slot.name, slot.nameSize, slot.ownsName != 0);
    ReleaseText(lock.Store(), slot.value, slot.valueSize, slot.ownsValue != 0);
    TakeSlot(element, slot);
}

// Unlinks a node from its parent and frees nothing. A node without a parent is left as it is, so a
// second call does no harm.
void Detach(NodeData& node) noexcept
{
    ContainerNode* parent = node.parent;
    if (parent == nullptr) {
        return;
    }
    // On each side the neighbour's link is mended, or the parent's first or last child where there
    // is no neighbour. An only child leaves both ends null.
    if (TreeNode* tree = AsTree(&node)) {
        (tree->previous != nullptr ? tree->previous->next : parent->firstChild) = tree->next;
        (tree->next != nullptr ? tree->next->previous : parent->lastChild) = tree->previous;
        tree->previous = nullptr;
        tree->next = nullptr;
    } else {
        // An attribute node does not know its place, so its slot is searched for by the address of
        // the node.
        for (std::uint32_t i = 0; i < parent->attributeCount; ++i) {
            const AttributeSlot& slot = parent->attributes[i];
            if (slot.made != 0 && slot.node == &node) {
                TakeSlot(*parent, slot); // the node keeps the name and value
                break;
            }
        }
    }
    node.parent = nullptr;
}

// Takes the node out of its tree in any case. If it is held, it stays with everything below it
// intact; otherwise Discard frees it.
void Drop(NodeStore::Lock& lock, NodeData& node) noexcept
{
    Detach(node);
    if (node.handles.load(std::memory_order_acquire) == 0) {
        Discard(lock, node);
    }
}

// The caller must have taken top out of its tree and made sure that nobody holds it: neither its
// links nor its handles are looked at here. Example: top has a held child A and a child B with a
// child C. A is cut loose with its subtree, then C, B and top are freed in that order.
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
                // Detach has changed firstChild, so the loop reads it anew. Each pass takes a
                // child out or goes one level down.
                continue;
            }
            current = child;
        }
        if (ContainerNode* container = AsContainer(current)) {
            // Attribute nodes go with their element unless held; the other attributes go with
            // the element's slots.
            for (std::uint32_t i = 0; i < container->attributeCount; ++i) {
                AttributeSlot& slot = container->attributes[i];
                if (slot.made == 0) {
                    continue;
                }
                NodeData* attribute = slot.node;
                if (attribute->handles.load(std::memory_order_acquire) > 0) {
                    attribute->parent = nullptr;
                } else {
                    Free(store, *attribute);
                }
                // Free runs on this element next and would release the texts of a slot that is not
                // made. The attribute node has taken them along or still has them, so the slot
                // must own nothing.
                slot.made = 0;
                slot.name = "";
                slot.value = "";
                slot.ownsName = 0;
                slot.ownsValue = 0;
            }
        }
        if (current == &top) {
            Free(store, top);
            return;
        }
        // Read before Detach, which sets the link to null.
        ContainerNode* parent = current->parent;
        Detach(*current);
        Free(store, *current);
        current = parent;
    }
}

// Gives the nodes in document order: first child, else next sibling, else the next sibling of the
// nearest ancestor that has one. With A holding B, and C after A, it goes A, B, C, null. Reaching
// top ends the walk before its own siblings are looked at, so a subtree can be walked inside a
// larger tree.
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
    // Starts at the node itself, as its own attribute nodes need the new owner too. Slots without
    // a node hold no owner; AttributeNode takes it from the element later.
    for (auto* current = const_cast<TreeNode*>(tree); current != nullptr;
         current = const_cast<TreeNode*>(NextBelow(current, node))) {
        current->owner = owner;
        if (const ContainerNode* container = AsContainer(current)) {
            for (std::uint32_t i = 0; i < container->attributeCount; ++i) {
                if (container->attributes[i].made != 0) {
                    container->attributes[i].node->owner = owner;
                }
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
    // A text that is not owned is a literal or lies in memory the store keeps, so a copy in the
    // same store can share it. Another store may outlive this one and needs its own text.
    if (sameStore && (from.owns & NodeData::kOwnsName) == 0) {
        to.name = from.name;
    } else {
        to.name = OwnedCopy(lock, from.Name(), NodeData::kOwnsName, to.owns);
    }
    // Set before the value is copied, so that a failure there lets Discard release the name by its
    // right size.
    to.nameSize = from.nameSize;
    if (sameStore && (from.owns & NodeData::kOwnsValue) == 0) {
        to.value = from.value;
    } else {
        to.value = OwnedCopy(lock, from.Value(), NodeData::kOwnsValue, to.owns);
    }
    to.valueSize = from.valueSize;
}

// Copies the node and its attributes but not its children. The copy has no parent.
NodeData* CopyOne(NodeStore::Lock& lock, const NodeData& node, DocumentLink* owner, bool sameStore)
{
    NodeData* copy = MakeNode(lock, node.Type(), owner);
    try {
        CopyTexts(lock, node, *copy, sameStore);
        if (const ContainerNode* source = AsContainer(&node)) {
            auto* target = static_cast<ContainerNode*>(copy);
            for (std::uint32_t i = 0; i < source->attributeCount; ++i) {
                const AttributeSlot& from = source->attributes[i];
                // Once an attribute is made, its node's bits count and no longer the slot's.
                const bool nameShared =
                    sameStore && (from.made != 0 ? (from.node->owns & NodeData::kOwnsName) == 0
                                                 : from.ownsName == 0);
                const bool valueShared =
                    sameStore && (from.made != 0 ? (from.node->owns & NodeData::kOwnsValue) == 0
                                                 : from.ownsValue == 0);
                // Sharing needs both texts to be unowned. If a parsed attribute was given a new
                // value, its name could be shared but the value could not, and AddAttribute then
                // copies both.
                if (nameShared && valueShared) {
                    AttributeSlot& to = NewSlot(lock, *target);
                    to.name = from.NameText();
                    to.value = from.made != 0 ? from.node->value : from.value;
                    to.nameSize = static_cast<std::uint32_t>(from.Name().size());
                    to.valueSize = static_cast<std::uint32_t>(from.Value().size());
                    to.ownsName = 0;
                    to.ownsValue = 0;
                    // The copy starts as a plain slot even if the source has a node; AttributeNode
                    // makes one when it is wanted.
                    to.made = 0;
                    ++target->attributeCount;
                } else {
                    AddAttribute(lock, *target, from.Name(), from.Value());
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
        // A list of elements whose children are still to be copied stands in for recursion. The
        // last one added is taken first, yet the order of nodes holds, since each list of children
        // is copied whole from first to last.
        std::vector<std::pair<const ContainerNode*, ContainerNode*>> pending{
            {AsContainer(&node), AsContainer(top)}};
        while (!pending.empty()) {
            const auto [source, target] = pending.back();
            pending.pop_back();
            for (const TreeNode* child = source->firstChild; child; child = child->next) {
                auto* childCopy = static_cast<TreeNode*>(CopyOne(lock, *child, owner, sameStore));
                // Linked in at once, so that after a later failure Discard reaches it from top.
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

// Joins text and CDATA below the node in document order: an element with text x, a child element
// holding y, a comment and CDATA z gives xyz. The node's own value does not count, so a text or
// attribute node gives an empty string.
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

// Climbs the parent links from node, at a cost that grows with its depth. Putting a node below one
// for which this is true would close a ring of parents, and walks up the tree would not end.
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

// Takes a-1 but not 1a, -a or an empty name. The colon counts as a plain character, so a:b is
// accepted without being split into prefix and name.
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
        // Plain char may be signed; the byte C3 would then be negative and look like a control
        // character. A NUL within the text is refused like the others, and the message gives the
        // code in decimal.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            throw platform::Error(platform::errors::kInvalidArgument, "platform::xml",
                                  "The value of " + std::string(what) +
                                      " holds the control character " + std::to_string(code) +
                                      ", which XML cannot hold.");
        }
    }
}

// Throws on each call, so nothing after a call to it runs.
void ThrowNothing(std::string_view what)
{
    throw platform::Error(platform::errors::kInvalidArgument, "platform::xml",
                          std::string(what) + ": the node is Nothing.");
}

} // namespace detail
} // namespace platform::xml
