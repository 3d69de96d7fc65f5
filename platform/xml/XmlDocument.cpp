/*
 * Loads XML from a local file or from memory into a node tree, makes and imports nodes for that
 * tree, and saves it through a temporary file. Load and LoadXml meet in Parse, which clears the
 * old tree, fills a buffer, has ParseInto build the new tree and records the outcome, with ready
 * state 1 before and 4 after. A text that cannot be loaded gives false and a filled parse error,
 * whereas Save and the node-making methods throw. Code that makes or drops nodes holds the store's
 * lock, and nodes are handed out as handles tied to this document.
 */
#include "platform/xml/XmlDocument.h"

#include "platform/com/Error.h"
#include "platform/com/PercentDecoding.h"
#include "platform/xml/NodeData.h"
#include "platform/xml/PugiBridge.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::xml
{
namespace
{

using detail::ContainerNode;
using detail::NodeData;
using detail::NodeStore;
using detail::TreeNode;

constexpr const char* kSource = "platform::xml";

struct LocalPath {
    std::string path;
    std::string refusal; // why the URL is not loaded; empty when path is usable
};

// A plain path is used as it is; "file://" URLs name a local file; every other scheme is refused,
// so that nothing named in a configuration reaches the network.
LocalPath ResolveLocal(std::string_view url)
{
    const std::size_t separator = url.find("://");
    if (separator == std::string_view::npos || separator < 2) {
        return {std::string(url), ""};
    }
    const std::string_view scheme = url.substr(0, separator);
    for (char c : scheme) {
        const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!schemeChar) {
            return {std::string(url), ""};
        }
    }
    std::string lowerScheme;
    for (char c : scheme) {
        lowerScheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lowerScheme != "file") {
        return {"", "only local files are loaded; '" + lowerScheme + "' addresses are refused"};
    }
    std::string_view rest = url.substr(separator + 3);
    if (rest.size() >= 9 && std::equal(rest.begin(), rest.begin() + 9, "localhost",
                                       [](char a, char b) { return std::tolower(a) == b; })) {
        rest.remove_prefix(9);
    }
    if (!rest.starts_with('/')) {
        return {"", "only local files are loaded; the host in '" + std::string(url) +
                        "' is not this computer"};
    }
    std::string path = platform::com::PercentDecoded(rest);
    // "file:///" put in front of an absolute path gives more slashes than one.
    const std::size_t firstOther = path.find_first_not_of('/');
    // Leaves exactly one leading slash: for "//data/a.xml" firstOther is 2, one character goes and
    // "/data/a.xml" remains. A path of slashes alone is cut down to "/".
    path.erase(0, firstOther == std::string::npos ? path.size() - 1 : firstOther - 1);
    return {path, ""};
}

// Puts the full stop after reason itself, so callers pass the reason without one.
[[noreturn]] void SaveFailed(const std::filesystem::path& file, const std::string& reason)
{
    throw platform::Error(platform::errors::kIo, kSource,
                          "The XML document could not be saved to '" + file.string() +
                              "': " + reason + ".");
}

// The whole file in one buffer of its own, followed by a NUL, which the parse then works in.
// Fills reason when it cannot be read.
detail::Memory ReadWhole(const std::string& path, std::size_t& size, std::string& reason)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {
    };
    // An empty Memory is the sign of failure that the caller tests for; an empty file still gives
    // a buffer of one byte, for the NUL.
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        reason = "the file could not be read";
        return {};
    }
    // The size is fixed here: bytes appended to the file after this point are not read.
    size = static_cast<std::size_t>(status.st_size);
    detail::Memory buffer(size + 1);
    std::size_t done = 0;
    bool failed = false;
    while (done < size) {
        const ssize_t count = ::read(descriptor, buffer.Chars() + done, size - done);
        // A signal interrupted the read before any byte arrived, so the same read is made again.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            failed = true;
            break;
        }
        if (count == 0) {
            break; // the file shrank meanwhile: what was read is all there is
        }
        done += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    if (failed) {
        reason = "the file could not be read";
        return {};
    }
    size = done;
    buffer.Chars()[size] = '\0';
    return buffer;
}

} // namespace

