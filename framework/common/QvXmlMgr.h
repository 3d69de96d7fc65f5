#pragma once

#include "platform/com/Object.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framework::common
{
class dCollection;

/// One XML document of the platform's DOM with the configuration code's vocabulary over it: a
/// synchronous load that raises DOMReady, saving, look-ups by name, path or attribute value,
/// creation of nodes, and the recursive merges that combine configurations. The framework and
/// the stand-alone viewer both build on this class; the members where the viewer behaves
/// otherwise are virtual, and members only one of them has live in its own class.
/// Paths are "/"-separated: from the document ("FrameworkConfig/DefaultConfig"), searches
/// ("//QvLayer") and attribute tests ("QvLayer[@TagName='x']"). Text arguments the original
/// changed for its caller are taken by reference.
class QvXmlMgr : public platform::com::Object
{
  public:
    using XmlDocumentPtr = std::shared_ptr<platform::xml::XmlDocument>;
    using XmlNode = platform::xml::XmlNode;
    using XmlNodeList = platform::xml::XmlNodeList;

    /// Holds a new, empty document.
    QvXmlMgr();
    ~QvXmlMgr() override;
    QvXmlMgr(const QvXmlMgr&) = delete;
    QvXmlMgr& operator=(const QvXmlMgr&) = delete;

    /// The file name of the last load that succeeded, as LoadXml used it; empty before.
    std::string sXMLFileName;

    /// Raised with the held document whenever a load of it completes (also when it failed),
    /// inside LoadXml, before it returns.
    std::function<void(const XmlDocumentPtr& oXmlDoc)> DOMReady;

    const XmlDocumentPtr& DOMDoc() const noexcept { return m_document; }
    /// Makes the document (or nothing) the held one; DOMReady then follows its loads.
    void SetDOMDoc(XmlDocumentPtr document);

    /// Loads the file into a new held document and returns 0. An empty name loads nothing (0
    /// when the held document parsed). Everything up to a "///" is cut (and given back);
    /// "file:///" URLs are accepted, remote ones refused. A load that fails throws a QvError
    /// naming the file and the reason; the failed document then stays held.
    std::int16_t LoadXml(std::string& sFileName, bool bValidate = false);
    std::int16_t LoadXml(std::string_view sFileName, bool bValidate = false);
    /// Writes the document (oDomIn or the held one) to sFileName ("XMLTest.xml" in the current
    /// folder when empty); reports nothing. SaveChecked says whether it was written.
    void Save(std::string_view sFileName, const XmlDocumentPtr& oDomIn = nullptr) const;
    bool SaveChecked(std::string_view sFileName, const XmlDocumentPtr& oDomIn = nullptr) const;

    /// Number of elements of the document; -1 without a document or on failure.
    std::int32_t TotalNodes(const XmlDocumentPtr& oDomIn = nullptr) const;
    /// Number of child nodes of the first node the search for sNodeName finds (a name without
    /// "//" gets "//" in front, also for the caller); -1 when none.
    std::int32_t TotalNodesByName(std::string& sNodeName,
                                  const XmlDocumentPtr& oDomIn = nullptr) const;

    /// The first node of the search RootSection (at any depth) whose attribute sAttributeName
    /// equals sValue, trimmed, ignoring case; Nothing when none. Throws for a bad path.
    virtual XmlNode GetNodeByAttributeValue(std::string_view RootSection,
                                            std::string_view sAttributeName,
                                            std::string_view sValue) const;
    /// The same match in a new list (empty when none).
    std::vector<XmlNode> GetNodesByAttributeValue(std::string_view RootSection,
                                                  std::string_view sAttributeName,
                                                  std::string_view sValue) const;
    /// pNode's selection of sName; empty on failure.
    XmlNodeList GetChildNodesByName(const XmlNode& pNode, std::string_view sName) const;
    /// The first child of pNode named sName (trimmed and ignoring case unless bCaseSensitive),
    /// else pNode's selection of sName as given. Throws for a path the DOM rejects.
    XmlNode GetChildNodeByName(const XmlNode& pNode, std::string_view sName,
                               bool bCaseSensitive = true) const;
    /// The first element ending the path at any depth; Nothing when none or on failure.
    XmlNode GetNodeByName(std::string_view sNodeNameIn,
                          const XmlDocumentPtr& oDomIn = nullptr) const;
    /// Every node of the search made of sNodeNameIn; empty on failure.
    virtual XmlNodeList GetNodesByName(std::string_view sNodeNameIn,
                                       const XmlDocumentPtr& oDomIn = nullptr) const;

    /// The older merge: attributes, then children matched by KeyName, unmatched ones moved.
    /// Throws its failures.
    void UpdateNodes(const XmlNode& TargetNode, const XmlNode& SourceNode,
                     std::string_view KeyName = "TagName") const;
    void Merge(const XmlDocumentPtr& oXmlDocIn, const XmlDocumentPtr& oExistingDom = nullptr,
               std::string_view KeyName = "TagName") const;

    /// The names from the root element down to pNode, joined by "/"; "" for Nothing, the
    /// document node and detached nodes.
    std::string GetFullPath(const XmlNode& pNode) const;

    /// Makes (or, with bOverwrite, moves to the end) the child sNodeName of the node at
    /// strPath2ParentNode (the root element when the path is empty or finds nothing), sets the
    /// attributes and returns it; an existing child without bOverwrite comes back unchanged.
    /// Nothing on failure.
    XmlNode InsertNode(std::string& strPath2ParentNode, std::string_view sNodeName, bool bOverwrite,
                       std::int16_t NodeType = 1, const dCollection* dNodeAttributes = nullptr,
                       const XmlDocumentPtr& oDomIn = nullptr) const;
    /// Appends pNode (a deep copy when bClone) under pParentNode; returns the appended node.
    XmlNode InsertNodeUnder(const XmlNode& pParentNode, const XmlNode& pNode, bool bClone) const;
    /// A new detached node of the document: an empty text for type 3, else an element named
    /// sNodeName with the attributes (key order, GetValueString values); Nothing for other types.
    XmlNode CreateNode(std::string_view sNodeName, const dCollection* dAttributes = nullptr,
                       std::int32_t intNodeType = 1, const XmlDocumentPtr& oDomIn = nullptr) const;
    /// Merges SourceNode into TargetNode recursively (attributes added or replaced, children
    /// matched by name, or by KeyName when names repeat, each with the first target child of its
    /// name or key; text taken over; unmatched source children moved to the end). Failing steps
    /// are skipped. Linear in the nodes of both: the target's children are looked up by name or
    /// key in an index, not walked for each source child.
    void UpdateAllNodes(const XmlNode& TargetNode, const XmlNode& SourceNode,
                        std::string_view KeyName = "TagName") const;
    /// The same merge, asking keepGoing every few thousand nodes: when it answers false the
    /// merge stops and takes back every change it made to TargetNode's tree, which is then as it
    /// was (the source children it had moved stay out of SourceNode). True when it completed.
    bool UpdateAllNodes(const XmlNode& TargetNode, const XmlNode& SourceNode,
                        std::string_view KeyName, const std::function<bool()>& keepGoing) const;
    /// Whether two children of pNode have the same name, ignoring case.
    bool HasDuplicateNodeNames(const XmlNode& pNode) const;
    /// Merges SourceDOM's root element into TargetDOM's (or the held document's).
    void MergeAll(const XmlDocumentPtr& SourceDOM, const XmlDocumentPtr& TargetDOM = nullptr,
                  std::string_view KeyName = "TagName") const;
    /// The attribute's text; "" when there is none.
    static std::string GetAttributeValue(const XmlNode& pNode, std::string_view AttributeName);
    /// Always appends a new last element at sPath (its parent made when missing); pDoc receives
    /// the held document when it was empty. Throws its failures.
    XmlNode InsertNodeWithFullPath(std::string_view sPath, const dCollection* dAttributes = nullptr,
                                   XmlDocumentPtr* pDoc = nullptr) const;
    /// Splits FullPath at its last Seperator; returns its position (from 1), 0 when none.
    static std::int16_t GetPathAndFileName(std::string_view FullPath, std::string& FilePath,
                                           std::string& FileName,
                                           std::string_view Seperator = "\\");

  protected:
    const XmlDocumentPtr& DocOr(const XmlDocumentPtr& given) const;
    /// Loads the file into a new held document as LoadXml does and returns that document (its
    /// ParseError tells the outcome; DOMReady may have made another one the held document).
    XmlDocumentPtr LoadFile(std::string& sFileName, bool bValidate);
    /// How a merge puts a source child under a target that has no children yet.
    virtual XmlNode AppendToChildless(XmlNode& target, const XmlNode& sourceChild) const;
    XmlNode AddChildNode(const XmlDocumentPtr& document, const XmlNode& parent,
                         const XmlNode& existing, std::string_view sNodeName, bool bOverwrite,
                         std::int16_t NodeType, const dCollection* attributes) const;

  private:
    /// What one merge changed, to take it back, and when it asks to go on (QvXmlMgr.cpp).
    class MergeRun;
    void MergeNodes(XmlNode target, const XmlNode& source, std::string_view key,
                    MergeRun& run) const;

    XmlDocumentPtr m_document;
};

} // namespace framework::common
