/*
 * Turns XML text into the node tree and writes nodes back as text, with pugixml behind both.
 * ParseInto settles the encoding and may try ParseDirect first; otherwise pugixml parses the
 * buffer in place and Converter rebuilds its tree as nodes of the store. Names and values mostly
 * point into that buffer, so it is handed to the store on success, and the nodes are dropped on
 * failure. Serialize goes the other way, through a temporary pugixml tree. SerializedSize counts
 * the same bytes without making them, so its rules must change together with Serialize and
 * pugixml's writer.
 */
#include "platform/xml/PugiBridge.h"

#include "platform/xml/DirectParser.h"
#include "platform/xml/References.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_set>
#include <utility>

namespace platform::xml::detail
{
namespace
{

// Why a load stopped. An offset of -1 means that there is no place to report, and ParseInto then
// leaves line and position unset.
struct Failure {
    XmlParseErrorCode code;
    std::string reason;
    std::ptrdiff_t offset = -1;
};

// True for empty text too. Only XML's four white space characters count, so a no-break space makes
// a text not blank.
bool IsBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

void AppendUtf8(std::string& out, std::uint32_t code)
{
    // Four bytes hold the longest UTF-8 sequence; 0x20AC, for example, takes three of them: E2 82
    // AC.
    char bytes[4];
    const char* end = PutUtf8(bytes, code);
    for (const char* byte = bytes; byte != end; ++byte) {
        out.push_back(*byte);
    }
}

// pugixml splits the declaration into attributes, while the tree keeps it as one instruction
// value, so the pairs are joined again, as in version="1.0" encoding="UTF-8". Single quotes and
// extra spacing of the source become double quotes and one space.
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

// The name ends at white space or at the '[' of an internal subset: 'note SYSTEM "a.dtd"' and
// 'note[...]' both give note. Empty text gives an empty name.
std::string DoctypeName(std::string_view text)
{
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text.substr(end, 1)) && text[end] != '[') {
        ++end;
    }
    return std::string(text.substr(0, end));
}

// Rebuilds one parsed pugixml tree as nodes of the store. The range m_begin to m_end must be the
// very buffer pugixml parsed in place, since it decides which texts are used where they are and
// which are copied.
class Converter
{
  public:
    Converter(NodeStore::Lock& lock, const char* begin, std::size_t size, bool preserveWhiteSpace)
        : m_lock(lock), m_begin(begin), m_end(begin + size), m_preserve(preserveWhiteSpace)
    {
    }