struct XmlDocument::Impl {
    // The use count of this pointer is part of the test in OnlyUserOfStore, so a copy kept
    // anywhere turns off the quick release of the whole store.
    std::shared_ptr<NodeStore> store = std::make_shared<NodeStore>();
    // Given to every node made for this document. Create sets it, and both it and documentNode are
    // null until then.
    detail::DocumentLink* link = nullptr;
    ContainerNode* documentNode = nullptr;
    XmlParseError parseError;
    int readyState = 4;
    ReadyStateHandler handler;
    std::string url;
    bool validateOnParse = false;
    bool preserveWhiteSpace = false;

    void MakeDocumentNode(NodeStore::Lock& lock)
    {
        // Needs link to be set already. The name points at a string literal, which outlives every
        // node, and nameSize must stay equal to its length.
        documentNode =
            static_cast<ContainerNode*>(detail::MakeNode(lock, XmlNodeType::Document, link));
        documentNode->name = "#document";
        documentNode->nameSize = 9;
    }
};

XmlDocument::XmlDocument() : m_impl(std::make_unique<Impl>()) {}

XmlDocument::~XmlDocument()
{
    // With the store to itself and no handle (a handle would keep the document), nothing else
    // refers to any node: the store goes with all of them at once. Otherwise the tree goes node
    // by node, and the nodes that handles hold stay.
    if (m_impl->documentNode != nullptr && !OnlyUserOfStore()) {
        // The lock ends with this block, before m_impl and its pointer to the store are destroyed.
        NodeStore::Lock lock(*m_impl->store);
        detail::Discard(lock, *m_impl->documentNode);
    }
}

// Construction takes two steps because NewLink is given the shared pointer to the document, which
// does not exist yet inside the constructor. The link must come before the document node, which is
// made with it.
std::shared_ptr<XmlDocument> XmlDocument::Create()
{
    std::shared_ptr<XmlDocument> document(new XmlDocument());
    NodeStore::Lock lock(*document->m_impl->store);
    document->m_impl->link = lock.Store().NewLink(document);
    document->m_impl->MakeDocumentNode(lock);
    return document;
}

// Tells whether the nodes may be thrown away all at once. False is the cautious answer: callers
// then release node by node, which is slower but spares what handles hold.
bool XmlDocument::OnlyUserOfStore() const noexcept
{
    if (m_handles.load() != 0) {
        return false;
    }
    // The store must be this document's alone: never joined with another's in either direction.
    NodeStore& store = *m_impl->store;
    return m_impl->store.use_count() == 1 && &store.Root() == &store;
}

// Goes through weak_from_this because this method is const and the handle takes a pointer to a
// non-const document. When no shared pointer owns the document any more, lock gives null instead
// of throwing.
XmlNode XmlDocument::Handle(NodeData* node) const
{
    return MakeXmlNode(node, std::const_pointer_cast<XmlDocument>(weak_from_this().lock()));
}

const std::shared_ptr<NodeStore>& StoreOf(const XmlDocument& document) noexcept
{
    return document.m_impl->store;
}

void XmlDocument::ClearContent()
{
    NodeStore::Lock lock(*m_impl->store);
    if (OnlyUserOfStore()) {
        // Nothing refers to the old nodes: their memory and the old text go at once.
        lock.Store().Clear();
        // Clear took the old document node too, so a new one is made at once; documentNode must
        // not be used between the two calls. The link is used again and so has to outlast Clear.
        m_impl->MakeDocumentNode(lock);
        return;
    }
    // firstChild is read afresh each time because Drop takes the child out of the tree. The
    // document node itself stays, so handles to it remain good.
    while (TreeNode* child = m_impl->documentNode->firstChild) {
        detail::Drop(lock, *child);
    }
}

bool XmlDocument::Load(std::string_view url)
{
    // A ready-state handler may let the document go (replace the last pointer to it); the load
    // still runs to its end on a live document.
    const std::shared_ptr<XmlDocument> self = shared_from_this();
    const LocalPath local = ResolveLocal(url);
    if (!local.refusal.empty()) {
        // A refused address passes through the same stages as a failed parse: state 1, old tree
        // gone, error recorded, state 4. The address stays readable in the error, while Url
        // becomes empty.
        SetReadyState(1);
        ClearContent();
        m_impl->parseError = XmlParseError{};
        m_impl->parseError.errorCode = XmlParseErrorCode::RemoteRefused;
        m_impl->parseError.reason = local.refusal;
        m_impl->parseError.url = std::string(url);
        m_impl->url.clear();
        SetReadyState(4);
        return false;
    }
    return Parse(local.path, {}, true);
}

