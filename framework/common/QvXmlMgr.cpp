/*
 * Keeps one held XML document and offers loading, saving, look-ups, node creation and recursive
 * merges over it. Methods with an oDomIn argument go through DocOr, which falls back to the held
 * document. A load makes its new document the held one before parsing, so a failed document stays
 * held. UpdateAllNodes runs the recursive MergeNodes and carries one MergeRun through it, which
 * counts steps, stops the merge and records what must be undone. Many operations turn an exception
 * into an empty node, -1 or false, while LoadXml, UpdateNodes and the attribute search let it
 * reach the caller.
 */
#include "framework/common/QvXmlMgr.h"

#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlPath.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace framework::common
{

namespace
{

using platform::xml::XmlDocument;
using platform::xml::XmlNode;
using platform::xml::XmlNodeList;
using platform::xml::XmlNodeType;
using platform::xml::XmlPath;

// Folds only A to Z, independent of the locale; other bytes, such as those of UTF-8 letters, pass
// unchanged.
std::string Lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string Upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// Cuts spaces only, so tabs and line breaks at the ends stay. For "  a b " the first kept position
// is 2 and the last 4, giving the 3 characters "a b"; text of spaces alone gives "".
std::string Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool IsElement(const XmlNode& node) { return node && node.NodeType() == XmlNodeType::Element; }

void SetAttributes(XmlNode& element, const dCollection& attributes)
{
    for (const std::string& key : attributes.ReturnKeys()) {
        // The try sits inside the loop so that one rejected attribute does not cost the element
        // the ones after it.
        try {
            element.SetAttribute(key, attributes.GetValueString(key));
        } catch (const std::exception&) {
            // an attribute that cannot be written is passed over
        }
    }
}

// Copies every attribute of source onto target, in source order.
void CopyAttributes(XmlNode& target, const XmlNode& source)
{
    const auto attributes = source.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i) {
        const XmlNode attribute = attributes.Item(i);
        target.SetAttribute(attribute.NodeName(), attribute.NodeValue());
    }
}

// A node belongs to one document, so a copy for another tree is imported into the target's
// document. A document node as target has no owner document, and a deep clone is used instead.
XmlNode ImportedCopy(const XmlNode& target, const XmlNode& node)
{
    auto document = target.NodeType() == XmlNodeType::Document ? nullptr : target.OwnerDocument();
    return document ? document->ImportNode(node, true) : node.CloneNode(true);
}

} // namespace

QvXmlMgr::QvXmlMgr() { SetDOMDoc(XmlDocument::Create()); }

QvXmlMgr::~QvXmlMgr()
{
    // The handler captures this, and other holders of the shared document may outlive this object,
    // so it is detached here.
    if (m_document)
        m_document->SetReadyStateHandler(nullptr);
}

void QvXmlMgr::SetDOMDoc(XmlDocumentPtr document)
{
    try {
        // Detach from the old document first; otherwise a later load of it by another holder would
        // still raise DOMReady here.
        if (m_document)
            m_document->SetReadyStateHandler(nullptr);
        m_document = std::move(document);
        if (m_document) {
            // DOMReady gets its own reference to the document that finished loading: its
            // handler may make another document the held one before it is done with this one.
            const std::weak_ptr<XmlDocument> loaded = m_document;
            // The document stores this handler, so capturing a shared pointer in it would make a
            // cycle that keeps the document alive; hence the weak one.
            m_document->SetReadyStateHandler([this, loaded](XmlDocument&, int readyState) {
                // Ready state 4 means the load has completed; the earlier states are ignored.
                // DOMReady is tested at this moment, so it may be assigned after SetDOMDoc.
                if (readyState != 4 || !DOMReady)
                    return;
                if (const XmlDocumentPtr document = loaded.lock())
                    DOMReady(document);
            });
        }
    } catch (const std::exception&) {
        // the replacement goes on without the notification
    }
}

const QvXmlMgr::XmlDocumentPtr& QvXmlMgr::DocOr(const XmlDocumentPtr& given) const
{
    // Returns a reference to the argument or to the member, not a new owner. A result that refers
    // to m_document changes its meaning when SetDOMDoc runs.
    return given ? given : m_document;
}

