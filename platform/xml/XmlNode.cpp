/*
 * Counted handles to the nodes of an XML tree, and the reading, editing and path selection done
 * through them. A handle pairs a raw node pointer with the shared document that keeps the node's
 * store; Hold and Release count it on both, and a parentless node is discarded once its last
 * handle goes. Edits check first and change afterwards: an insertion passes CheckInsert, then
 * TakeForInsert, and is linked in last, while changes to values and attributes take the store's
 * lock. Path searches yield raw pointers, which MakeXmlNode turns into handles before they reach
 * the caller.
 */
#include "platform/xml/XmlNode.h"

#include "platform/com/Error.h"
#include "platform/xml/NodeData.h"
#include "platform/xml/PathEvaluator.h"
#include "platform/xml/PugiBridge.h"
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"

#include <utility>
#include <vector>

namespace platform::xml
{
namespace
{

using detail::ContainerNode;
using detail::NodeData;
using detail::NodeStore;
using detail::TreeNode;

constexpr const char* kSource = "platform::xml";

// Descriptions are built from Describe, which starts in lower case; a sentence starts upper case.
[[noreturn]] void Refuse(std::string description)
{
    // Only an ASCII lower-case first letter is changed: "the #text node cannot have children."
    // gets 't' - 'a' + 'A' = 'T', while a sentence that opens with a quoted name stays as it is.
    if (!description.empty() && description[0] >= 'a' && description[0] <= 'z') {
        description[0] = static_cast<char>(description[0] - 'a' + 'A');
    }
    throw platform::Error(platform::errors::kInvalidArgument, kSource, std::move(description));
}

// Gives a phrase that also fits in mid-sentence, as in "... is not a child of the element 'a'.";
// Refuse raises the first letter when the phrase opens the message.
std::string Describe(const NodeData& node)
{
    switch (node.Type()) {
    case XmlNodeType::Element:
        return "the element '" + std::string(node.Name()) + "'";
    case XmlNodeType::Attribute:
        return "the attribute '" + std::string(node.Name()) + "'";
    case XmlNodeType::Document:
        return "the document";
    default:
        return "the " + std::string(node.Name()) + " node";
    }
}

// Turns a node argument into its data, or throws with what as the name of the offending argument.
// The result is const, so a caller that goes on to change the node casts that away or asks
// NodeDataOf again.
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
    // InsertBefore and ReplaceChild cast the parent to ContainerNode and the child to TreeNode
    // without a test of their own; they rely on this check and the next one having passed.
    if (!detail::IsContainer(parent.Type())) {
        Refuse(Describe(parent) + " cannot have children.");
    }
    if (child.Type() == XmlNodeType::Attribute || child.Type() == XmlNodeType::Document) {
        Refuse(Describe(child) + " cannot be the child of another node.");
    }
    // Only a node with children can be an ancestor; the walk up is skipped for the usual case of
    // a new node, which keeps building a deep tree linear.
    if (&child == &parent ||
        (detail::HasChildren(child) && detail::IsAncestorOrSelf(child, parent))) {
        Refuse(Describe(child) + " cannot be placed below itself.");
    }
    // Only the node type is looked at, so text made up of white space alone is refused at document
    // level too.
    if (parent.Type() == XmlNodeType::Document) {
        if (child.Type() == XmlNodeType::Text || child.Type() == XmlNodeType::CDataSection) {
            Refuse("Text cannot be placed outside the document element.");
        }
        // Two elements do not count as a second document element: child itself, which may just be
        // moving within the document, and replacing, which is about to leave. With root R in
        // place, ReplaceChild(N, R) passes and AppendChild(N) is refused.
        if (child.Type() == XmlNodeType::Element) {
            for (const TreeNode* existing = detail::FirstChildOf(parent); existing;
                 existing = existing->next) {
                if (existing->Type() == XmlNodeType::Element && existing != &child &&
                    existing != replacing) {
                    Refuse("The document already has the document element '" +
                           std::string(existing->Name()) + "'; " + Describe(child) +
                           " cannot be added beside it.");
                }
            }
        }
    } else if (child.Type() == XmlNodeType::DocumentType) {
        Refuse("A document type can only be placed in a document.");
    }
}

// Takes child out of wherever it is and makes it belong to the document of parent: a node of
// another document brings its store along, since the node stays where it was made.
void TakeForInsert(const XmlNode& parentHandle, const XmlNode& childHandle)
{
    NodeData& parent = *NodeDataOf(parentHandle);
    NodeData& child = *NodeDataOf(childHandle);
    detail::Detach(child);
    // Within one document the owner already matches and the detach is enough. Otherwise the stores
    // are taken from the handles' documents rather than from the owners, since a handle's document
    // is the one whose store holds the node.
    if (child.owner != parent.owner) {
        NodeStore::Join(StoreOf(*KeeperOf(parentHandle)), StoreOf(*KeeperOf(childHandle)));
        detail::SetOwner(child, parent.owner);
    }
}

// Refuses content that would end the markup early when the node is written as XML. Callers run it
// before taking the store's lock, so a refused value leaves the node unchanged.
void CheckValue(const NodeData& node, std::string_view value)
{
    detail::CheckCharacters(value, Describe(node));
    // "a-b" passes and "a--b" fails the first test. "a-" fails the second, as the closing mark
    // after it would give "a--->", which has '--' inside the comment.
    if (node.Type() == XmlNodeType::Comment &&
        (value.find("--") != std::string_view::npos || value.ends_with("-"))) {
        Refuse("A comment cannot contain '--' or end with '-'.");
    }
    if (node.Type() == XmlNodeType::ProcessingInstruction &&
        value.find("?>") != std::string_view::npos) {
        Refuse("A processing instruction cannot contain '?>'.");
    }
}

} // namespace