// The text is copied only after the handler has run and the old tree is gone, so it must stay
// valid through both and must not point into this document's own nodes.
bool XmlDocument::LoadXml(std::string_view text)
{
    const std::shared_ptr<XmlDocument> self = shared_from_this();
    return Parse({}, text, false);
}

// Uses url when fromFile is true and text otherwise. During state 1 the handler still sees the old
// tree and the old parse error: the tree goes after that call, and the error is replaced just
// before state 4.
bool XmlDocument::Parse(std::string_view url, std::string_view text, bool fromFile)
{
    SetReadyState(1);
    ClearContent();
    XmlParseError error;
    detail::Memory buffer;
    std::size_t size = 0;
    const std::string path(url);
    if (fromFile) {
        std::error_code ec;
        // Folders, pipes and devices stop here, before open, which could wait for a writer on a
        // pipe. With ec given, a failing query counts as "no" instead of throwing.
        if (!std::filesystem::is_regular_file(path, ec)) {
            error.errorCode = XmlParseErrorCode::FileNotFound;
            error.reason =
                std::filesystem::exists(path, ec) ? "it is not a file" : "the file does not exist";
        } else {
            buffer = ReadWhole(path, size, error.reason);
            // ReadWhole has already filled the reason; only the code is added here.
            if (!buffer) {
                error.errorCode = XmlParseErrorCode::ReadFailed;
            }
        }
    } else {
        size = text.size();
        buffer = detail::Memory(size + 1);
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (size > 0) {
            std::memcpy(buffer.Chars(), text.data(), size);
        }
        buffer.Chars()[size] = '\0';
    }
    if (!error.Failed()) {
        detail::ParseOptions options;
        options.fromFile = fromFile;
        options.preserveWhiteSpace = m_impl->preserveWhiteSpace;
        // The parse works in the buffer; a failure counts its lines in the text as it was.
        auto original = [&]() -> std::string {
            if (!fromFile) {
                return std::string(text);
            }
            // The file is read again because the buffer has been changed by the parse. No second
            // copy is thus held for a parse that succeeds; if the file cannot be read any more,
            // the text is empty.
            std::size_t again = 0;
            std::string ignored;
            const detail::Memory reread = ReadWhole(path, again, ignored);
            return reread ? std::string(reread.Chars(), again) : std::string();
        };
        // The lock ends with this block, so the handler called for state 4 runs without it.
        NodeStore::Lock lock(*m_impl->store);
        error = detail::ParseInto(lock, *m_impl->documentNode, std::move(buffer), size, options,
                                  original);
    }
    error.url = path;
    // error is read here, before the next line moves it away. For text from memory path is empty,
    // so Url is empty after success as well.
    m_impl->url = error.Failed() ? std::string() : path;
    m_impl->parseError = std::move(error);
    SetReadyState(4);
    return !m_impl->parseError.Failed();
}

// The state is stored before the handler runs, so ReadyState agrees with the argument the handler
// gets. An exception from the handler reaches the caller of the load: at state 1 the old tree is
// still there, at state 4 the new result is already recorded.
void XmlDocument::SetReadyState(int state)
{
    m_impl->readyState = state;
    if (m_impl->handler) {
        // A copy: the handler may replace itself.
        const ReadyStateHandler handler = m_impl->handler;
        try {
            handler(*this, state);
        } catch (...) {
            // The load does not go on; the document must not look as if it still ran.
            m_impl->readyState = 4;
            throw;
        }
    }
}

