#include "platform/xml/XmlDocument.h"

#include "platform/com/Error.h"
#include "platform/xml/NodeData.h"
#include "platform/xml/PugiBridge.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::xml
{
namespace
{

using detail::NodeData;
using detail::NodePtr;

constexpr const char* kSource = "platform::xml";

struct LocalPath {
    std::string path;
    std::string refusal; // why the URL is not loaded; empty when path is usable
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string PercentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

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
    std::string path = PercentDecoded(rest);
    // "file:///" put in front of an absolute path gives more slashes than one.
    const std::size_t firstOther = path.find_first_not_of('/');
    path.erase(0, firstOther == std::string::npos ? path.size() - 1 : firstOther - 1);
    return {path, ""};
}

[[noreturn]] void SaveFailed(const std::filesystem::path& file, const std::string& reason)
{
    throw platform::Error(platform::errors::kIo, kSource,
                          "The XML document could not be saved to '" + file.string() +
                              "': " + reason + ".");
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

struct XmlDocument::Impl {
    NodePtr documentNode =
        std::make_shared<NodeData>(XmlNodeType::Document, "#document", std::string());
    XmlParseError parseError;
    int readyState = 4;
    ReadyStateHandler handler;
    std::string url;
    bool validateOnParse = false;
    bool preserveWhiteSpace = false;
};

XmlDocument::XmlDocument() : m_impl(std::make_unique<Impl>()) {}

XmlDocument::~XmlDocument() = default;

std::shared_ptr<XmlDocument> XmlDocument::Create()
{
    std::shared_ptr<XmlDocument> document(new XmlDocument());
    document->m_impl->documentNode->owner = document;
    return document;
}

bool XmlDocument::Load(std::string_view url)
{
    const LocalPath local = ResolveLocal(url);
    if (!local.refusal.empty()) {
        SetReadyState(1);
        RemoveChildren(*m_impl->documentNode);
        m_impl->parseError = XmlParseError{};
        m_impl->parseError.errorCode = XmlParseErrorCode::RemoteRefused;
        m_impl->parseError.reason = local.refusal;
        m_impl->parseError.url = std::string(url);
        SetReadyState(4);
        return false;
    }
    return Parse(local.path, {}, true);
}

bool XmlDocument::LoadXml(std::string_view text) { return Parse({}, text, false); }

bool XmlDocument::Parse(std::string_view url, std::string_view text, bool fromFile)
{
    SetReadyState(1);
    RemoveChildren(*m_impl->documentNode);
    XmlParseError error;
    std::string content;
    if (fromFile) {
        std::error_code ec;
        const std::filesystem::path path(url);
        if (!std::filesystem::is_regular_file(path, ec)) {
            error.errorCode = XmlParseErrorCode::FileNotFound;
            error.reason =
                std::filesystem::exists(path, ec) ? "it is not a file" : "the file does not exist";
        } else {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream buffer;
            buffer << in.rdbuf();
            if (!in || in.bad()) {
                error.errorCode = XmlParseErrorCode::ReadFailed;
                error.reason = "the file could not be read";
            } else {
                content = std::move(buffer).str();
                text = content;
            }
        }
    }
    if (!error.Failed()) {
        detail::ParseOptions options;
        options.fromFile = fromFile;
        options.preserveWhiteSpace = m_impl->preserveWhiteSpace;
        error = detail::ParseInto(*m_impl->documentNode, text, options);
    }
    error.url = std::string(url);
    m_impl->url = error.Failed() ? std::string() : std::string(url);
    m_impl->parseError = std::move(error);
    SetReadyState(4);
    return !m_impl->parseError.Failed();
}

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

void XmlDocument::Save(const std::filesystem::path& file) const
{
    if (file.empty()) {
        SaveFailed(file, "no file name was given");
    }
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
    if (::stat(file.c_str(), &existing) == 0) {
        ::fchmod(descriptor, existing.st_mode & 07777);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const std::string reason = std::strerror(errno);
            ::close(descriptor);
            ::unlink(temporary.c_str());
            SaveFailed(file, reason);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(descriptor) != 0 || ::close(descriptor) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        SaveFailed(file, reason);
    }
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

void XmlDocument::SetPreserveWhiteSpace(bool preserve) noexcept
{
    m_impl->preserveWhiteSpace = preserve;
}

XmlNode XmlDocument::AsNode() const { return MakeXmlNode(m_impl->documentNode); }

XmlNode XmlDocument::DocumentElement() const
{
    for (const NodePtr& child : m_impl->documentNode->children) {
        if (child->type == XmlNodeType::Element) {
            return MakeXmlNode(child);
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
    const XmlNode current = DocumentElement();
    if (current) {
        AsNode().ReplaceChild(element, current);
    } else {
        AsNode().AppendChild(element);
    }
}

namespace
{

XmlNode NewNode(const std::shared_ptr<XmlDocument>& owner, XmlNodeType type, std::string name,
                std::string value)
{
    auto node = std::make_shared<NodeData>(type, std::move(name), std::move(value));
    node->owner = owner;
    return MakeXmlNode(node);
}

void CheckName(std::string_view name, std::string_view what)
{
    if (!detail::IsXmlName(name)) {
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              "'" + std::string(name) + "' is not a valid " + std::string(what) +
                                  " name.");
    }
}

} // namespace

XmlNode XmlDocument::CreateElement(std::string_view name)
{
    CheckName(name, "element");
    return NewNode(shared_from_this(), XmlNodeType::Element, std::string(name), "");
}

XmlNode XmlDocument::CreateTextNode(std::string_view text)
{
    XmlNode node = NewNode(shared_from_this(), XmlNodeType::Text, "#text", "");
    node.SetNodeValue(text);
    return node;
}

XmlNode XmlDocument::CreateComment(std::string_view text)
{
    XmlNode comment = NewNode(shared_from_this(), XmlNodeType::Comment, "#comment", "");
    comment.SetNodeValue(text);
    return comment;
}

XmlNode XmlDocument::CreateCDataSection(std::string_view text)
{
    XmlNode node = NewNode(shared_from_this(), XmlNodeType::CDataSection, "#cdata-section", "");
    node.SetNodeValue(text);
    return node;
}

XmlNode XmlDocument::CreateProcessingInstruction(std::string_view target, std::string_view data)
{
    CheckName(target, "processing instruction");
    XmlNode instruction =
        NewNode(shared_from_this(), XmlNodeType::ProcessingInstruction, std::string(target), "");
    instruction.SetNodeValue(data);
    return instruction;
}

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
    if (source.type == XmlNodeType::Document) {
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              "A document cannot be imported into another document.");
    }
    return MakeXmlNode(detail::Copy(source, deep, shared_from_this()));
}

XmlNodeList XmlDocument::ChildNodes() const { return AsNode().ChildNodes(); }

XmlNode XmlDocument::AppendChild(const XmlNode& newChild) { return AsNode().AppendChild(newChild); }

XmlNode XmlDocument::SelectSingleNode(std::string_view path) const
{
    return AsNode().SelectSingleNode(path);
}

XmlNodeList XmlDocument::SelectNodes(std::string_view path) const
{
    return AsNode().SelectNodes(path);
}

XmlNodeList XmlDocument::GetElementsByTagName(std::string_view path) const
{
    return AsNode().GetElementsByTagName(path);
}

std::string XmlDocument::Xml() const { return AsNode().Xml(); }

} // namespace platform::xml