    // Converts the parsed tree below document, without recursion: the walk follows pugixml's
    // links, and depth is bounded by kMaxDepth, not by the stack.
    std::optional<Failure> Run(const pugi::xml_document& source, ContainerNode& document)
    {
        // Counts elements at the top level only, as the checks below run at depth 1.
        std::size_t elements = 0;
        bool seenElement = false;
        bool first = true;
        ContainerNode* parent = &document;
        std::size_t depth = 1;
        pugi::xml_node node = source.first_child();
        while (node) {
            bool skip = false;
            if (depth == 1) {
                const bool isFirst = first;
                // Cleared by whatever top-level node comes first, even blank text that is then
                // skipped, so a declaration after such a node is refused.
                first = false;
                switch (node.type()) {
                case pugi::node_pcdata:
                case pugi::node_cdata:
                    // Blank text around the document element is passed over even when white space
                    // is preserved. A CDATA section there is refused, blank or not.
                    if (node.type() == pugi::node_pcdata && IsBlank(node.value())) {
                        skip = true;
                        break;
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
                    // A second root shares its error code with a document that has no root; only
                    // the reason tells them apart.
                    if (++elements > 1) {
                        return Failure{XmlParseErrorCode::NoDocumentElement,
                                       "only one top-level element is allowed",
                                       node.offset_debug()};
                    }
                    break;
                default:
                    break;
                }
            }
            TreeNode* made = nullptr;
            if (!skip) {
                // Make can succeed and still leave made null, for white space that is not kept;
                // the walk then just goes on to the next sibling.
                if (auto failure = Make(node, document.owner, made)) {
                    return failure;
                }
            }
            if (made != nullptr) {
                // Top-level nodes have depth 1, and the limit holds for text and comments as well
                // as elements. The new node is not linked yet, so it has to be discarded here: the
                // clean-up in ParseInto reaches linked nodes only.
                if (depth > kMaxDepth) {
                    Discard(m_lock, *made);
                    return Failure{XmlParseErrorCode::TooDeep,
                                   "elements are nested more than " + std::to_string(kMaxDepth) +
                                       " deep",
                                   node.offset_debug()};
                }
                // Linked before the walk goes down, because the way back up follows
                // parent->parent.
                InsertChild(*parent, nullptr, *made);
                if (node.type() == pugi::node_element && node.first_child()) {
                    parent = static_cast<ContainerNode*>(made);
                    node = node.first_child();
                    ++depth;
                    continue;
                }
            }
            // Climbs until a node has a sibling left, keeping node, parent and depth in step. For
            // <a><b><c/></b></a> it goes from c at depth 3 up to a at depth 1, where the missing
            // sibling ends the outer loop.
            while (!node.next_sibling() && depth > 1) {
                node = node.parent();
                parent = parent->parent;
                --depth;
            }
            node = node.next_sibling();
        }
        // Checked here because parse_fragment lets pugixml accept text without any element, such
        // as a lone comment.
        if (elements == 0) {
            return Failure{XmlParseErrorCode::NoDocumentElement, "the document has no element", -1};
        }
        return std::nullopt;
    }

  private:
    // Takes a text of the parsed tree for a node. Where the parser left it in the buffer it is
    // used there (the buffer goes to the store); otherwise (a text the parser converted from
    // another encoding) it is copied into the store.
    std::optional<Failure> Take(const pugi::xml_node& at, const char* text, bool unescape,
                                const char*& out, std::uint32_t& outSize, std::uint8_t bit,
                                std::uint8_t& owns)
    {
        // pugixml ends its strings with a NUL, so the length is taken up to the first one.
        std::size_t size = std::strlen(text);
        std::string reason;
        XmlParseErrorCode code = XmlParseErrorCode::None;
        // std::less gives an order even for pointers into different objects, where a plain < would
        // have an unspecified result.
        const bool inBuffer =
            std::less_equal<const char*>()(m_begin, text) && std::less<const char*>()(text, m_end);
        std::string copy;
        char* where = const_cast<char*>(text);
        // Work goes on in a local copy, so that unescaping never writes into memory pugixml owns.
        if (!inBuffer) {
            copy.assign(text, size);
            where = copy.data();
        }
        if (unescape) {
            // pugixml runs without parse_escapes, so references are still in the text at this
            // point. They are resolved where the text stands, and the returned size replaces the
            // old one.
            const std::optional<std::size_t> unescaped = UnescapeInPlace(where, size, reason, code);
            if (!unescaped) {
                return Failure{code, reason, at.offset_debug()};
            }
            size = *unescaped;
        }
        // The largest size accepted is 4294967294, which keeps the cast to 32 bits below exact.
        if (size >= std::numeric_limits<std::uint32_t>::max()) {
            return Failure{XmlParseErrorCode::Malformed,
                           "a name or value is longer than a node can hold (4 GB)",
                           at.offset_debug()};
        }
        // Empty text points at a literal and needs neither a copy nor an owns bit. The bit is set
        // only when the bytes were copied into the store, never for bytes in the shared buffer.
        if (inBuffer || size == 0) {
            out = size == 0 ? "" : where;
        } else {
            out = m_lock.Store().CopyText({where, size});
            owns |= bit;
        }
        outSize = static_cast<std::uint32_t>(size);
        return std::nullopt;
    }

    // Names are taken as they stand, without resolving references.
    std::optional<Failure> Named(const pugi::xml_node& at, NodeData& node, const char* name)
    {
        return Take(at, name, false, node.name, node.nameSize, NodeData::kOwnsName, node.owns);
    }

    // Callers pass unescape for text and attribute values only; in CDATA sections, comments,
    // instructions and document types an ampersand is plain text.
    std::optional<Failure> Valued(const pugi::xml_node& at, NodeData& node, const char* value,
                                  bool unescape)
    {
        return Take(at, value, unescape, node.value, node.valueSize, NodeData::kOwnsValue,
                    node.owns);
    }

    // A text made here (not found in the parsed tree) for a node.
    void Own(const char*& out, std::uint32_t& outSize, std::string_view text, std::uint8_t bit,
             std::uint8_t& owns)
    {
        // Follows the same rule as Take: an empty text is a literal and sets no owns bit.
        out = text.empty() ? "" : m_lock.Store().CopyText(text);
        outSize = static_cast<std::uint32_t>(text.size());
        if (!text.empty()) {
            owns |= bit;
        }
    }

    // The tree node for one parsed node (none for white space that is not kept).
    std::optional<Failure> Make(const pugi::xml_node& node, DocumentLink* owner, TreeNode*& made)
    {
        // Stays null on every path but the successful end, so the caller never sees a node that
        // was discarded.
        made = nullptr;
        NodeData* result = nullptr;
        std::optional<Failure> failure;
        switch (node.type()) {
        case pugi::node_element:
            result = MakeNode(m_lock, XmlNodeType::Element, owner);
            failure = Named(node, *result, node.name());
            if (!failure) {
                failure = Attributes(node, *static_cast<ContainerNode*>(result));
            }
            break;
        case pugi::node_pcdata:
            // Tested before references are resolved: a text written as &#32; is not blank here and
            // is kept, although it stands for a single space.
            if (!m_preserve && IsBlank(node.value())) {
                return std::nullopt;
            }
            result = MakeNode(m_lock, XmlNodeType::Text, owner);
            // The fixed names are literals, so no owns bit is set, and the size given must match
            // the literal: 5 here, 14 and 8 below.
            result->name = "#text";
            result->nameSize = 5;
            failure = Valued(node, *result, node.value(), true);
            break;
        case pugi::node_cdata:
            result = MakeNode(m_lock, XmlNodeType::CDataSection, owner);
            result->name = "#cdata-section";
            result->nameSize = 14;
            failure = Valued(node, *result, node.value(), false);
            break;
        case pugi::node_comment:
            result = MakeNode(m_lock, XmlNodeType::Comment, owner);
            result->name = "#comment";
            result->nameSize = 8;
            failure = Valued(node, *result, node.value(), false);
            break;
        case pugi::node_pi:
            result = MakeNode(m_lock, XmlNodeType::ProcessingInstruction, owner);
            failure = Named(node, *result, node.name());
            if (!failure) {
                failure = Valued(node, *result, node.value(), false);
            }
            break;
        case pugi::node_declaration:
            result = MakeNode(m_lock, XmlNodeType::ProcessingInstruction, owner);
            // The declaration has no node type of its own in this tree. It is an instruction named
            // xml, and Emit looks for that name when it writes a file.
            result->name = "xml";
            result->nameSize = 3;
            Own(result->value, result->valueSize, DeclarationValue(node), NodeData::kOwnsValue,
                result->owns);
            break;
        case pugi::node_doctype:
            result = MakeNode(m_lock, XmlNodeType::DocumentType, owner);
            failure = Valued(node, *result, node.value(), false);
            // The name is cut from the value just taken, so the value must come first. It gets its
            // own copy because more of the value may follow it directly, with no NUL between.
            if (!failure) {
                Own(result->name, result->nameSize, DoctypeName(result->Value()),
                    NodeData::kOwnsName, result->owns);
            }
            break;
        default:
            return std::nullopt;
        }
        // The node is not in the tree yet, so it is given up here together with whatever names,
        // values and attribute slots it already has.
        if (failure) {
            Discard(m_lock, *result);
            return failure;
        }
        made = static_cast<TreeNode*>(result);
        return std::nullopt;
    }

    // Two passes: the first counts, so that the slots are allocated once at their exact number;
    // the second fills them. Throughout, attributeCount is the number of slots that are filled in,
    // which is what a discard after a failure can rely on.
    std::optional<Failure> Attributes(const pugi::xml_node& node, ContainerNode& element)
    {
        std::size_t count = 0;
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            ++count;
        }
        if (count == 0) {
            return std::nullopt;
        }
        // Refuses 2147483647 attributes or more, well before the 32-bit capacity could overflow.
        if (count >= std::numeric_limits<std::uint32_t>::max() / 2) {
            return Failure{XmlParseErrorCode::Malformed, "an element has too many attributes",
                           node.offset_debug()};
        }
        element.attributes =
            static_cast<AttributeSlot*>(m_lock.Store().Allocate(count * sizeof(AttributeSlot)));
        element.attributeCapacity = static_cast<std::uint32_t>(count);
        // A few attributes are compared with each other; many go through a set, so that an
        // element with very many cannot make the load quadratic.
        constexpr std::size_t kCompared = 16;
        // The set holds views of the names, not copies. Up to 16 attributes the pairwise
        // comparison needs at most 120 steps (16 * 15 / 2) and the set stays empty.
        std::unordered_set<std::string_view> names;
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            // Taken into a node first, then moved into the slot; the slot counts only when whole,
            // so that a failure leaves nothing half made.
            NodeData taken(XmlNodeType::Attribute, nullptr);
            if (auto failure = Named(node, taken, attribute.name())) {
                return failure;
            }
            AttributeSlot& slot = element.attributes[element.attributeCount];
            slot.name = taken.name;
            slot.nameSize = taken.nameSize;
            slot.ownsName = (taken.owns & NodeData::kOwnsName) != 0 ? 1 : 0;
            // The slot gets a valid empty value before it is counted, because the repeat check and
            // the taking of the value can still fail after that.
            slot.value = "";
            slot.valueSize = 0;
            slot.ownsValue = 0;
            slot.made = 0;
            ++element.attributeCount;
            bool repeated = false;
            if (count <= kCompared) {
                // The bound i + 1 leaves out the newest slot, which would otherwise match itself.
                for (std::uint32_t i = 0; i + 1 < element.attributeCount && !repeated; ++i) {
                    repeated = element.attributes[i].Name() == slot.Name();
                }
            } else {
                repeated = !names.insert(slot.Name()).second;
            }
            if (repeated) {
                return Failure{XmlParseErrorCode::Malformed,
                               "the attribute '" + std::string(slot.Name()) + "' of '" +
                                   std::string(element.Name()) + "' is given twice",
                               node.offset_debug()};
            }
            if (auto failure = Valued(node, taken, attribute.value(), true)) {
                return failure;
            }
            // The name sizes differ when the slot's field could not hold the whole length, so the
            // comparison catches a name that was cut on being stored.
            if (taken.valueSize > kMaxAttributeValue || slot.nameSize != taken.nameSize) {
                return Failure{XmlParseErrorCode::Malformed,
                               "an attribute is longer than an attribute can hold",
                               node.offset_debug()};
            }
            slot.value = taken.value;
            slot.valueSize = taken.valueSize;
            slot.ownsValue = (taken.owns & NodeData::kOwnsValue) != 0 ? 1 : 0;
        }
        return std::nullopt;
    }

    NodeStore::Lock& m_lock;
    const char* m_begin;
    // One past the last byte of the text; a string that starts here or beyond counts as outside
    // the buffer.
    const char* m_end;
    bool m_preserve;
};

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can have.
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
    // A UTF-8 byte order mark settles the matter, whatever the declaration says.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return "utf-8";
    }
    // UTF-16 and UTF-32 text does not start with these five single bytes, so it gives "" and is
    // left to pugixml's detection.
    if (!text.starts_with("<?xml")) {
        return "";
    }
    // The search is limited to the declaration, so that the word encoding further down in the
    // document is not taken for it. Without a "?>" the whole text is searched.
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos) {
        return "";
    }
    const std::size_t open = declaration.find_first_of("'\"", key);
    if (open == std::string_view::npos) {
        return "";
    }
    // The value has to close with the same kind of quote that opened it. From encoding='Latin1'
    // the result is latin1.
    const std::size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos) {
        return "";
    }
    return Lower(declaration.substr(open + 1, close - open - 1));
}