// Writes the text to a temporary file, flushes it and renames it over the target, so a failure on
// the way leaves the old file as it was. Every failure throws, and those while writing, flushing
// or renaming remove the temporary file first.
void XmlDocument::Save(const std::filesystem::path& file) const
{
    if (file.empty()) {
        SaveFailed(file, "no file name was given");
    }
    // A bare name such as "a.xml" has no parent path and means the current folder. The temporary
    // file goes into the target's own folder because rename cannot cross file systems.
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        SaveFailed(file, "the folder '" + folder.string() + "' does not exist");
    }
    if (std::filesystem::is_directory(file, ec)) {
        SaveFailed(file, "it is a folder");
    }
    // Laid out on lines for people to read, unless white space is kept: the layout would then
    // come back as text.
    const std::string text =
        detail::Serialize(*m_impl->documentNode, true, !m_impl->preserveWhiteSpace);

    // A new name beside the target, created exclusively so that no other file is overwritten.
    std::random_device random;
    std::filesystem::path temporary;
    int descriptor = -1;
    // O_EXCL makes open fail with EEXIST when the name is taken, and only then is another random
    // number tried, up to 100 times. Any other error, such as a folder without write permission,
    // would come back for every name and so ends the save at once.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = folder / ("." + file.filename().string() + ".tmp" +
                              std::to_string(random() % 1000000000U));
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            SaveFailed(file, std::strerror(errno));
        }
    }
    if (descriptor < 0) {
        SaveFailed(file, "no temporary file could be made beside it");
    }
    struct stat existing {
    };
    // The new file takes over the permissions of the one it replaces; the mask drops the file
    // type, so 0100644 becomes 0644. Without an existing target, 0666 less the process's umask
    // stands.
    if (::stat(file.c_str(), &existing) == 0) {
        ::fchmod(descriptor, existing.st_mode & 07777);
    }
    std::size_t written = 0;
    // write may take only part of the text, so each round goes on from what has been written so
    // far.
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Kept before close and unlink, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(descriptor);
            ::unlink(temporary.c_str());
            SaveFailed(file, reason);
        }
        written += static_cast<std::size_t>(count);
    }
    // The bytes must reach the disk before the rename gives them the target's name; otherwise a
    // crash could leave an empty or partial file under it. close can report a late write error
    // too, so its result counts.
    if (::fsync(descriptor) != 0 || ::close(descriptor) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        SaveFailed(file, reason);
    }
    // Replaces the target in one step: whoever opens it gets the whole old file or the whole new
    // one.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        SaveFailed(file, reason);
    }
}

const XmlParseError& XmlDocument::ParseError() const noexcept { return m_impl->parseError; }

int XmlDocument::ReadyState() const noexcept { return m_impl->readyState; }

void XmlDocument::SetReadyStateHandler(ReadyStateHandler handler)
{
    m_impl->handler = std::move(handler);
}

const std::string& XmlDocument::Url() const noexcept { return m_impl->url; }

bool XmlDocument::ValidateOnParse() const noexcept { return m_impl->validateOnParse; }

void XmlDocument::SetValidateOnParse(bool validate) noexcept { m_impl->validateOnParse = validate; }

bool XmlDocument::PreserveWhiteSpace() const noexcept { return m_impl->preserveWhiteSpace; }

// Affects the next load, not the tree already read, but Save follows it at once: with true the
// text is written without added line layout.
void XmlDocument::SetPreserveWhiteSpace(bool preserve) noexcept
{
    m_impl->preserveWhiteSpace = preserve;
}

XmlNode XmlDocument::AsNode() const { return Handle(m_impl->documentNode); }

XmlNode XmlDocument::DocumentElement() const
{
    // Declarations, comments and processing instructions may stand before the element, so the
    // first child is not enough.
    for (TreeNode* child = m_impl->documentNode->firstChild; child; child = child->next) {
        if (child->Type() == XmlNodeType::Element) {
            return Handle(child);
        }
    }
    return {};
}

void XmlDocument::SetDocumentElement(const XmlNode& element)
{
    if (element.IsNothing()) {
        detail::ThrowNothing("XmlDocument.SetDocumentElement");
    }
    if (element.NodeType() != XmlNodeType::Element) {
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              "Only an element can be the document element, not a " +
                                  element.NodeTypeString() + " node.");
    }
    // Replacing keeps the element's place among the comments and instructions around it; without a
    // current element the new one goes to the end.
    const XmlNode current = DocumentElement();
    if (current) {
        AsNode().ReplaceChild(element, current);
    } else {
        AsNode().AppendChild(element);
    }
}

namespace
{

// Called before any node is made, so a bad name leaves nothing behind in the store.
void CheckName(std::string_view name, std::string_view what)
{
    if (!detail::IsXmlName(name)) {
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              "'" + std::string(name) + "' is not a valid " + std::string(what) +
                                  " name.");
    }
}

} // namespace

XmlNode XmlDocument::NewNode(XmlNodeType type, std::string_view name)
{
    NodeStore::Lock lock(*m_impl->store);
    // The node has no parent yet. Its handle is made while the lock is still held, and the caller
    // has to insert the node for it to become part of the tree.
    return Handle(detail::NewNode(lock, type, m_impl->link, name, {}));
}