std::int16_t QvXmlMgr::LoadXml(std::string_view sFileName, bool bValidate)
{
    // Works on a copy, so a caller using this overload does not see the name after the cut that
    // LoadFile makes.
    std::string name(sFileName);
    return LoadXml(name, bValidate);
}

std::int16_t QvXmlMgr::LoadXml(std::string& sFileName, bool bValidate)
{
    // With an empty name nothing is loaded; the call only reports again whether the held
    // document's last parse failed.
    if (sFileName.empty()) {
        if (m_document && m_document->ParseError().Failed())
            throw QvError::FromPlatform(m_document->ParseError().ToError("LoadXml"));
        return 0;
    }
    const XmlDocumentPtr loaded = LoadFile(sFileName, bValidate);
    // Asks the document this load returned, not m_document, which a DOMReady handler may have
    // replaced meanwhile.
    if (loaded->ParseError().Failed())
        throw QvError::FromPlatform(loaded->ParseError().ToError("LoadXml"));
    return 0;
}

QvXmlMgr::XmlDocumentPtr QvXmlMgr::LoadFile(std::string& sFileName, bool bValidate)
{
    // The load holds the new document itself: DOMReady's handler may make another one the held
    // document while the load is still running on this one.
    const XmlDocumentPtr document = XmlDocument::Create();
    // Must come before Load: SetDOMDoc attaches the handler that turns the end of the load into
    // DOMReady.
    SetDOMDoc(document);
    document->SetValidateOnParse(bValidate);

    // The lowered copy serves only to recognise the prefixes in any case; the name itself keeps
    // its spelling, as paths can be case-sensitive.
    const std::string lower = Lower(sFileName);
    std::string url;
    if (lower.find("file:///") != std::string::npos || lower.find("http://") != std::string::npos) {
        // The platform refuses anything remote: a "http://" name fails the load unfetched.
        url = sFileName;
    } else {
        // The third "/" is the root of the absolute path that follows, so it stays.
        const std::size_t cut = sFileName.find("///");
        if (cut != std::string::npos)
            sFileName.erase(0, cut + 2);
        // The platform takes a local path as the "file:///" URL of it; building the URL text
        // here would give four slashes for an absolute path.
        url = sFileName;
    }
    // The name is recorded after Load has succeeded, so a handler that runs during the load still
    // sees the previous name, and a failed load keeps it.
    if (document->Load(url))
        sXMLFileName = sFileName;
    return document;
}

bool QvXmlMgr::SaveChecked(std::string_view sFileName, const XmlDocumentPtr& oDomIn) const
{
    try {
        const XmlDocumentPtr& document = DocOr(oDomIn);
        if (!document)
            return false;
        document->Save(sFileName.empty() ? std::filesystem::path("XMLTest.xml")
                                         : std::filesystem::path(std::string(sFileName)));
        return true;
    } catch (const std::exception&) {
        // A missing document and a failed write give the same answer; the reason for the failure
        // is dropped.
        return false;
    }
}

void QvXmlMgr::Save(std::string_view sFileName, const XmlDocumentPtr& oDomIn) const
{
    SaveChecked(sFileName, oDomIn);
}