// Code page 1252 differs from Latin-1 in 0x80..0x9F only.
std::string FromCodePage1252(std::string_view text)
{
    // Indexed by byte - 0x80. Bytes without a character become 0xFFFD, the replacement character,
    // so the conversion never fails.
    static constexpr std::uint16_t kHigh[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    // Only an estimate, with an eighth added for characters that grow; the string still expands
    // when there are more of them.
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if (byte < 0xA0) {
            AppendUtf8(out, kHigh[byte - 0x80]);
        } else {
            // From 0xA0 up the byte is already the Unicode code: 0xE9 becomes the two bytes C3 A9.
            AppendUtf8(out, byte);
        }
    }
    return out;
}

// Latin-1 bytes equal the first 256 Unicode codes, so no table is needed.
std::string FromLatin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        AppendUtf8(out, static_cast<unsigned char>(c));
    }
    return out;
}

// Line and position start at 1 and filePosition at 0. A negative offset leaves error as it was,
// and one past the end is cut to the text's size.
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
    // Needed because Serialize writes UTF-8 whatever the document was read from.
    // encoding="windows-1252" becomes encoding="UTF-8", and the quotes stay. A value without the
    // word or without a closing quote is left alone.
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

// The pugixml node for node, made under parent (parent itself for the document).
pugi::xml_node Emit(const NodeData& node, pugi::xml_node parent, bool forFile)
{
    // The returned node matters only where children can follow: the new element, or parent itself
    // for a document. The other types give an empty node, which Build never descends into.
    switch (node.Type()) {
    case XmlNodeType::Element: {
        pugi::xml_node made = parent.append_child(pugi::node_element);
        made.set_name(node.name);
        const AttributeSlot* attributes = AttributesOf(node);
        for (std::uint32_t i = 0; i < AttributeCountOf(node); ++i) {
            const std::string_view value = attributes[i].Value();
            made.append_attribute(attributes[i].NameText()).set_value(value.data(), value.size());
        }
        return made;
    }
    case XmlNodeType::Text:
        parent.append_child(pugi::node_pcdata).set_value(node.value, node.valueSize);
        break;
    case XmlNodeType::CDataSection:
        parent.append_child(pugi::node_cdata).set_value(node.value, node.valueSize);
        break;
    case XmlNodeType::Comment:
        parent.append_child(pugi::node_comment).set_value(node.value, node.valueSize);
        break;
    case XmlNodeType::ProcessingInstruction: {
        pugi::xml_node instruction = parent.append_child(pugi::node_pi);
        instruction.set_name(node.name);
        std::string value(node.Value());
        // Works on a copy, so saving to a file does not change the declaration in the tree.
        if (forFile && node.Name() == "xml") {
            ReplaceDeclaredEncoding(value);
        }
        instruction.set_value(value.c_str(), value.size());
        break;
    }
    case XmlNodeType::DocumentType:
        parent.append_child(pugi::node_doctype).set_value(node.value, node.valueSize);
        break;
    case XmlNodeType::Document:
        return parent;
    case XmlNodeType::Attribute:
        break;
    }
    return {};
}

