#include "platform/xml/PugiBridge.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::xml::detail
{
namespace
{

// Deeper documents are refused: the tree's own recursive members (copy, release) must stay well
// inside the stack, whatever a file holds.
constexpr std::size_t kMaxDepth = 5000;

struct Failure {
    XmlParseErrorCode code;
    std::string reason;
    std::ptrdiff_t offset = -1;
};

bool IsBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Replaces the references in raw text (as the parser left it) by what they stand for. Only the
// five predefined entities and character references exist here: entities a document type
// declares are never expanded, so a reference to one is an error rather than a silent fetch or a
// silent loss.
std::optional<std::string> Unescape(std::string_view raw, std::string& reason,
                                    XmlParseErrorCode& code)
{
    if (raw.find('&') == std::string_view::npos) {
        return std::string(raw);
    }
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const std::size_t end = raw.find(';', i + 1);
        if (end == std::string_view::npos || end - i > 40) {
            code = XmlParseErrorCode::Malformed;
            reason = "a '&' that does not start a reference";
            return std::nullopt;
        }
        const std::string_view name = raw.substr(i + 1, end - i - 1);
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "apos") {
            out += '\'';
        } else if (name == "quot") {
            out += '"';
        } else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t value = 0;
            bool valid = !digits.empty();
            for (char c : digits) {
                int digit = -1;
                if (c >= '0' && c <= '9') {
                    digit = c - '0';
                } else if (hex && c >= 'a' && c <= 'f') {
                    digit = c - 'a' + 10;
                } else if (hex && c >= 'A' && c <= 'F') {
                    digit = c - 'A' + 10;
                }
                if (digit < 0 || value > 0x10FFFF) {
                    valid = false;
                    break;
                }
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            }
            const bool allowed = value == 0x9 || value == 0xA || value == 0xD ||
                                 (value >= 0x20 && value <= 0xD7FF) ||
                                 (value >= 0xE000 && value <= 0xFFFD) ||
                                 (value >= 0x10000 && value <= 0x10FFFF);
            if (!valid || !allowed) {
                code = XmlParseErrorCode::Malformed;
                reason = "the character reference '&" + std::string(name) + ";' is not valid";
                return std::nullopt;
            }
            AppendUtf8(out, value);
        } else {
            code = XmlParseErrorCode::UndefinedEntity;
            reason = "the entity '" + std::string(name) +
                     "' is not defined (entities of a document type are never expanded)";
            return std::nullopt;
        }
        i = end;
    }
    return out;
}

std::string DeclarationValue(const pugi::xml_node& declaration)
{
    std::string value;
    for (const pugi::xml_attribute& attribute : declaration.attributes()) {
        if (!value.empty()) {
            value += ' ';
        }
        value += attribute.name();
        value += "=\"";
        value += attribute.value();
        value += '"';
    }
    return value;
}

std::string DoctypeName(std::string_view text)
{
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text.substr(end, 1)) && text[end] != '[') {
        ++end;
    }
    return std::string(text.substr(0, end));
}

class Converter
{
  public:
    explicit Converter(bool preserveWhiteSpace) : m_preserve(preserveWhiteSpace) {}

    std::optional<Failure> Run(const pugi::xml_document& source, NodeData& document)
    {
        const std::weak_ptr<XmlDocument> owner = document.owner;
        std::size_t elements = 0;
        bool seenElement = false;
        bool first = true;
        for (const pugi::xml_node& node : source.children()) {
            const bool isFirst = first;
            first = false;
            switch (node.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata:
                if (IsBlank(node.value()) && node.type() == pugi::node_pcdata) {
                    continue;
                }
                return Failure{XmlParseErrorCode::Malformed,
                               "text is not allowed outside the document element",
                               node.offset_debug()};
            case pugi::node_declaration:
                if (!isFirst) {
                    return Failure{XmlParseErrorCode::Malformed,
                                   "the XML declaration must come first", node.offset_debug()};
                }
                break;
            case pugi::node_doctype:
                if (seenElement) {
                    return Failure{XmlParseErrorCode::Malformed,
                                   "the document type must come before the document element",
                                   node.offset_debug()};
                }
                break;
            case pugi::node_element:
                seenElement = true;
                if (++elements > 1) {
                    return Failure{XmlParseErrorCode::NoDocumentElement,
                                   "only one top-level element is allowed", node.offset_debug()};
                }
                break;
            default:
                break;
            }
            if (auto failure = Convert(node, document, owner)) {
                return failure;
            }
        }
        if (elements == 0) {
            return Failure{XmlParseErrorCode::NoDocumentElement, "the document has no element", -1};
        }
        return std::nullopt;
    }