XmlNode::XmlNode(const XmlNode& other) noexcept : m_node(other.m_node), m_document(other.m_document)
{
    Hold();
}

// The count moves along with the pointer: other becomes Nothing and its destructor releases
// nothing, so neither Hold nor Release is needed here.
XmlNode::XmlNode(XmlNode&& other) noexcept
    : m_node(std::exchange(other.m_node, nullptr)), m_document(std::move(other.m_document))
{
}

XmlNode& XmlNode::operator=(const XmlNode& other) noexcept
{
    if (this != &other) {
        // The copy takes its hold before the old node is let go. After the swap, copy carries the
        // old node and document together, and its destructor releases them as a pair.
        XmlNode copy(other);
        std::swap(m_node, copy.m_node);
        m_document.swap(copy.m_document);
    }
    return *this;
}

XmlNode& XmlNode::operator=(XmlNode&& other) noexcept
{
    if (this != &other) {
        // The old node is parked in a local and released at the end of this block, when this
        // handle already has its new value. Letting a node go can discard a whole subtree, so it
        // comes last.
        XmlNode old(std::move(*this));
        m_node = std::exchange(other.m_node, nullptr);
        m_document = std::move(other.m_document);
    }
    return *this;
}

XmlNode::~XmlNode() { Release(); }