std::int32_t QvXmlMgr::TotalNodes(const XmlDocumentPtr& oDomIn) const
{
    try {
        const XmlDocumentPtr& document = DocOr(oDomIn);
        // The -1 keeps "no document" and "failed" apart from a count of 0.
        return document ? document->CountNodes("//") : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

std::int32_t QvXmlMgr::TotalNodesByName(std::string& sNodeName, const XmlDocumentPtr& oDomIn) const
{
    try {
        const XmlDocumentPtr& document = DocOr(oDomIn);
        if (!document)
            return -1;
        // A "//" at any place suppresses the prefix: "QvLayer" becomes "//QvLayer", while "A//B"
        // stays as it is.
        if (sNodeName.find("//") == std::string::npos)
            sNodeName.insert(0, "//");
        const XmlNode first = document->SelectSingleNode(sNodeName);
        // Counts the children of the first match, not the matches; a match without children gives
        // 0.
        return first ? first.ChildNodes().Length() : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

XmlNode QvXmlMgr::GetNodeByAttributeValue(std::string_view RootSection,
                                          std::string_view sAttributeName,
                                          std::string_view sValue) const
{
    std::string path = RootSection.empty() ? std::string("//") : std::string(RootSection);
    if (path.find("//") == std::string::npos)
        path.insert(0, "//");
    // Only the wanted value is trimmed, not the stored one: " Roads " finds an attribute "ROADS",
    // but "Roads" does not find one stored with a leading space.
    const std::string wanted = Upper(Trimmed(sValue));
    if (!m_document)
        return {};
    // The value is compared here, never written into the path text.
    for (const XmlNode& node : m_document->SelectNodes(path)) {
        const auto value = node.GetAttribute(sAttributeName);
        // A node lacking the attribute is no match, even when the wanted value is empty.
        if (value && Upper(*value) == wanted)
            return node;
    }
    return {};
}

std::vector<XmlNode> QvXmlMgr::GetNodesByAttributeValue(std::string_view RootSection,
                                                        std::string_view sAttributeName,
                                                        std::string_view sValue) const
{
    std::vector<XmlNode> result;
    // Holds at most one node, since the search it relies on stops at the first match.
    if (XmlNode found = GetNodeByAttributeValue(RootSection, sAttributeName, sValue))
        result.push_back(found);
    return result;
}

XmlNodeList QvXmlMgr::GetChildNodesByName(const XmlNode& pNode, std::string_view sName) const
{
    try {
        return pNode.SelectNodes(sName);
    } catch (const std::exception&) {
        return {};
    }
}

XmlNode QvXmlMgr::GetChildNodeByName(const XmlNode& pNode, std::string_view sName,
                                     bool bCaseSensitive) const
{
    if (!pNode)
        return {};
    const std::string wanted = bCaseSensitive ? std::string(sName) : Upper(Trimmed(sName));
    // Direct children are compared by name first, in document order, so a plain child name is
    // settled without a path search.
    for (const XmlNode& child : pNode.ChildNodes()) {
        const std::string name =
            bCaseSensitive ? child.NodeName() : Upper(Trimmed(child.NodeName()));
        if (name == wanted)
            return child;
    }
    try {
        // Reached when no child has the name, for instance for a path such as "A/B". The text goes
        // in untrimmed and unfolded, so bCaseSensitive has no effect on this step.
        return pNode.SelectSingleNode(sName);
    } catch (const platform::Error& e) {
        throw QvError::FromPlatform(e);
    }
}

XmlNode QvXmlMgr::GetNodeByName(std::string_view sNodeNameIn, const XmlDocumentPtr& oDomIn) const
{
    try {
        const XmlDocumentPtr& document = DocOr(oDomIn);
        return document ? document->GetElementsByTagName(sNodeNameIn).Item(0) : XmlNode();
    } catch (const std::exception&) {
        return {};
    }
}

XmlNodeList QvXmlMgr::GetNodesByName(std::string_view sNodeNameIn,
                                     const XmlDocumentPtr& oDomIn) const
{
    try {
        std::string path(sNodeNameIn);
        // Brings the three forms to one: "A" and "/A" both become "//A", and "//A" is left alone.
        if (path.rfind("//", 0) != 0)
            path.insert(0, path.rfind("/", 0) == 0 ? "/" : "//");
        // Drops a closing slash, so "A/" ends as "//A". An empty name has become "//" by now and
        // ends as "/".
        if (!path.empty() && path.back() == '/')
            path.pop_back();
        const XmlDocumentPtr& document = DocOr(oDomIn);
        return document ? document->SelectNodes(path) : XmlNodeList();
    } catch (const std::exception&) {
        return {};
    }
}

void QvXmlMgr::UpdateNodes(const XmlNode& TargetNode, const XmlNode& SourceNode,
                           std::string_view KeyName) const
{
    if (!TargetNode)
        return;
    // A second handle to the same node, needed because the parameter is const and the changing
    // calls are not.
    XmlNode target = TargetNode;
    if (IsElement(target)) {
        if (!IsElement(SourceNode))
            throw QvError(91, "UpdateNodes", "The source node of the merge has no attributes.");
        // Source values replace target attributes of the same name; attributes only the target has
        // are kept.
        CopyAttributes(target, SourceNode);
    }
    if (!SourceNode.HasChildNodes())
        return;
    const XmlNodeList sourceChildren = SourceNode.ChildNodes();
    if (!target.HasChildNodes()) {
        // AppendChild moves a node that already has a parent, so this merge takes unmatched
        // children out of the source tree.
        for (const XmlNode& child : sourceChildren)
            target.AppendChild(child);
        return;
    }
    for (const XmlNode& sourceChild : sourceChildren) {
        // A missing attribute reads as "", so a source child without the key matches the first
        // target child without it. Element names play no part in this match.
        const std::string key = GetAttributeValue(sourceChild, KeyName);
        XmlNode match;
        for (const XmlNode& targetChild : target.ChildNodes()) {
            if (GetAttributeValue(targetChild, KeyName) == key) {
                match = targetChild;
                break;
            }
        }
        if (match)
            UpdateNodes(match, sourceChild, KeyName);
        else
            target.AppendChild(sourceChild);
    }
}

void QvXmlMgr::Merge(const XmlDocumentPtr& oXmlDocIn, const XmlDocumentPtr& oExistingDom,
                     std::string_view KeyName) const
{
    const XmlDocumentPtr& target = DocOr(oExistingDom);
    if (!target || !oXmlDocIn)
        return;
    UpdateNodes(target->DocumentElement(), oXmlDocIn->DocumentElement(), KeyName);
}

std::string QvXmlMgr::GetFullPath(const XmlNode& pNode) const
{
    if (!pNode || Lower(pNode.NodeName()) == "#document")
        return {};
    XmlNode parent = pNode.ParentNode();
    if (!parent)
        return {};
    // Built from the node upwards: "DefaultConfig" first, then "FrameworkConfig/DefaultConfig",
    // until the parent is the document node, which adds no name.
    std::string path = pNode.NodeName();
    while (parent && parent.NodeType() != XmlNodeType::Document) {
        path = parent.NodeName() + "/" + path;
        parent = parent.ParentNode();
    }
    // A node of a detached subtree has no way to the document.
    return parent ? path : std::string();
}

XmlNode QvXmlMgr::AddChildNode(const XmlDocumentPtr& document, const XmlNode& parent,
                               const XmlNode& existing, std::string_view sNodeName, bool bOverwrite,
                               std::int16_t NodeType, const dCollection* attributes) const
{
    XmlNode node = existing;
    if (!node)
        node = document->CreateNode(static_cast<XmlNodeType>(NodeType), sNodeName);
    else if (!bOverwrite)
        return node;
    // Reached for a new node or an overwritten one. Overwriting keeps the old children and the
    // attributes not listed.
    if (attributes)
        SetAttributes(node, *attributes);
    XmlNode under = parent;
    // For an existing node this append is a move, which is why overwriting puts it last under the
    // parent.
    return under.AppendChild(node);
}

XmlNode QvXmlMgr::InsertNode(std::string& strPath2ParentNode, std::string_view sNodeName,
                             bool bOverwrite, std::int16_t NodeType,
                             const dCollection* dNodeAttributes, const XmlDocumentPtr& oDomIn) const
{
    try {
        const XmlDocumentPtr& document = DocOr(oDomIn);
        if (!document)
            return {};
        XmlNode parent;
        XmlNode existing;
        if (!strPath2ParentNode.empty()) {
            // The closing slash goes before the text is used as a path, and the caller's string
            // loses it too.
            if (strPath2ParentNode.back() == '/')
                strPath2ParentNode.pop_back();
            parent = document->SelectSingleNode(strPath2ParentNode);
            existing = document->SelectSingleNode(
                XmlPath::FromText(strPath2ParentNode).Child(sNodeName).Text());
        } else {
            existing = document->SelectSingleNode(XmlPath().Child(sNodeName).Text());
        }
        // Covers both an empty path and one that finds nothing: the new node then goes under the
        // root element.
        if (!parent)
            parent = document->DocumentElement();
        return AddChildNode(document, parent, existing, sNodeName, bOverwrite, NodeType,
                            dNodeAttributes);
    } catch (const std::exception&) {
        return {};
    }
}

XmlNode QvXmlMgr::InsertNodeUnder(const XmlNode& pParentNode, const XmlNode& pNode,
                                  bool bClone) const
{
    if (!pParentNode)
        return {};
    XmlNode node = pNode;
    try {
        // Without bClone the node itself is moved, leaving its former parent.
        if (bClone)
            node = ImportedCopy(pParentNode, pNode);
        XmlNode parent = pParentNode;
        node = parent.AppendChild(node);
    } catch (const std::exception&) {
        // a failed append leaves the node where it was
    }
    // Because failures are swallowed, a non-empty result alone does not prove that the node now
    // sits under pParentNode.
    return node;
}

XmlNode QvXmlMgr::CreateNode(std::string_view sNodeName, const dCollection* dAttributes,
                             std::int32_t intNodeType, const XmlDocumentPtr& oDomIn) const
{
    try {
        const XmlDocumentPtr& document = DocOr(oDomIn);
        if (!document)
            return {};
        // A text node takes neither the name nor the attributes passed in.
        if (intNodeType == static_cast<std::int32_t>(XmlNodeType::Text))
            return document->CreateTextNode("");
        if (intNodeType != static_cast<std::int32_t>(XmlNodeType::Element))
            return {};
        XmlNode element = document->CreateElement(sNodeName);
        if (dAttributes)
            SetAttributes(element, *dAttributes);
        return element;
    } catch (const std::exception&) {
        return {};
    }
}

// One merge: the changes it made to the target's tree when they may have to be taken back,
// and the question whether to go on, asked every kCheckEvery nodes.
class QvXmlMgr::MergeRun
{
  public:
    // The pointer is not owned and must outlive the run. Null or an empty function means a merge
    // that cannot be stopped and records nothing.
    explicit MergeRun(const std::function<bool()>* keepGoing) : m_keepGoing(keepGoing) {}

    bool Stopped()
    {
        // Counts calls, not nodes: a matched child is counted in its parent's loop and again on
        // entering MergeNodes, so 4096 calls can be about 2048 nodes. Once the answer was false it
        // sticks and keepGoing is not asked again.
        if (!m_stopped && m_keepGoing && *m_keepGoing && ++m_sinceCheck >= kCheckEvery) {
            m_sinceCheck = 0;
            m_stopped = !(*m_keepGoing)();
        }
        return m_stopped;
    }
    bool WasStopped() const noexcept { return m_stopped; }

    // Attributes are set only where they change, so that taking back a merge of a
    // configuration into itself records nothing.
    void CopyAttributes(XmlNode& target, const XmlNode& source)
    {
        const auto attributes = source.Attributes();
        for (std::int32_t i = 0; i < attributes.Length(); ++i) {
            const XmlNode attribute = attributes.Item(i);
            const std::string name = attribute.NodeName();
            const std::string value = attribute.NodeValue();
            // An empty optional means the attribute did not exist, so taking back removes it
            // instead of setting it to "".
            std::optional<std::string> old = target.GetAttribute(name);
            if (old && *old == value)
                continue;
            target.SetAttribute(name, value);
            // Recorded after the call that sets it, so an attribute that could not be set leaves
            // no entry.
            if (Recording())
                m_changes.push_back({Change::Kind::Attribute, target, {}, name, std::move(old)});
        }
    }

    void SetValue(XmlNode& target, const std::string& value)
    {
        std::string old = target.NodeValue();
        if (old == value)
            return;
        target.SetNodeValue(value);
        if (Recording())
            m_changes.push_back({Change::Kind::Value, target, {}, {}, std::move(old)});
    }

    // Must be given the node that is in the target tree, which for a copied child is not the
    // source child.
    void Appended(const XmlNode& parent, const XmlNode& child)
    {
        if (Recording())
            m_changes.push_back({Change::Kind::Appended, child, parent, {}, {}});
    }

    // In the reverse order of the changes, each one taken back.
    void TakeBack() noexcept
    {
        // The order matters when a node is changed twice: an attribute going 1, 2, 3 has the old
        // values 1 and 2 recorded, and undoing backwards sets 2, then 1. Forwards it would end at
        // 2.
        for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it) {
            try {
                switch (it->kind) {
                case Change::Kind::Attribute:
                    if (it->old)
                        it->node.SetAttribute(it->name, *it->old);
                    else
                        it->node.RemoveAttribute(it->name);
                    break;
                case Change::Kind::Value:
                    it->node.SetNodeValue(*it->old);
                    break;
                case Change::Kind::Appended:
                    // The node only leaves the target; it is not returned to the source it was
                    // moved from.
                    it->parent.RemoveChild(it->node);
                    break;
                }
            } catch (const std::exception&) {
                // what was set can be set back; a failure here leaves that one change
            }
        }
        m_changes.clear();
    }

  private:
    static constexpr std::size_t kCheckEvery = 4096;
    // What the fields hold depends on kind: for Appended, node is the child and parent its new
    // parent; name serves Attribute only; old is always filled for Value, so it can be read there
    // without a test.
    struct Change {
        enum class Kind { Attribute, Value, Appended } kind;
        XmlNode node;
        XmlNode parent;
        std::string name;
        std::optional<std::string> old;
    };
    bool Recording() const { return m_keepGoing && *m_keepGoing; }

    const std::function<bool()>* m_keepGoing;
    std::size_t m_sinceCheck = 0;
    bool m_stopped = false;
    std::vector<Change> m_changes;
};

void QvXmlMgr::UpdateAllNodes(const XmlNode& TargetNode, const XmlNode& SourceNode,
                              std::string_view KeyName) const
{
    MergeRun run(nullptr);
    MergeNodes(TargetNode, SourceNode, KeyName, run);
}

bool QvXmlMgr::UpdateAllNodes(const XmlNode& TargetNode, const XmlNode& SourceNode,
                              std::string_view KeyName,
                              const std::function<bool()>& keepGoing) const
{
    MergeRun run(&keepGoing);
    MergeNodes(TargetNode, SourceNode, KeyName, run);
    // Reads the stored answer; calling Stopped here could ask keepGoing once more after the merge
    // is complete.
    if (!run.WasStopped())
        return true;
    run.TakeBack();
    return false;
}

void QvXmlMgr::MergeNodes(XmlNode target, const XmlNode& source, std::string_view key,
                          MergeRun& run) const
{
    if (!target || !source || run.Stopped())
        return;
    try {
        // Attributes have their own try, so a failure here still lets the children be merged.
        if (IsElement(target) && IsElement(source))
            run.CopyAttributes(target, source);
    } catch (const std::exception&) {
    }

    if (!source.HasChildNodes()) {
        try {
            // A source without children passes on text only between two text nodes; an empty
            // source element therefore leaves the target's children in place.
            if (target.NodeType() == XmlNodeType::Text && source.NodeType() == XmlNodeType::Text)
                run.SetValue(target, source.NodeValue());
        } catch (const std::exception&) {
        }
        return;
    }
    const XmlNodeList sourceChildren = source.ChildNodes();
    if (!target.HasChildNodes()) {
        if (target.NodeType() == XmlNodeType::Comment)
            return;
        for (const XmlNode& child : sourceChildren) {
            try {
                // The step adds copies by default, so the source keeps these children, unlike the
                // unmatched ones moved further below. The returned node is the one recorded for
                // undoing.
                run.Appended(target, AppendToChildless(target, child));
            } catch (const std::exception&) {
            }
        }
        return;
    }

    // Decided anew for each pair of parents: repeated names on either side make names useless for
    // pairing, so the key attribute is used for both.
    const bool byKey = HasDuplicateNodeNames(source) || HasDuplicateNodeNames(target);
    // After a level paired by name, the levels below get "TagName" as their key, whatever key the
    // caller passed.
    const std::string_view childKey = byKey ? key : std::string_view("TagName");
    // Names are compared here with their case, though the duplicate test ignores it: "Layer" and
    // "layer" under one parent count as repeated and lead to pairing by key. Children without the
    // key attribute share the key "".
    const auto keyOf = [&](const XmlNode& node) {
        return byKey ? GetAttributeValue(node, key) : node.NodeName();
    };
    // The first target child of each name or key; a child appended here is found by the source
    // children after it, as it comes after every child already there.
    std::unordered_map<std::string, XmlNode> firstOf;
    for (const XmlNode& child : target.ChildNodes())
        firstOf.try_emplace(keyOf(child), child);
    for (const XmlNode& sourceChild : sourceChildren) {
        if (run.Stopped())
            return;
        try {
            const std::string childName = keyOf(sourceChild);
            if (const auto found = firstOf.find(childName); found != firstOf.end()) {
                MergeNodes(found->second, sourceChild, childKey, run);
            } else {
                XmlNode added = target.AppendChild(sourceChild);
                run.Appended(target, added);
                // Indexing the moved child matters for repeats in the source: of two new children
                // with key "a", the first is moved and the second is merged into it.
                firstOf.emplace(childName, added);
            }
        } catch (const std::exception&) {
            // a step that fails is skipped; the merge goes on
        }
    }
}

XmlNode QvXmlMgr::AppendToChildless(XmlNode& target, const XmlNode& sourceChild) const
{
    return target.AppendChild(ImportedCopy(target, sourceChild));
}

bool QvXmlMgr::HasDuplicateNodeNames(const XmlNode& pNode) const
{
    try {
        std::unordered_set<std::string> names;
        // Text nodes share the name "#text", so two of them under one parent already count as a
        // repeat.
        for (const XmlNode& child : pNode.ChildNodes())
            if (!names.insert(Upper(child.NodeName())).second)
                return true;
    } catch (const std::exception&) {
    }
    // A failure also ends here and counts as no repeat, which makes MergeNodes pair by name.
    return false;
}

void QvXmlMgr::MergeAll(const XmlDocumentPtr& SourceDOM, const XmlDocumentPtr& TargetDOM,
                        std::string_view KeyName) const
{
    const XmlDocumentPtr& target = DocOr(TargetDOM);
    if (!target || !SourceDOM)
        return;
    UpdateAllNodes(target->DocumentElement(), SourceDOM->DocumentElement(), KeyName);
}

std::string QvXmlMgr::GetAttributeValue(const XmlNode& pNode, std::string_view AttributeName)
{
    if (!pNode || AttributeName.empty())
        return {};
    try {
        // A missing attribute and an empty one look the same to the caller.
        return pNode.GetAttribute(AttributeName).value_or(std::string());
    } catch (const std::exception&) {
        return {};
    }
}

XmlNode QvXmlMgr::InsertNodeWithFullPath(std::string_view sPath, const dCollection* dAttributes,
                                         XmlDocumentPtr* pDoc) const
{
    XmlDocumentPtr document = pDoc && *pDoc ? *pDoc : m_document;
    if (pDoc && !*pDoc)
        *pDoc = document;
    std::string parentPath, lastName;
    // "A/B/C" splits into "A/B/" and "C"; the slash left at the end is removed before the parent
    // is looked up.
    GetPathAndFileName(sPath, parentPath, lastName, "/");
    XmlNode parent;
    if (!parentPath.empty()) {
        parentPath.pop_back();
        parent = GetNodeByName(parentPath, document);
        // Missing parents are made from the top down by recursion: when nothing of "A/B/C" exists,
        // "A" goes under the root element, then "B" under it, then "C". Passing the document keeps
        // every level in the same one.
        if (!parent)
            parent = InsertNodeWithFullPath(parentPath, nullptr, &document);
        if (!parent)
            return {};
    } else {
        if (lastName.empty())
            return {};
        parent = document->DocumentElement();
    }
    // The new element already belongs to this document, so no copy is needed. A same-named sibling
    // is not looked for, so repeated calls add further elements.
    return InsertNodeUnder(parent, CreateNode(lastName, dAttributes, 1, document), false);
}

std::int16_t QvXmlMgr::GetPathAndFileName(std::string_view FullPath, std::string& FilePath,
                                          std::string& FileName, std::string_view Seperator)
{
    // An empty separator is treated as absent; rfind would otherwise report a match at the end of
    // the text.
    const std::size_t found =
        Seperator.empty() ? std::string_view::npos : FullPath.rfind(Seperator);
    if (found == std::string_view::npos) {
        FilePath.clear();
        FileName = std::string(FullPath);
        return 0;
    }
    // The position must fit the 16-bit result: 32767 is the last one returned. Beyond it the
    // answer is -1 and both output strings stay untouched.
    if (found + 1 > 32767)
        return -1;
    FileName = std::string(FullPath.substr(found + Seperator.size()));
    // The path part keeps its separator: "A/B/C" with "/" is found at 3, giving "A/B/", "C" and
    // the result 4.
    FilePath = std::string(FullPath.substr(0, found + Seperator.size()));
    return static_cast<std::int16_t>(found + 1);
}

} // namespace framework::common
