#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::xml
{

class XmlAttributes;
class XmlDocument;
class XmlNodeList;

namespace detail
{
struct NodeData;
class NodeStore;
} // namespace detail

/// The DOM's node type codes.
enum class XmlNodeType : std::int32_t {
    Element = 1,
    Attribute = 2,
    Text = 3,
    CDataSection = 4,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
};

/// A handle to one node of an XML document: an element, an attribute, a text, a comment, the
/// document itself... A default-constructed handle is Nothing. Copies refer to the same node and
/// compare equal; a handle keeps the node and its document alive, also after the node was removed
/// from its tree.
///
/// Every member except IsNothing, operator bool and the comparison throws platform::Error
/// (kInvalidArgument) when the handle is Nothing. Paths are those of XmlPath.h: absolute from the
/// document ("FrameworkConfig/Cfg", "/A/B"), relative to this node ("B/C", ".", ".."), searches
/// ("//A", "A//B"), "*" steps, attribute tests after a step ("A[@TagName='x']") and the bare "//",
/// which selects every element of the document. A path that is not valid throws platform::Error
/// (kInvalidArgument) naming the path and the reason.
class XmlNode
{
  public:
    XmlNode() = default;
    XmlNode(const XmlNode& other) noexcept;
    XmlNode(XmlNode&& other) noexcept;
    XmlNode& operator=(const XmlNode& other) noexcept;
    XmlNode& operator=(XmlNode&& other) noexcept;
    ~XmlNode();

    bool IsNothing() const noexcept { return m_node == nullptr; }
    explicit operator bool() const noexcept { return m_node != nullptr; }
    /// Equal for handles to the same node, so that nodes can be keys of unordered maps.
    std::size_t Hash() const noexcept { return std::hash<const void*>()(m_node); }
    /// True when both refer to the same node (or both are Nothing).
    friend bool operator==(const XmlNode& a, const XmlNode& b) noexcept
    {
        return a.m_node == b.m_node;
    }

    XmlNodeType NodeType() const;
    /// "element", "attribute", "text", "cdatasection", "processinginstruction", "comment",
    /// "document", "documenttype".
    std::string NodeTypeString() const;
    /// The tag of an element, the name of an attribute, the target of a processing instruction
    /// ("xml" for the declaration), "#text", "#cdata-section", "#comment", "#document", and the
    /// root name of a document type.
    std::string NodeName() const;
    /// The name without its prefix ("b" for "a:b").
    std::string BaseName() const;
    /// The value of an attribute, text, CDATA section, comment or processing instruction; empty
    /// for elements, documents and document types.
    std::string NodeValue() const;
    /// Sets the value of a node that has one; throws platform::Error for an element, a document
    /// or a document type.
    void SetNodeValue(std::string_view value);

    /// The text of an element or document: every text and CDATA node below it, in document order,
    /// joined. For other nodes their value.
    std::string Text() const;
    /// For an element: replaces all its children by one text node (none when text is empty). For
    /// other nodes with a value: sets it. Throws platform::Error for a document or document type.
    void SetText(std::string_view text);
    /// The node written as XML text, without added white space.
    std::string Xml() const;

    /// The tree parent; Nothing for the document, an attribute and a detached node.
    XmlNode ParentNode() const;
    /// The document the node belongs to; empty for the document itself, and for a node left
    /// over from a document that is gone.
    std::shared_ptr<XmlDocument> OwnerDocument() const;

    XmlNodeList ChildNodes() const;
    bool HasChildNodes() const;
    XmlNode FirstChild() const;
    XmlNode LastChild() const;
    XmlNode NextSibling() const;
    XmlNode PreviousSibling() const;

    /// Makes newChild the last child of this node and returns it. A node already in a tree is
    /// moved; a node of another document is moved into this node's document. Throws
    /// platform::Error when the node cannot go there: a node below itself, an attribute or
    /// document as a child, a child of a text or comment, a second document element, text at the
    /// document level.
    XmlNode AppendChild(const XmlNode& newChild);
    /// As AppendChild, placing newChild before refChild (at the end when refChild is Nothing);
    /// refChild must be a child of this node.
    XmlNode InsertBefore(const XmlNode& newChild, const XmlNode& refChild);
    /// Detaches child (which must be a child of this node) and returns it.
    XmlNode RemoveChild(const XmlNode& child);
    /// Puts newChild where oldChild was and returns oldChild, now detached.
    XmlNode ReplaceChild(const XmlNode& newChild, const XmlNode& oldChild);
    /// A detached copy in the same document: with its attributes always, with its descendants
    /// when deep. The copy of a document node is the document node of a new document.
    XmlNode CloneNode(bool deep) const;

    /// The attributes of an element in document order; Nothing for every other kind of node.
    XmlAttributes Attributes() const;
    /// The value of an element's attribute; empty when it has none of that name (or is not an
    /// element).
    std::optional<std::string> GetAttribute(std::string_view name) const;
    /// NodeName() and GetAttribute(name) without a copy, for reading many nodes at once: the
    /// texts stay valid while the node and its document are unchanged.
    std::string_view NodeNameView() const;
    std::optional<std::string_view> GetAttributeView(std::string_view name) const;
    /// Replaces the value of the attribute in its place, or adds it after the others. Throws
    /// platform::Error for a node that is not an element and for a name that is not an XML name.
    void SetAttribute(std::string_view name, std::string_view value);
    /// Removes the attribute when there is one.
    void RemoveAttribute(std::string_view name);

    /// The first node of the selection in document order, Nothing when there is none.
    XmlNode SelectSingleNode(std::string_view path) const;
    /// Every node of the selection, in document order, each once.
    XmlNodeList SelectNodes(std::string_view path) const;
    /// SelectNodes(path).Length(), without a handle for each node: a count of a large document.
    std::int32_t CountNodes(std::string_view path) const;
    /// The nodes of the selection of path that have the attribute attributeName equal to value
    /// (exactly). The value is never read as path text, so any value is safe.
    XmlNodeList SelectNodesWithAttribute(std::string_view path, std::string_view attributeName,
                                         std::string_view value) const;
    XmlNode SelectSingleNodeWithAttribute(std::string_view path, std::string_view attributeName,
                                          std::string_view value) const;
    /// The elements that end path at any depth below this node, as the search "//" followed by
    /// path ("A", "A/B", "A[@TagName='x']/B", "*").
    XmlNodeList GetElementsByTagName(std::string_view path) const;

  private:
    friend XmlNode MakeXmlNode(detail::NodeData* node, const std::shared_ptr<XmlDocument>& keeper);
    friend detail::NodeData* NodeDataOf(const XmlNode& node) noexcept;
    friend const std::shared_ptr<XmlDocument>& KeeperOf(const XmlNode& node) noexcept;

    detail::NodeData& Data() const;
    // Takes the node in hand or lets it go; letting the last one go may free it.
    void Hold() const noexcept;
    void Release() noexcept;

    detail::NodeData* m_node = nullptr;
    // The document whose store holds the node: its current document when the handle was made
    // (or the one it was reached through, when that was gone).
    std::shared_ptr<XmlDocument> m_document;
};

} // namespace platform::xml

template <> struct std::hash<platform::xml::XmlNode> {
    std::size_t operator()(const platform::xml::XmlNode& node) const noexcept
    {
        return node.Hash();
    }
};