  private:
    // Converts one top-level node and everything below it, without recursion, so that depth is
    // bounded by kMaxDepth and not by the stack.
    std::optional<Failure> Convert(const pugi::xml_node& top, NodeData& parent,
                                   const std::weak_ptr<XmlDocument>& owner)
    {
        struct Pending {
            pugi::xml_node node;
            NodeData* parent;
            std::size_t depth;
        };
        std::vector<Pending> pending{{top, &parent, 1}};
        while (!pending.empty()) {
            const Pending current = pending.back();
            pending.pop_back();
            NodePtr made;
            if (auto failure = Make(current.node, owner, made)) {
                return failure;
            }
            if (!made) {
                continue;
            }
            if (current.depth > kMaxDepth) {
                return Failure{XmlParseErrorCode::TooDeep,
                               "elements are nested more than " + std::to_string(kMaxDepth) +
                                   " deep",
                               current.node.offset_debug()};
            }
            NodeData* madeNode = made.get();
            InsertChild(*current.parent, current.parent->children.size(), std::move(made));
            // Pushed last to first so that children come out in document order.
            std::vector<pugi::xml_node> children;
            for (const pugi::xml_node& child : current.node.children()) {
                children.push_back(child);
            }
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                pending.push_back({*child, madeNode, current.depth + 1});
            }
        }
        return std::nullopt;
    }

    // The tree node for one parsed node (none for white space that is not kept).
    std::optional<Failure> Make(const pugi::xml_node& node, const std::weak_ptr<XmlDocument>& owner,
                                NodePtr& made)
    {
        std::optional<Failure> failure = MakeUnowned(node, made);
        if (made) {
            SetOwner(*made, owner);
        }
        return failure;
    }

    std::optional<Failure> MakeUnowned(const pugi::xml_node& node, NodePtr& made)
    {
        std::string reason;
        XmlParseErrorCode code = XmlParseErrorCode::None;
        switch (node.type()) {
        case pugi::node_element: {
            made = std::make_shared<NodeData>(XmlNodeType::Element, node.name(), "");
            // A set, not a scan of the ones before: an element may come with very many.
            std::unordered_set<std::string_view> names;
            for (const pugi::xml_attribute& attribute : node.attributes()) {
                if (!names.insert(attribute.name()).second) {
                    return Failure{XmlParseErrorCode::Malformed,
                                   "the attribute '" + std::string(attribute.name()) + "' of '" +
                                       made->name + "' is given twice",
                                   node.offset_debug()};
                }
                auto value = Unescape(attribute.value(), reason, code);
                if (!value) {
                    return Failure{code, reason, node.offset_debug()};
                }
                auto attributeNode =
                    std::make_shared<NodeData>(XmlNodeType::Attribute, attribute.name(), *value);
                attributeNode->parent = made.get();
                attributeNode->index = made->attributes.size();
                made->attributes.push_back(std::move(attributeNode));
            }
            return std::nullopt;
        }
        case pugi::node_pcdata: {
            if (!m_preserve && IsBlank(node.value())) {
                return std::nullopt;
            }
            auto value = Unescape(node.value(), reason, code);
            if (!value) {
                return Failure{code, reason, node.offset_debug()};
            }
            made = std::make_shared<NodeData>(XmlNodeType::Text, "#text", std::move(*value));
            return std::nullopt;
        }
        case pugi::node_cdata:
            made = std::make_shared<NodeData>(XmlNodeType::CDataSection, "#cdata-section",
                                              node.value());
            return std::nullopt;
        case pugi::node_comment:
            made = std::make_shared<NodeData>(XmlNodeType::Comment, "#comment", node.value());
            return std::nullopt;
        case pugi::node_pi:
            made = std::make_shared<NodeData>(XmlNodeType::ProcessingInstruction, node.name(),
                                              node.value());
            return std::nullopt;
        case pugi::node_declaration:
            made = std::make_shared<NodeData>(XmlNodeType::ProcessingInstruction, "xml",
                                              DeclarationValue(node));
            return std::nullopt;
        case pugi::node_doctype:
            made = std::make_shared<NodeData>(XmlNodeType::DocumentType, DoctypeName(node.value()),
                                              node.value());
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    bool m_preserve;
};

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The encoding an ASCII-compatible declaration names ("" when there is none).
std::string DeclaredEncoding(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF")) {
        return "utf-8";
    }
    if (!text.starts_with("<?xml")) {
        return "";
    }
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos) {
        return "";
    }
    const std::size_t open = declaration.find_first_of("'\"", key);
    if (open == std::string_view::npos) {
        return "";
    }
    const std::size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos) {
        return "";
    }
    return Lower(declaration.substr(open + 1, close - open - 1));
}