// Const because the counters live in the node and the document, not in the handle. Relaxed order
// is enough for an increment: it publishes nothing, and the ordering that matters is on the
// decrement in Release.
void XmlNode::Hold() const noexcept
{
    if (m_node != nullptr) {
        m_node->handles.fetch_add(1, std::memory_order_relaxed);
        // A handle without a document is counted on the node alone. Release makes the same test,
        // so m_document must not change between the two calls except together with m_node.
        if (m_document) {
            m_document->m_handles.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

void XmlNode::Release() noexcept
{
    // The pointer is cleared first, so a second call finds null and does nothing.
    NodeData* node = std::exchange(m_node, nullptr);
    if (node == nullptr) {
        return;
    }
    // fetch_sub returns the count before the subtraction: of two handles, the first to go reads 2
    // and the second reads 1, which marks it as the last.
    const bool last = node->handles.fetch_sub(1, std::memory_order_acq_rel) == 1;
    if (m_document) {
        // A node out of every tree that no handle holds any more goes, with what is below it.
        if (last && node->parent == nullptr && node->Type() != XmlNodeType::Document) {
            NodeStore::Lock lock(*StoreOf(*m_document));
            // Both conditions are tested again under the lock. Between the decrement and the lock,
            // another thread may have made a new handle to the node or put it into a tree, and
            // then it has to stay.
            if (node->handles.load(std::memory_order_acquire) == 0 && node->parent == nullptr) {
                detail::Discard(lock, *node);
            }
        }
        // The document's count drops only after the discard, so this handle still counts while the
        // store is in use. The shared pointer itself lasts until the members are destroyed, which
        // keeps the store there for the lock.
        m_document->m_handles.fetch_sub(1, std::memory_order_acq_rel);
    }
}

// Makes a counted handle, or Nothing for a null node. The node's present document is preferred
// over keeper, because a node may have changed documents since the caller's handle was made;
// keeper steps in when the node has no owner or its document is gone.
XmlNode MakeXmlNode(detail::NodeData* node, const std::shared_ptr<XmlDocument>& keeper)
{
    XmlNode handle;
    if (node != nullptr) {
        handle.m_document = node->owner != nullptr ? node->owner->document.lock() : nullptr;
        if (!handle.m_document) {
            handle.m_document = keeper;
        }
        handle.m_node = node;
        // Comes after both members are set, as Hold counts on whatever they point to. A node
        // reached through its tree may have had no handle so far, so its count can start from 0
        // here.
        handle.Hold();
    }
    return handle;
}

detail::NodeData* NodeDataOf(const XmlNode& node) noexcept { return node.m_node; }

const std::shared_ptr<XmlDocument>& KeeperOf(const XmlNode& node) noexcept
{
    return node.m_document;
}

// The common gate for members that need a node: it throws for Nothing. It is const yet returns
// changeable data, because a const handle fixes which node is meant, not what the node contains.
NodeData& XmlNode::Data() const
{
    if (m_node == nullptr) {
        detail::ThrowNothing("XmlNode");
    }
    return *m_node;
}

XmlNodeType XmlNode::NodeType() const { return Data().Type(); }

std::string XmlNode::NodeTypeString() const
{
    // There is no default, so a compiler that warns about unhandled enumerators can point here
    // when a type is added. The empty string after the switch is for a value outside the
    // enumeration.
    switch (Data().Type()) {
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

std::string XmlNode::NodeName() const { return std::string(Data().Name()); }

std::string XmlNode::BaseName() const
{
    const NodeData& node = Data();
    switch (node.Type()) {
    case XmlNodeType::Element:
    case XmlNodeType::Attribute:
    case XmlNodeType::ProcessingInstruction: {
        const std::string_view name = node.Name();
        // The last colon decides: "a:b" has it at 1 and gives substr(2) = "b", "a:b:c" gives "c",
        // and a name without a colon is returned whole.
        const std::size_t colon = name.rfind(':');
        return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
    }
    default:
        return "";
    }
}

std::string XmlNode::NodeValue() const
{
    const NodeData& node = Data();
    switch (node.Type()) {
    case XmlNodeType::Element:
    case XmlNodeType::Document:
    case XmlNodeType::DocumentType:
        return "";
    default:
        return std::string(node.Value());
    }
}

void XmlNode::SetNodeValue(std::string_view value)
{
    NodeData& node = Data();
    switch (node.Type()) {
    case XmlNodeType::Element:
    case XmlNodeType::Document:
    case XmlNodeType::DocumentType:
        // Refuse does not return, so control cannot fall through into the default branch.
        Refuse("The value of " + Describe(node) + " cannot be set.");
    default:
        CheckValue(node, value);
        NodeStore::Lock lock(*StoreOf(*m_document));
        detail::SetValue(lock, node, value);
    }
}

std::string XmlNode::Text() const
{
    const NodeData& node = Data();
    // Differs from NodeValue for elements and documents: those have no value of their own, so
    // their text is gathered from the nodes below.
    switch (node.Type()) {
    case XmlNodeType::Element:
    case XmlNodeType::Document:
        return detail::DescendantText(node);
    case XmlNodeType::DocumentType:
        return "";
    default:
        return std::string(node.Value());
    }
}

void XmlNode::SetText(std::string_view text)
{
    NodeData& node = Data();
    // Leaves the other kinds to SetNodeValue, which also brings its refusal of documents and
    // document types and its checks for comments and processing instructions.
    if (node.Type() != XmlNodeType::Element) {
        SetNodeValue(text);
        return;
    }
    detail::CheckCharacters(text, Describe(node));
    NodeStore::Lock lock(*StoreOf(*m_document));
    // Made before any child is dropped, so an exception from NewNode leaves the old content in
    // place. Empty text makes no node, and the element ends up with no children.
    NodeData* textNode =
        text.empty() ? nullptr : detail::NewNode(lock, XmlNodeType::Text, node.owner, {}, text);
    auto& element = static_cast<ContainerNode&>(node);
    // firstChild is read afresh on each pass, so the loop depends on Drop unlinking the child it
    // is given.
    while (TreeNode* child = element.firstChild) {
        detail::Drop(lock, *child);
    }
    if (textNode != nullptr) {
        detail::InsertChild(element, nullptr, static_cast<TreeNode&>(*textNode));
    }
}

std::string XmlNode::Xml() const { return detail::Serialize(Data(), false); }

XmlNode XmlNode::ParentNode() const
{
    const NodeData& node = Data();
    // The type is tested as well as the pointer, so that an attribute reports no parent even when
    // its parent field is set.
    if (node.Type() == XmlNodeType::Attribute || node.parent == nullptr) {
        return {};
    }
    return MakeXmlNode(node.parent, m_document);
}

std::shared_ptr<XmlDocument> XmlNode::OwnerDocument() const
{
    const NodeData& node = Data();
    if (node.Type() == XmlNodeType::Document || node.owner == nullptr) {
        return nullptr;
    }
    // Unlike MakeXmlNode, this does not fall back on the handle's own document, so the result is
    // null once the owning document is gone.
    return node.owner->document.lock();
}

XmlNodeList XmlNode::ChildNodes() const
{
    std::vector<XmlNode> children;
    for (TreeNode* child = detail::FirstChildOf(Data()); child; child = child->next) {
        // Each child gets its own counted handle, so the list still holds its nodes if they are
        // later taken out of the tree.
        children.push_back(MakeXmlNode(child, m_document));
    }
    return XmlNodeList(std::move(children));
}

bool XmlNode::HasChildNodes() const { return detail::HasChildren(Data()); }

XmlNode XmlNode::FirstChild() const
{
    return MakeXmlNode(detail::FirstChildOf(Data()), m_document);
}

XmlNode XmlNode::LastChild() const
{
    const ContainerNode* container = detail::AsContainer(&Data());
    return MakeXmlNode(container != nullptr ? container->lastChild : nullptr, m_document);
}

XmlNode XmlNode::NextSibling() const
{
    const TreeNode* tree = detail::AsTree(&Data());
    // The parent is tested before the link is used: a node outside every tree has no siblings,
    // whatever its links contain. PreviousSibling follows the same rule.
    return MakeXmlNode(tree != nullptr && tree->parent != nullptr ? tree->next : nullptr,
                       m_document);
}

XmlNode XmlNode::PreviousSibling() const
{
    const TreeNode* tree = detail::AsTree(&Data());
    return MakeXmlNode(tree != nullptr && tree->parent != nullptr ? tree->previous : nullptr,
                       m_document);
}

// A Nothing reference means "at the end" to InsertBefore, so appending shares all its checks.
XmlNode XmlNode::AppendChild(const XmlNode& newChild) { return InsertBefore(newChild, XmlNode()); }

XmlNode XmlNode::InsertBefore(const XmlNode& newChild, const XmlNode& refChild)
{
    NodeData& parent = Data();
    NodeData& child = const_cast<NodeData&>(Required(newChild, "XmlNode.InsertBefore (new child)"));
    NodeData* reference = NodeDataOf(refChild);
    // An attribute is refused separately, since a matching parent field alone does not make it one
    // of the children.
    if (reference != nullptr &&
        (reference->parent != &parent || reference->Type() == XmlNodeType::Attribute)) {
        Refuse(Describe(*reference) + " is not a child of " + Describe(parent) + ".");
    }
    // Placing a node before itself changes nothing. Going on would detach the reference and then
    // insert in front of a node that is no longer in the list. The check above has already shown
    // that it is a child of this node.
    if (refChild == newChild) {
        return newChild;
    }
    CheckInsert(parent, child, nullptr);
    TakeForInsert(*this, newChild);
    detail::InsertChild(static_cast<ContainerNode&>(parent), static_cast<TreeNode*>(reference),
                        static_cast<TreeNode&>(child));
    // A new handle rather than newChild: after a move between documents newChild still keeps the
    // document it came from, while MakeXmlNode looks up the new owner.
    return MakeXmlNode(&child, m_document);
}

XmlNode XmlNode::RemoveChild(const XmlNode& child)
{
    NodeData& parent = Data();
    const NodeData& node = Required(child, "XmlNode.RemoveChild");
    if (node.parent != &parent || node.Type() == XmlNodeType::Attribute) {
        Refuse(Describe(node) + " is not a child of " + Describe(parent) + ".");
    }
    // The handle given holds the node, so it stays until that handle (or the one returned) goes.
    detail::Detach(*NodeDataOf(child));
    return child;
}

XmlNode XmlNode::ReplaceChild(const XmlNode& newChild, const XmlNode& oldChild)
{
    NodeData& parent = Data();
    NodeData& child = const_cast<NodeData&>(Required(newChild, "XmlNode.ReplaceChild (new child)"));
    const NodeData& old = Required(oldChild, "XmlNode.ReplaceChild (old child)");
    if (old.parent != &parent || old.Type() == XmlNodeType::Attribute) {
        Refuse(Describe(old) + " is not a child of " + Describe(parent) + ".");
    }
    // Replacing a node by itself leaves it where it is, so in this one case the node returned is
    // still attached.
    if (newChild == oldChild) {
        return oldChild;
    }
    // The old node is passed along so that a document element can be exchanged for another one.
    CheckInsert(parent, child, &old);
    TakeForInsert(*this, newChild);
    // Taking the new child out of its place may have made it the old one's neighbour.
    auto& oldTree = static_cast<TreeNode&>(*NodeDataOf(oldChild));
    // Read only now, after the new child has left its place. With children A, B, C and B replaced
    // by C, B's next is already null and C goes to the end; read earlier, it would have been C
    // itself.
    TreeNode* before = oldTree.next;
    detail::Detach(oldTree);
    detail::InsertChild(static_cast<ContainerNode&>(parent), before, static_cast<TreeNode&>(child));
    // The caller's handle is what keeps the detached node; when the last handle to it goes,
    // Release discards it.
    return oldChild;
}

XmlNode XmlNode::CloneNode(bool deep) const
{
    const NodeData& node = Data();
    if (node.Type() == XmlNodeType::Document) {
        // A document cannot be copied into its own store, so a new document is created and each
        // top-level child is copied into that one under its lock. A shallow clone skips the
        // children.
        const std::shared_ptr<XmlDocument> copy = XmlDocument::Create();
        const XmlNode copyNode = copy->AsNode();
        if (deep) {
            NodeStore::Lock lock(*StoreOf(*copy));
            auto& target = static_cast<ContainerNode&>(*NodeDataOf(copyNode));
            for (const TreeNode* child = detail::FirstChildOf(node); child; child = child->next) {
                auto* made = detail::Copy(lock, *child, true, target.owner, false);
                detail::InsertChild(target, nullptr, static_cast<TreeNode&>(*made));
            }
        }
        return copyNode;
    }
    // Any other node is copied within the store that holds it, with the same owner. The handle is
    // made while the lock is still held, so the parentless copy is counted before anyone else can
    // take the lock.
    NodeStore::Lock lock(*StoreOf(*m_document));
    return MakeXmlNode(detail::Copy(lock, node, deep, node.owner, true), m_document);
}

XmlAttributes XmlNode::Attributes() const
{
    return Data().Type() == XmlNodeType::Element ? XmlAttributes(*this) : XmlAttributes();
}

std::string_view XmlNode::NodeNameView() const { return Data().Name(); }

std::optional<std::string_view> XmlNode::GetAttributeView(std::string_view name) const
{
    if (const detail::AttributeSlot* attribute = detail::FindAttribute(Data(), name)) {
        return attribute->Value();
    }
    return std::nullopt;
}

std::optional<std::string> XmlNode::GetAttribute(std::string_view name) const
{
    // Returns a string of its own, which later changes to the tree do not affect; GetAttributeView
    // returns a view into the attribute instead.
    if (const detail::AttributeSlot* attribute = detail::FindAttribute(Data(), name)) {
        return std::string(attribute->Value());
    }
    return std::nullopt;
}

void XmlNode::SetAttribute(std::string_view name, std::string_view value)
{
    NodeData& node = Data();
    // The node type, the name and the characters are all checked before the lock and before any
    // change, so a refusal leaves the element as it was.
    if (node.Type() != XmlNodeType::Element) {
        Refuse(Describe(node) + " cannot have attributes.");
    }
    if (!detail::IsXmlName(name)) {
        Refuse("'" + std::string(name) + "' is not a valid attribute name for " + Describe(node) +
               ".");
    }
    detail::CheckCharacters(value, "the attribute '" + std::string(name) + "'");
    NodeStore::Lock lock(*StoreOf(*m_document));
    // An existing attribute is given the new value in its slot and keeps its position; only an
    // unknown name adds one. Lookup and change share one lock.
    if (detail::AttributeSlot* attribute = detail::FindAttribute(node, name)) {
        detail::SetAttributeValue(lock, *attribute, value);
        return;
    }
    detail::AddAttribute(lock, static_cast<ContainerNode&>(node), name, value);
}

void XmlNode::RemoveAttribute(std::string_view name)
{
    NodeData& node = Data();
    if (detail::AttributeSlot* attribute = detail::FindAttribute(node, name)) {
        NodeStore::Lock lock(*StoreOf(*m_document));
        detail::RemoveAttribute(lock, static_cast<ContainerNode&>(node), *attribute);
    }
}

namespace
{

// Keeps the order of nodes, so a selection in document order stays in that order.
XmlNodeList Handles(const std::vector<NodeData*>& nodes, const std::shared_ptr<XmlDocument>& keeper)
{
    std::vector<XmlNode> handles;
    handles.reserve(nodes.size());
    for (NodeData* node : nodes) {
        handles.push_back(MakeXmlNode(node, keeper));
    }
    return XmlNodeList(std::move(handles));
}

} // namespace

XmlNode XmlNode::SelectSingleNode(std::string_view path) const
{
    // The whole path is evaluated and the first match taken, so the cost is that of the full
    // selection; only one handle is made.
    const std::vector<NodeData*> nodes = detail::EvaluatePath(*StoreOf(*m_document), Data(), path);
    return nodes.empty() ? XmlNode() : MakeXmlNode(nodes.front(), m_document);
}

XmlNodeList XmlNode::SelectNodes(std::string_view path) const
{
    return Handles(detail::EvaluatePath(*StoreOf(*m_document), Data(), path), m_document);
}

std::int32_t XmlNode::CountNodes(std::string_view path) const
{
    NodeData& context = Data(); // throws for Nothing, before the document is touched
    return static_cast<std::int32_t>(detail::CountPath(*StoreOf(*m_document), context, path));
}

XmlNodeList XmlNode::SelectNodesWithAttribute(std::string_view path, std::string_view attributeName,
                                              std::string_view value) const
{
    std::vector<NodeData*> nodes = detail::EvaluatePath(*StoreOf(*m_document), Data(), path);
    // Filters the raw pointers in place, before handles are made for them, and keeps their order.
    // A missing attribute is not the same as an empty one: value "" matches only nodes that have
    // the attribute with empty content.
    std::erase_if(nodes, [&](const NodeData* node) {
        const detail::AttributeSlot* attribute = detail::FindAttribute(*node, attributeName);
        return attribute == nullptr || attribute->Value() != value;
    });
    return Handles(nodes, m_document);
}

XmlNode XmlNode::SelectSingleNodeWithAttribute(std::string_view path,
                                               std::string_view attributeName,
                                               std::string_view value) const
{
    // Item(0) gives Nothing for an empty list, so no match needs no case of its own.
    return SelectNodesWithAttribute(path, attributeName, value).Item(0);
}

XmlNodeList XmlNode::GetElementsByTagName(std::string_view path) const
{
    NodeData& node = Data();
    // Refused here because the prefix would otherwise leave a bare ".//" to evaluate.
    if (path.empty()) {
        Refuse("GetElementsByTagName needs a name or a path.");
    }
    // The leading dot ties the search to this node: "A/B" becomes ".//A/B", whereas "//A/B" would
    // start from the document.
    std::vector<NodeData*> nodes =
        detail::EvaluatePath(*StoreOf(*m_document), node, ".//" + std::string(path));
    // The path is free text and may select other kinds of node; the result is kept to elements.
    std::erase_if(nodes,
                  [](const NodeData* found) { return found->Type() != XmlNodeType::Element; });
    return Handles(nodes, m_document);
}

} // namespace platform::xml