// Writes top and everything below it under target, walking the links: down into a node's
// children, along, and back up, with the pugixml parent following.
void Build(const NodeData& top, pugi::xml_node target, bool forFile)
{
    pugi::xml_node container = Emit(top, target, forFile);
    const TreeNode* current = FirstChildOf(top);
    while (current != nullptr) {
        pugi::xml_node made = Emit(*current, container, forFile);
        if (const TreeNode* child = FirstChildOf(*current)) {
            container = made;
            current = child;
            continue;
        }
        // Testing for top before looking at next keeps the walk inside the subtree: the siblings
        // of top are never written. Each step up moves container along, so the next sibling is
        // added under the right parent.
        while (current != &top && current->next == nullptr) {
            current = current->parent;
            container = container.parent();
        }
        current = current == &top ? nullptr : current->next;
    }
}

// Used when an attribute is written on its own; inside an element pugixml does the escaping. Line
// breaks and tabs become references because a parser would turn the plain characters into spaces.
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

// The text in a buffer of its own, followed by a NUL, as a parse takes it.
Memory TextBuffer(const std::string& text, std::size_t& size)
{
    // The size reported leaves out the NUL. The extra byte also means that an empty text still has
    // a first byte to read.
    size = text.size();
    Memory buffer(size + 1);
    std::memcpy(buffer.Chars(), text.data(), size);
    buffer.Chars()[size] = '\0';
    return buffer;
}

} // namespace