// Windows-1252 differs from Latin-1 in 0x80..0x9F only.
std::string FromWindows1252(std::string_view text)
{
    static constexpr std::uint16_t kHigh[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if (byte < 0xA0) {
            AppendUtf8(out, kHigh[byte - 0x80]);
        } else {
            AppendUtf8(out, byte);
        }
    }
    return out;
}

void LineAndPosition(std::string_view text, std::ptrdiff_t offset, XmlParseError& error)
{
    if (offset < 0) {
        return;
    }
    const auto end = std::min(static_cast<std::size_t>(offset), text.size());
    std::int32_t line = 1;
    std::int32_t position = 1;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            position = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++position;
        }
    }
    error.line = line;
    error.linePosition = position;
    error.filePosition = static_cast<std::int64_t>(end);
}

std::string ParseStatusReason(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_bad_pi:
        return "a processing instruction or the XML declaration is not well-formed";
    case pugi::status_bad_comment:
        return "a comment is not well-formed";
    case pugi::status_bad_cdata:
        return "a CDATA section is not well-formed";
    case pugi::status_bad_doctype:
        return "the document type declaration is not well-formed";
    case pugi::status_bad_pcdata:
        return "text is not well-formed";
    case pugi::status_bad_start_element:
        return "a start tag is not well-formed";
    case pugi::status_bad_attribute:
        return "an attribute is not well-formed";
    case pugi::status_bad_end_element:
        return "an end tag is not well-formed";
    case pugi::status_end_element_mismatch:
        return "an end tag does not match its start tag, or an element is not closed";
    case pugi::status_unrecognized_tag:
        return "a tag is not recognised";
    case pugi::status_out_of_memory:
        return "there is not enough memory";
    default:
        return "the text is not well-formed XML";
    }
}

// ---- writing ----

void ReplaceDeclaredEncoding(std::string& value)
{
    const std::size_t key = value.find("encoding");
    if (key == std::string::npos) {
        return;
    }
    const std::size_t open = value.find_first_of("'\"", key);
    const std::size_t close =
        open == std::string::npos ? std::string::npos : value.find(value[open], open + 1);
    if (close != std::string::npos) {
        value.replace(open + 1, close - open - 1, "UTF-8");
    }
}

