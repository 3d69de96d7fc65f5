#pragma once

#include "platform/com/Object.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "platform/xml/XmlParseError.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::xml
{

/// An XML document: the tree of its nodes, loading, saving and the outcome of the last load.
/// Held by std::shared_ptr (make one with Create); nodes keep their document alive.
///
/// Loading is synchronous and local: a plain path or a "file://" URL. Nothing else is ever
/// fetched: no remote document, no external DTD, no external entity. Entities declared in a
/// document type are not expanded; a reference to one fails the load. White space only text is
/// dropped unless PreserveWhiteSpace is set.
class XmlDocument final : public platform::com::Object,
                          public std::enable_shared_from_this<XmlDocument>
{
  public:
    /// Called with the document and its new ready state: 1 (loading) when a load starts and 4
    /// (completed) when it ends, also when it failed; always before Load or LoadXml returns. An
    /// exception from the handler leaves Load (state 4). A handler that holds the document keeps
    /// it alive while it is set.
    using ReadyStateHandler = std::function<void(XmlDocument& document, int readyState)>;

    /// A new, empty document (no document element), ready state 4.
    static std::shared_ptr<XmlDocument> Create();
    ~XmlDocument() override;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    /// Replaces the content by the document at url: a path, or a URL "file:///path" (also
    /// "file://localhost/path", with %-escapes). Returns false when it failed; ParseError then
    /// says why and the document is empty. Any other URL ("http://...") is refused that way.
    bool Load(std::string_view url);
    /// As Load, from XML text in UTF-8.
    bool LoadXml(std::string_view text);
    /// Writes the document to file in UTF-8, through a temporary file in the same folder renamed
    /// over it, so a failure leaves an existing file as it was. Throws platform::Error (kIo)
    /// naming the file and the reason.
    void Save(const std::filesystem::path& file) const;

    const XmlParseError& ParseError() const noexcept;
    /// 4 (completed) except while a load runs (1).
    int ReadyState() const noexcept;
    void SetReadyStateHandler(ReadyStateHandler handler);
    /// The path of the last load from a file (as Load resolved it); empty otherwise.
    const std::string& Url() const noexcept;

    /// Kept for callers that set it; the document is never validated against a DTD, which would
    /// mean fetching it.
    bool ValidateOnParse() const noexcept;
    void SetValidateOnParse(bool validate) noexcept;
    bool PreserveWhiteSpace() const noexcept;
    void SetPreserveWhiteSpace(bool preserve) noexcept;

    /// The document node (type 9, name "#document").
    XmlNode AsNode() const;
    /// The one top-level element; Nothing for an empty document.
    XmlNode DocumentElement() const;
    /// Makes element the document element, in place of the one there was (moved into this
    /// document when it belongs to another).
    void SetDocumentElement(const XmlNode& element);

    /// New nodes of this document, not yet in its tree. Names must be XML names; otherwise
    /// platform::Error (kInvalidArgument).
    XmlNode CreateElement(std::string_view name);
    XmlNode CreateTextNode(std::string_view text);
    XmlNode CreateComment(std::string_view text);
    XmlNode CreateCDataSection(std::string_view text);
    XmlNode CreateProcessingInstruction(std::string_view target, std::string_view data);
    /// A node of type (element, text, CDATA, comment or processing instruction) with name (not
    /// used for text, CDATA and comments). Only the empty namespace is supported.
    XmlNode CreateNode(XmlNodeType type, std::string_view name, std::string_view namespaceUri = {});
    /// A detached copy of node, from any document, owned by this one.
    XmlNode ImportNode(const XmlNode& node, bool deep);

    /// The same as on AsNode().
    XmlNodeList ChildNodes() const;
    XmlNode AppendChild(const XmlNode& newChild);
    XmlNode SelectSingleNode(std::string_view path) const;
    XmlNodeList SelectNodes(std::string_view path) const;
    std::int32_t CountNodes(std::string_view path) const;
    XmlNodeList GetElementsByTagName(std::string_view path) const;
    std::string Xml() const;
    /// The length of Xml() in bytes, counted without making the text.
    std::size_t XmlLength() const;

  private:
    struct Impl;
    friend class XmlNode;
    friend const std::shared_ptr<detail::NodeStore>& StoreOf(const XmlDocument& document) noexcept;

    XmlDocument();
    bool Parse(std::string_view url, std::string_view text, bool fromFile);
    void SetReadyState(int state);
    void ClearContent();
    bool OnlyUserOfStore() const noexcept;
    XmlNode Handle(detail::NodeData* node) const;
    XmlNode NewNode(XmlNodeType type, std::string_view name);

    std::unique_ptr<Impl> m_impl;
    // The handles (XmlNode) that keep this document: while there are none, and no other document
    // shares its store, nothing outside refers to its nodes.
    mutable std::atomic<std::int64_t> m_handles{0};
};

} // namespace platform::xml