// Both readers write into text, so original must give the text as it was before, each time it is
// called. A failure drops every child of document, including any it had before the call. On
// success the returned error is as it was constructed.
XmlParseError ParseInto(NodeStore::Lock& lock, ContainerNode& document, Memory text,
                        std::size_t size, const ParseOptions& options,
                        const std::function<std::string()>& original)
{
    XmlParseError error;
    // Text that does not come from a file is taken as UTF-8, and an encoding named in its
    // declaration is not looked at.
    pugi::xml_encoding encoding = options.fromFile ? pugi::encoding_auto : pugi::encoding_utf8;
    // Kept for the rest of the call: whatever original gives later has to go through the same
    // conversion before it is parsed or its lines are counted.
    std::string (*convert)(std::string_view) = nullptr;
    if (options.fromFile) {
        const std::string declared = DeclaredEncoding({text.Chars(), size});
        if (declared.empty() || declared == "utf-8" || declared == "utf8" ||
            declared == "us-ascii" || declared == "ascii") {
            encoding = pugi::encoding_auto;
        } else if (declared == "iso-8859-1" || declared == "latin1" || declared == "latin-1" ||
                   declared == "iso_8859-1") {
            convert = FromLatin1;
        } else if (declared == "windows-1252" || declared == "cp1252") {
            convert = FromCodePage1252;
        } else if (!declared.starts_with("utf-16") && !declared.starts_with("utf-32") &&
                   declared != "ucs-2") {
            // Names starting with utf-16 or utf-32, and ucs-2, get past this test with
            // encoding_auto, so pugixml judges by the bytes. Nothing has been added to document
            // yet, so there is nothing to undo.
            error.errorCode = XmlParseErrorCode::UnsupportedEncoding;
            error.reason = "the encoding '" + declared + "' is not supported";
            return error;
        }
        if (convert != nullptr) {
            // Parsed as UTF-8 from here on, where it is, like any other text.
            text = TextBuffer(convert({text.Chars(), size}), size);
            encoding = pugi::encoding_utf8;
        }
    }
    // UTF-16 and UTF-32 start with one of these bytes, UTF-8 text never does: no direct read,
    // which would only give up, and no second read of the file for pugixml.
    const auto first = static_cast<unsigned char>(text.Chars()[0]);
    if (options.readDirectly && first != 0x00 && first != 0xFE && first != 0xFF) {
        if (ParseDirect(lock, document, text.Chars(), size, options.preserveWhiteSpace)) {
            // The new nodes point into text, so the store must hold the buffer from here on.
            lock.Store().KeepBuffer(std::move(text));
            return error;
        }
        // Something only pugixml reads, or an error it must place: the text was changed where it
        // is, so it is taken again as it was.
        std::string again = original();
        text = TextBuffer(convert != nullptr ? convert(again) : std::move(again), size);
    }
    // parse_escapes is left out because Take resolves the references itself. parse_fragment makes
    // pugixml accept stray text and a missing or second root, which Converter then refuses with
    // its own reasons. parse_eol and parse_wconv_attribute normalise line breaks, and white space
    // in attributes.
    const unsigned int flags = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                               pugi::parse_declaration | pugi::parse_doctype | pugi::parse_eol |
                               pugi::parse_wconv_attribute | pugi::parse_fragment |
                               (options.preserveWhiteSpace ? pugi::parse_ws_pcdata : 0U);
    const std::string_view source(text.Chars(), size);
    // The parser reads UTF-8 where it is (with or without a byte order mark); a text it converted
    // from UTF-16 or UTF-32 is copied when taken.
    const bool utf16 = encoding == pugi::encoding_auto &&
                       (source.starts_with("\xFF\xFE") || source.starts_with("\xFE\xFF"));
    std::optional<Failure> failure;
    {
        // load_buffer_inplace leaves the buffer with the caller, who must keep it as long as the
        // document lives. The block ends parsed before text is moved on, and the element name is
        // copied out of it while it still exists.
        pugi::xml_document parsed;
        const pugi::xml_parse_result result =
            parsed.load_buffer_inplace(text.Chars(), size, flags, encoding);
        if (!result) {
            failure = Failure{XmlParseErrorCode::Malformed, ParseStatusReason(result.status),
                              result.offset};
        } else {
            failure = Converter(lock, text.Chars(), size, options.preserveWhiteSpace)
                          .Run(parsed, document);
        }
        // The parser keeps the part of the tree it read before it failed.
        if (failure)
            error.documentElement = parsed.document_element().name();
    }
    if (failure) {
        // Some nodes may already be linked, with texts in the buffer that goes away on return, so
        // they are dropped first. The loop depends on Drop taking the child out of document.
        while (TreeNode* child = document.firstChild) {
            Drop(lock, *child);
        }
        error.errorCode = failure->code;
        error.reason = failure->reason;
        // Offsets count in the parser's own buffer, which is the text itself only for UTF-8. The
        // parser changed the text where it stood (ends of names, line breaks), so the lines are
        // counted in the text as it was.
        if (!utf16 && failure->offset >= 0) {
            // Reading the text again is paid for only when there is a place to report.
            std::string before = original();
            if (convert != nullptr) {
                before = convert(before);
            }
            LineAndPosition(before, failure->offset, error);
        }
        return error;
    }
    lock.Store().KeepBuffer(std::move(text));
    return error;
}