XmlNode XmlDocument::CreateElement(std::string_view name)
{
    CheckName(name, "element");
    return NewNode(XmlNodeType::Element, name);
}

XmlNode XmlDocument::CreateTextNode(std::string_view text)
{
    // Made empty and then filled through SetNodeValue, so the text is treated just as in a later
    // change of the node; the other methods here that take a text do the same. NewNode's lock has
    // ended by then.
    XmlNode node = NewNode(XmlNodeType::Text, {});
    node.SetNodeValue(text);
    return node;
}

XmlNode XmlDocument::CreateComment(std::string_view text)
{
    XmlNode comment = NewNode(XmlNodeType::Comment, {});
    comment.SetNodeValue(text);
    return comment;
}

XmlNode XmlDocument::CreateCDataSection(std::string_view text)
{
    XmlNode node = NewNode(XmlNodeType::CDataSection, {});
    node.SetNodeValue(text);
    return node;
}

XmlNode XmlDocument::CreateProcessingInstruction(std::string_view target, std::string_view data)
{
    CheckName(target, "processing instruction");
    XmlNode instruction = NewNode(XmlNodeType::ProcessingInstruction, target);
    instruction.SetNodeValue(data);
    return instruction;
}

// The name matters only for elements and processing instructions and is ignored for the other
// types. Types without a case, such as Document, are refused with an error.
XmlNode XmlDocument::CreateNode(XmlNodeType type, std::string_view name,
                                std::string_view namespaceUri)
{
    if (!namespaceUri.empty()) {
        throw platform::Error(platform::errors::kNotSupported, kSource,
                              "The node '" + std::string(name) +
                                  "' cannot be created in the namespace '" +
                                  std::string(namespaceUri) + "': namespaces are not supported.");
    }
    switch (type) {
    case XmlNodeType::Element:
        return CreateElement(name);
    case XmlNodeType::Text:
        return CreateTextNode("");
    case XmlNodeType::CDataSection:
        return CreateCDataSection("");
    case XmlNodeType::Comment:
        return CreateComment("");
    case XmlNodeType::ProcessingInstruction:
        return CreateProcessingInstruction(name, "");
    default:
        throw platform::Error(platform::errors::kNotSupported, kSource,
                              "Nodes of type " + std::to_string(static_cast<int>(type)) +
                                  " cannot be created.");
    }
}

XmlNode XmlDocument::ImportNode(const XmlNode& node, bool deep)
{
    if (node.IsNothing()) {
        detail::ThrowNothing("XmlDocument.ImportNode");
    }
    const NodeData& source = *NodeDataOf(node);
    if (source.Type() == XmlNodeType::Document) {
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              "A document cannot be imported into another document.");
    }
    NodeStore::Lock lock(*m_impl->store);
    // Two documents can share one joined store, and Copy is told whether that is so here. The
    // source is only read, and the copy gets this document's link; placing it in the tree is left
    // to the caller.
    const bool sameStore = NodeStore::Same(*StoreOf(*KeeperOf(node)), *m_impl->store);
    return Handle(detail::Copy(lock, source, deep, m_impl->link, sameStore));
}

XmlNodeList XmlDocument::ChildNodes() const { return AsNode().ChildNodes(); }

XmlNode XmlDocument::AppendChild(const XmlNode& newChild) { return AsNode().AppendChild(newChild); }

// The path is evaluated from the document node, not from the document element, so a relative path
// starts with the root element's name.
XmlNode XmlDocument::SelectSingleNode(std::string_view path) const
{
    return AsNode().SelectSingleNode(path);
}

XmlNodeList XmlDocument::SelectNodes(std::string_view path) const
{
    return AsNode().SelectNodes(path);
}

std::int32_t XmlDocument::CountNodes(std::string_view path) const
{
    return AsNode().CountNodes(path);
}

XmlNodeList XmlDocument::GetElementsByTagName(std::string_view path) const
{
    return AsNode().GetElementsByTagName(path);
}

std::string XmlDocument::Xml() const { return AsNode().Xml(); }

// Counts the text without layout, so the file Save writes can be longer when white space is not
// preserved.
std::size_t XmlDocument::XmlLength() const { return detail::SerializedSize(*m_impl->documentNode); }

} // namespace platform::xml