void Build(const NodeData& top, pugi::xml_node target, bool forFile)
{
    struct Pending {
        const NodeData* node;
        pugi::xml_node parent;
    };
    std::vector<Pending> pending{{&top, target}};
    while (!pending.empty()) {
        Pending current = pending.back();
        pending.pop_back();
        const NodeData& node = *current.node;
        pugi::xml_node made;
        switch (node.type) {
        case XmlNodeType::Element:
            made = current.parent.append_child(pugi::node_element);
            made.set_name(node.name.c_str());
            for (const NodePtr& attribute : node.attributes) {
                made.append_attribute(attribute->name.c_str()).set_value(attribute->value.c_str());
            }
            break;
        case XmlNodeType::Text:
            current.parent.append_child(pugi::node_pcdata).set_value(node.value.c_str());
            continue;
        case XmlNodeType::CDataSection:
            current.parent.append_child(pugi::node_cdata).set_value(node.value.c_str());
            continue;
        case XmlNodeType::Comment:
            current.parent.append_child(pugi::node_comment).set_value(node.value.c_str());
            continue;
        case XmlNodeType::ProcessingInstruction: {
            pugi::xml_node instruction = current.parent.append_child(pugi::node_pi);
            instruction.set_name(node.name.c_str());
            std::string value = node.value;
            if (forFile && node.name == "xml") {
                ReplaceDeclaredEncoding(value);
            }
            instruction.set_value(value.c_str());
            continue;
        }
        case XmlNodeType::DocumentType:
            current.parent.append_child(pugi::node_doctype).set_value(node.value.c_str());
            continue;
        case XmlNodeType::Document:
            made = current.parent;
            break;
        case XmlNodeType::Attribute:
            continue;
        }
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
            pending.push_back({child->get(), made});
        }
    }
}

std::string EscapeAttribute(std::string_view value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

XmlParseError ParseInto(NodeData& document, std::string_view text, const ParseOptions& options)
{
    XmlParseError error;
    std::string converted;
    std::string_view source = text;
    pugi::xml_encoding encoding = options.fromFile ? pugi::encoding_auto : pugi::encoding_utf8;
    if (options.fromFile) {
        const std::string declared = DeclaredEncoding(text);
        if (declared.empty() || declared == "utf-8" || declared == "utf8" ||
            declared == "us-ascii" || declared == "ascii") {
            encoding = pugi::encoding_auto;
        } else if (declared == "iso-8859-1" || declared == "latin1" || declared == "latin-1" ||
                   declared == "iso_8859-1") {
            encoding = pugi::encoding_latin1;
        } else if (declared == "windows-1252" || declared == "cp1252") {
            converted = FromWindows1252(text);
            source = converted;
            encoding = pugi::encoding_utf8;
        } else if (!declared.starts_with("utf-16") && !declared.starts_with("utf-32") &&
                   declared != "ucs-2") {
            error.errorCode = XmlParseErrorCode::UnsupportedEncoding;
            error.reason = "the encoding '" + declared + "' is not supported";
            return error;
        }
    }
    const unsigned int flags = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                               pugi::parse_declaration | pugi::parse_doctype | pugi::parse_eol |
                               pugi::parse_wconv_attribute | pugi::parse_fragment |
                               (options.preserveWhiteSpace ? pugi::parse_ws_pcdata : 0U);
    pugi::xml_document parsed;
    const pugi::xml_parse_result result =
        parsed.load_buffer(source.data(), source.size(), flags, encoding);
    std::optional<Failure> failure;
    if (!result) {
        failure =
            Failure{XmlParseErrorCode::Malformed, ParseStatusReason(result.status), result.offset};
    } else {
        failure = Converter(options.preserveWhiteSpace).Run(parsed, document);
    }
    if (failure) {
        for (const NodePtr& child : document.children) {
            child->parent = nullptr;
        }
        document.children.clear();
        error.errorCode = failure->code;
        error.reason = failure->reason;
        // Offsets count in the parser's own buffer, which is the text itself only for UTF-8.
        if (encoding == pugi::encoding_utf8 ||
            (encoding == pugi::encoding_auto && !text.starts_with("\xFF\xFE") &&
             !text.starts_with("\xFE\xFF"))) {
            LineAndPosition(source, failure->offset, error);
        }
    }
    return error;
}

std::string Serialize(const NodeData& node, bool forFile, bool indent)
{
    if (node.type == XmlNodeType::Attribute) {
        return node.name + "=\"" + EscapeAttribute(node.value) + "\"";
    }
    pugi::xml_document built;
    Build(node, built, forFile);
    std::ostringstream out;
    const unsigned int flags =
        (indent ? pugi::format_indent : pugi::format_raw) | pugi::format_no_declaration;
    built.save(out, "  ", flags, pugi::encoding_utf8);
    return out.str();
}

} // namespace platform::xml::detail