std::string Serialize(const NodeData& node, bool forFile, bool indent)
{
    // An attribute has no place of its own in a pugixml document, so it is written by hand as
    // name="value"; forFile and indent have no effect on it.
    if (node.Type() == XmlNodeType::Attribute) {
        return std::string(node.Name()) + "=\"" + EscapeAttribute(node.Value()) + "\"";
    }
    pugi::xml_document built;
    Build(node, built, forFile);
    std::ostringstream out;
    // A declaration in the tree is emitted as an instruction, which pugixml does not recognise as
    // one. Without format_no_declaration it would put a second declaration in front.
    const unsigned int flags =
        (indent ? pugi::format_indent : pugi::format_raw) | pugi::format_no_declaration;
    built.save(out, "  ", flags, pugi::encoding_utf8);
    return out.str();
}

namespace
{

// What pugixml writes for the texts below (format_raw, UTF-8), counted the way it writes them:
// a text ends at its first NUL, as pugixml reads it.
std::string_view AsWritten(const char* text, std::size_t size) noexcept
{
    // Without a NUL, find gives npos and substr returns the whole text.
    const std::string_view whole(text, size);
    return whole.substr(0, whole.find('\0'));
}

// The escaped size of text as written, up to its first NUL: one pass, not a search for the end
// and then another over the text.
std::size_t EscapedSize(std::string_view text, bool attribute) noexcept
{
    std::size_t size = 0;
    for (const char c : text) {
        // Each character is counted once here, so the cases add only the rest of its reference: &
        // is 1 + 4 bytes for &amp;. The text a<b comes to 1 + 4 + 1 = 6. At a NUL that one byte is
        // taken off again.
        ++size;
        switch (c) {
        case '\0':
            return size - 1;
        case '&':
            size += 4; // &amp;
            break;
        case '<':
            size += 3; // &lt;
            break;
        case '>':
            size += attribute ? 0 : 3; // &gt; in text only
            break;
        case '"':
            size += attribute ? 5 : 0; // &quot; in attributes only
            break;
        default:
            // A control character as &#NN; (tab, line feed and return stay as they are in text)
            if (static_cast<unsigned char>(c) < 32 &&
                (attribute || (c != '\t' && c != '\n' && c != '\r'))) {
                size += 4;
            }
        }
    }
    return size;
}

std::size_t NameSize(std::string_view name) noexcept
{
    // pugixml writes :anonymous, 10 bytes, in place of an empty name.
    return name.empty() ? std::string_view(":anonymous").size() : name.size();
}

// Occurrences of sequence, each search going on skip bytes after the last one found.
std::size_t Occurrences(std::string_view text, std::string_view sequence, std::size_t skip)
{
    // skip must be at least 1, or the search would find the same place for ever.
    std::size_t count = 0;
    for (std::size_t at = text.find(sequence); at != std::string_view::npos;
         at = text.find(sequence, at + skip)) {
        ++count;
    }
    return count;
}

// The bytes of node's start tag (element, with ">" when it has children, "/>" when not) or of
// the whole of any other node.
std::size_t OpeningSize(const NodeData& node)
{
    // Handled before AsWritten, since EscapedSize finds the NUL in its own pass and long texts
    // would otherwise be read twice.
    if (node.Type() == XmlNodeType::Text) {
        return EscapedSize(node.Value(), false);
    }
    const std::string_view value = AsWritten(node.value, node.valueSize);
    switch (node.Type()) {
    case XmlNodeType::Element: {
        // The 1 is the "<". <a b="1"/> adds up as 2 for the start, 6 for the attribute with its
        // space, "=" and quotes, and 2 for "/>": 10 bytes.
        std::size_t size = 1 + NameSize(AsWritten(node.name, node.nameSize));
        const AttributeSlot* attributes = AttributesOf(node);
        for (std::uint32_t i = 0; i < AttributeCountOf(node); ++i) {
            const std::string_view name = attributes[i].Name();
            const std::string_view text = attributes[i].Value();
            size += 1 + NameSize(AsWritten(name.data(), name.size())) + 2 +
                    EscapedSize(text, true) + 1; // ' name="text"'
        }
        return size + (HasChildren(node) ? 1 : 2);
    }
    case XmlNodeType::Text: // counted above
        break;
    // Each section costs 12 bytes, 9 for its opening and 3 for its end. The value a]]>b is written
    // as two sections: 5 + 12 * 2 = 29.
    case XmlNodeType::CDataSection:
        // A "]]>" inside ends one section and starts the next with its ">".
        return value.size() + 12 * (1 + Occurrences(value, "]]>", 2));
    case XmlNodeType::Comment: {
        // A "-" before another or at the end gets a space after it.
        std::size_t spaces = 0;
        // For a-- both dashes qualify, one before a dash and one at the end, so it is written as
        // "a- - " and the comment takes 4 + 3 + 2 + 3 = 12 bytes.
        for (std::size_t i = 0; i < value.size(); ++i) {
            spaces += value[i] == '-' && (i + 1 == value.size() || value[i + 1] == '-') ? 1 : 0;
        }
        return 4 + value.size() + spaces + 3;
    }
    case XmlNodeType::ProcessingInstruction: {
        // "?>" inside is written "? >".
        const std::size_t body = value.empty() ? 0 : 1 + value.size() + Occurrences(value, "?>", 2);
        return 2 + NameSize(AsWritten(node.name, node.nameSize)) + body + 2;
    }
    case XmlNodeType::DocumentType:
        // 9 bytes for <!DOCTYPE, a space only when a value follows, and the ">".
        return 9 + (value.empty() ? 0 : 1 + value.size()) + 1;
    case XmlNodeType::Document:
    case XmlNodeType::Attribute:
        break;
    }
    return 0;
}

std::size_t ClosingSize(const NodeData& node)
{
    // "</", the name and ">". A childless element was closed by its "/>" and adds nothing here.
    return node.Type() == XmlNodeType::Element && HasChildren(node)
               ? 3 + NameSize(AsWritten(node.name, node.nameSize))
               : 0;
}

} // namespace

std::size_t SerializedSize(const NodeData& node)
{
    // A lone attribute is escaped by EscapeAttribute, whose sizes differ from EscapedSize: a tab
    // is &#9; there, 4 bytes, but counts as 5 here. So its text is really made and measured.
    if (node.Type() == XmlNodeType::Attribute) {
        return Serialize(node, false).size();
    }
    // Counted in one walk of the tree, as Serialize would write it: making the text, or
    // pugixml's copy of the tree, would cost as much memory as the document itself.
    std::size_t size = OpeningSize(node);
    const TreeNode* current = FirstChildOf(node);
    while (current != nullptr) {
        size += OpeningSize(*current);
        if (const TreeNode* child = FirstChildOf(*current)) {
            current = child;
            continue;
        }
        // Every element left on the way up adds its end tag, node itself included, before the test
        // for node stops the climb. <a><b/>x</a> gives 3 + 4 + 1 + 4 = 12.
        while (current != &node && current->next == nullptr) {
            current = current->parent;
            size += ClosingSize(*current);
        }
        current = current == &node ? nullptr : current->next;
    }
    return size;
}

} // namespace platform::xml::detail
