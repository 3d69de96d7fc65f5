#include "platform/xml/DirectParser.h"

#include "platform/xml/References.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace platform::xml::detail
{
namespace
{

// What a byte may be in a name, as the general parse reads names: ASCII letters, '_', ':' and
// every byte of a multi-byte character start one and may follow; digits, '-' and '.' only follow.
constexpr std::uint8_t kInName = 1;
constexpr std::uint8_t kStartsName = 2;
constexpr std::array<std::uint8_t, 256> kNameBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool starts =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
        const bool inside = starts || (c >= '0' && c <= '9') || c == '-' || c == '.';
        table[c] = static_cast<std::uint8_t>((starts ? kStartsName : 0) | (inside ? kInName : 0));
    }
    return table;
}();

// Bytes that end a run of bytes taken as they are: in text, and in an attribute value.
constexpr std::uint8_t kEndsText = 1;
constexpr std::uint8_t kEndsValue = 2;
constexpr std::array<std::uint8_t, 256> kRunEnds = [] {
    std::array<std::uint8_t, 256> table{};
    for (const unsigned char c : {'<', '\0', '\r', '&'}) {
        table[c] |= kEndsText;
    }
    for (const unsigned char c : {'"', '\'', '<', '\0', '\r', '\t', '\n', '&', '?'}) {
        table[c] |= kEndsValue;
    }
    return table;
}();

// The end of the run of bytes from at that no byte of kind ends.
inline char* RunEnd(char* at, std::uint8_t kind) noexcept
{
    while ((kRunEnds[static_cast<unsigned char>(*at)] & kind) == 0) {
        ++at;
    }
    return at;
}

// Moves a run down to write when a line end before it left a gap; gives the end of the run there.
inline char* Keep(char* write, const char* run, const char* end) noexcept
{
    const auto size = static_cast<std::size_t>(end - run);
    if (write != run) {
        std::memmove(write, run, size);
    }
    return write + size;
}

inline bool InName(char c) noexcept
{
    return (kNameBytes[static_cast<unsigned char>(c)] & kInName) != 0;
}
inline bool StartsName(char c) noexcept
{
    return (kNameBytes[static_cast<unsigned char>(c)] & kStartsName) != 0;
}
inline bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the text at at begins with prefix; the NUL after the text never matches, so nothing
// past it is read.
bool StartsWith(const char* at, std::string_view prefix) noexcept
{
    for (const char c : prefix) {
        if (*at++ != c) {
            return false;
        }
    }
    return true;
}

bool IsBlank(const char* text, std::size_t size) noexcept
{
    for (std::size_t i = 0; i < size; ++i) {
        if (!IsSpace(text[i])) {
            return false;
        }
    }
    return true;
}

// Element names and values are counted in 32 bits, attribute names in 30 and values in 31.
constexpr std::size_t kMaxText = 0xFFFFFFFEu;

class DirectParser
{
  public:
    DirectParser(NodeStore::Lock& lock, ContainerNode& document, char* text, std::size_t size,
                 bool preserveWhiteSpace)
        : m_lock(lock), m_document(document), m_text(text), m_end(text + size),
          m_preserve(preserveWhiteSpace)
    {
    }

    // True when the whole text was read; false at the first thing it does not read itself.
    bool Run()
    {
        char* at = m_text;
        if (StartsWith(at, "\xEF\xBB\xBF")) {
            at += 3; // a byte order mark is not part of the text
        }
        if (StartsWith(at, "<?xml") && IsSpace(at[5])) {
            at = Declaration(at + 6);
            if (at == nullptr) {
                return false;
            }
        }
        ContainerNode* parent = &m_document;
        std::size_t depth = 1; // of the nodes made below parent
        bool seenElement = false;
        for (;;) {
            if (parent == &m_document) {
                while (IsSpace(*at)) {
                    ++at;
                }
                if (*at == '\0') {
                    if (at != m_end) {
                        return false;
                    }
                    break;
                }
                if (*at != '<') {
                    return false; // text outside the document element
                }
            } else if (*at != '<') {
                at = Text(at, *parent, depth);
                if (at == nullptr) {
                    return false;
                }
            }
            // at is at a '<' (which may have become the NUL ending the text before it).
            char* tag = at + 1;
            if (*tag == '/') {
                if (parent == &m_document) {
                    return false;
                }
                at = EndTag(tag + 1, *parent);
                if (at == nullptr) {
                    return false;
                }
                parent = parent->parent;
                --depth;
            } else if (*tag == '!') {
                if (tag[1] == '-' && tag[2] == '-') {
                    at = Enclosed(tag + 3, "-->", XmlNodeType::Comment, *parent, depth);
                } else if (parent != &m_document && StartsWith(tag + 1, "[CDATA[")) {
                    at = Enclosed(tag + 8, "]]>", XmlNodeType::CDataSection, *parent, depth);
                } else {
                    return false;
                }
                if (at == nullptr) {
                    return false;
                }
            } else if (*tag == '?') {
                at = Instruction(tag + 1, *parent, depth);
                if (at == nullptr) {
                    return false;
                }
            } else if (StartsName(*tag)) {
                if (parent == &m_document && seenElement) {
                    return false;
                }
                seenElement = true;
                ContainerNode* opened = nullptr;
                at = Element(tag, *parent, depth, opened);
                if (at == nullptr) {
                    return false;
                }
                if (opened != nullptr) {
                    parent = opened;
                    ++depth;
                }
            } else {
                return false;
            }
        }
        return seenElement;
    }

  private:
    NodeData* Make(XmlNodeType type, ContainerNode& parent, std::size_t depth)
    {
        if (depth > kMaxDepth) {
            return nullptr;
        }
        NodeData* node = MakeNode(m_lock, type, m_document.owner);
        InsertChild(parent, nullptr, *static_cast<TreeNode*>(node));
        return node;
    }

    // Replaces the references of a value where it is; false when one is not valid.
    bool Resolve(char* value, std::size_t& size)
    {
        XmlParseErrorCode code = XmlParseErrorCode::None;
        const std::optional<std::size_t> resolved = UnescapeInPlace(value, size, m_reason, code);
        if (!resolved) {
            return false;
        }
        size = *resolved;
        return true;
    }

    // The text from at to the next '<': line ends become "\n" as the general parse makes them,
    // and white space alone is a node only when kept. Gives the '<'.
    char* Text(char* at, ContainerNode& parent, std::size_t depth)
    {
        char* write = at;
        char* read = at;
        bool references = false;
        for (;;) {
            char* run = read;
            read = RunEnd(read, kEndsText);
            write = Keep(write, run, read);
            const char c = *read;
            if (c == '<') {
                break;
            }
            if (c == '\0') {
                return nullptr; // the end of the text, or a NUL, inside an element
            }
            ++read;
            if (c == '\r') {
                *write++ = '\n';
                read += *read == '\n' ? 1 : 0;
                continue;
            }
            references = true; // '&'
            *write++ = c;
        }
        std::size_t size = static_cast<std::size_t>(write - at);
        if (!m_preserve && IsBlank(at, size)) {
            return read;
        }
        *write = '\0';
        if ((references && !Resolve(at, size)) || size > kMaxText) {
            return nullptr;
        }
        NodeData* node = Make(XmlNodeType::Text, parent, depth);
        if (node == nullptr) {
            return nullptr;
        }
        node->name = "#text";
        node->nameSize = 5;
        node->value = at;
        node->valueSize = static_cast<std::uint32_t>(size);
        return read;
    }

    // A comment or CDATA section from at to close, line ends made "\n". Gives what follows it.
    char* Enclosed(char* at, const char (&close)[4], XmlNodeType type, ContainerNode& parent,
                   std::size_t depth)
    {
        char* write = at;
        char* read = at;
        for (;;) {
            const char c = *read;
            if (c == '\0') {
                return nullptr;
            }
            if (c == close[0] && read[1] == close[1] && read[2] == close[2]) {
                break;
            }
            ++read;
            if (c == '\r') {
                *write++ = '\n';
                read += *read == '\n' ? 1 : 0;
                continue;
            }
            *write++ = c;
        }
        const std::size_t size = static_cast<std::size_t>(write - at);
        if (size > kMaxText) {
            return nullptr;
        }
        *write = '\0';
        NodeData* node = Make(type, parent, depth);
        if (node == nullptr) {
            return nullptr;
        }
        const bool comment = type == XmlNodeType::Comment;
        node->name = comment ? "#comment" : "#cdata-section";
        node->nameSize = comment ? 8 : 14;
        node->value = size == 0 ? "" : at;
        node->valueSize = static_cast<std::uint32_t>(size);
        return read + 3;
    }

    // A processing instruction from its target on: the target, then what follows the white
    // space after it up to "?>", as it stands. Gives what follows it.
    char* Instruction(char* at, ContainerNode& parent, std::size_t depth)
    {
        char* target = at;
        if (!StartsName(*at)) {
            return nullptr;
        }
        while (InName(*at)) {
            ++at;
        }
        const auto targetSize = static_cast<std::size_t>(at - target);
        if (targetSize == 3 && (target[0] | ' ') == 'x' && (target[1] | ' ') == 'm' &&
            (target[2] | ' ') == 'l') {
            return nullptr; // a declaration that does not come first
        }
        if (targetSize > kMaxText) {
            return nullptr;
        }
        const char after = *at;
        char* value = nullptr;
        std::size_t valueSize = 0;
        if (after == '?') {
            if (at[1] != '>') {
                return nullptr;
            }
            *at = '\0';
        } else if (IsSpace(after)) {
            *at++ = '\0';
            while (IsSpace(*at)) {
                ++at;
            }
            value = at;
            // Line ends inside are left to the general parse.
            while (*at != '\0' && *at != '\r' && !(at[0] == '?' && at[1] == '>')) {
                ++at;
            }
            if (*at != '?') {
                return nullptr;
            }
            valueSize = static_cast<std::size_t>(at - value);
            *at = '\0';
        } else {
            return nullptr;
        }
        at += 2;
        NodeData* node = Make(XmlNodeType::ProcessingInstruction, parent, depth);
        if (node == nullptr) {
            return nullptr;
        }
        node->name = target;
        node->nameSize = static_cast<std::uint32_t>(targetSize);
        node->value = valueSize == 0 ? "" : value;
        node->valueSize = static_cast<std::uint32_t>(valueSize);
        return at;
    }

    // The end tag of parent, from its name on; gives what follows it.
    char* EndTag(char* at, const ContainerNode& parent)
    {
        if (static_cast<std::size_t>(m_end - at) < parent.nameSize ||
            std::memcmp(at, parent.name, parent.nameSize) != 0) {
            return nullptr;
        }
        at += parent.nameSize;
        if (InName(*at)) {
            return nullptr;
        }
        while (IsSpace(*at)) {
            ++at;
        }
        return *at == '>' ? at + 1 : nullptr;
    }

    // One attribute from its name on, into the slots gathered for an element: the value in
    // quotes with white space made spaces (a line end one space) as the general parse makes it,
    // then its references resolved. Gives what follows the closing quote; nothing is kept of
    // an attribute that is not read.
    char* Attribute(char* at, bool declaration)
    {
        char* name = at;
        while (InName(*at)) {
            ++at;
        }
        char* nameEnd = at;
        while (IsSpace(*at)) {
            ++at;
        }
        if (*at != '=') {
            return nullptr;
        }
        ++at;
        while (IsSpace(*at)) {
            ++at;
        }
        const char quote = *at;
        if (quote != '"' && quote != '\'') {
            return nullptr;
        }
        char* value = ++at;
        char* write = value;
        bool references = false;
        for (;;) {
            char* run = at;
            at = RunEnd(at, kEndsValue);
            write = Keep(write, run, at);
            char c = *at;
            if (c == quote) {
                break;
            }
            // A '<' the general parse would take in; the end of the text or a NUL it would
            // refuse; a '?' in a declaration would end it there.
            if (c == '\0' || c == '<' || (declaration && c == '?')) {
                return nullptr;
            }
            ++at;
            if (c == '\r') {
                *write++ = ' ';
                at += *at == '\n' ? 1 : 0;
                continue;
            }
            if (c == '\t' || c == '\n') {
                c = ' ';
            }
            references |= c == '&';
            *write++ = c;
        }
        ++at;
        const char after = *at;
        if (!IsSpace(after) && after != '/' && after != '>' && !(declaration && after == '?')) {
            return nullptr;
        }
        *nameEnd = '\0';
        *write = '\0';
        std::size_t valueSize = static_cast<std::size_t>(write - value);
        const auto nameSize = static_cast<std::size_t>(nameEnd - name);
        if ((!declaration && references && !Resolve(value, valueSize)) ||
            nameSize > kMaxAttributeName || valueSize > kMaxAttributeValue) {
            return nullptr;
        }
        AttributeSlot slot;
        slot.name = name;
        slot.nameSize = static_cast<std::uint32_t>(nameSize);
        slot.ownsName = 0;
        slot.made = 0;
        slot.value = valueSize == 0 ? "" : value;
        slot.valueSize = static_cast<std::uint32_t>(valueSize);
        slot.ownsValue = 0;
        m_slots.push_back(slot);
        return at;
    }

    // True when two of the gathered attributes have the same name.
    bool Repeated()
    {
        // A few are compared with each other; many go through a set, so that an element with
        // very many cannot make the read quadratic.
        constexpr std::size_t kCompared = 16;
        if (m_slots.size() <= kCompared) {
            for (std::size_t i = 1; i < m_slots.size(); ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    if (m_slots[i].Name() == m_slots[j].Name()) {
                        return true;
                    }
                }
            }
            return false;
        }
        std::unordered_set<std::string_view> names;
        for (const AttributeSlot& slot : m_slots) {
            if (!names.insert(slot.Name()).second) {
                return true;
            }
        }
        return false;
    }

    // An element from its name on, with its attributes; opened is the element when its content
    // follows (null when it closed itself). Gives what follows its start tag.
    char* Element(char* at, ContainerNode& parent, std::size_t depth, ContainerNode*& opened)
    {
        char* name = at;
        while (InName(*at)) {
            ++at;
        }
        const auto nameSize = static_cast<std::size_t>(at - name);
        char after = *at;
        if (!IsSpace(after) && after != '>' && after != '/') {
            return nullptr;
        }
        *at++ = '\0';
        m_slots.clear();
        if (IsSpace(after)) {
            for (;;) {
                while (IsSpace(*at)) {
                    ++at;
                }
                if (*at == '>' || *at == '/') {
                    after = *at++;
                    break;
                }
                if (!StartsName(*at)) {
                    return nullptr;
                }
                at = Attribute(at, false);
                if (at == nullptr) {
                    return nullptr;
                }
            }
        }
        if (after == '/') {
            if (*at != '>') {
                return nullptr;
            }
            ++at;
        }
        if (nameSize > kMaxText || Repeated()) {
            return nullptr;
        }
        auto* element = static_cast<ContainerNode*>(Make(XmlNodeType::Element, parent, depth));
        if (element == nullptr) {
            return nullptr;
        }
        element->name = name;
        element->nameSize = static_cast<std::uint32_t>(nameSize);
        if (!m_slots.empty()) {
            const std::size_t bytes = m_slots.size() * sizeof(AttributeSlot);
            element->attributes = static_cast<AttributeSlot*>(m_lock.Store().Allocate(bytes));
            std::memcpy(static_cast<void*>(element->attributes), m_slots.data(), bytes);
            element->attributeCount = static_cast<std::uint32_t>(m_slots.size());
            element->attributeCapacity = element->attributeCount;
        }
        opened = after == '/' ? nullptr : element;
        return at;
    }

    // The XML declaration from after "<?xml "; its node holds the pseudo-attributes as the
    // general parse writes them. Gives what follows it.
    char* Declaration(char* at)
    {
        m_slots.clear();
        for (;;) {
            while (IsSpace(*at)) {
                ++at;
            }
            if (at[0] == '?' && at[1] == '>') {
                at += 2;
                break;
            }
            if (!StartsName(*at)) {
                return nullptr;
            }
            at = Attribute(at, true);
            if (at == nullptr) {
                return nullptr;
            }
        }
        if (m_slots.empty()) {
            return nullptr;
        }
        std::string value;
        for (const AttributeSlot& slot : m_slots) {
            if (!value.empty()) {
                value += ' ';
            }
            value.append(slot.Name());
            value += "=\"";
            value.append(slot.Value());
            value += '"';
        }
        NodeData* node = Make(XmlNodeType::ProcessingInstruction, m_document, 1);
        node->name = "xml";
        node->nameSize = 3;
        node->value = m_lock.Store().CopyText(value);
        node->valueSize = static_cast<std::uint32_t>(value.size());
        node->owns |= NodeData::kOwnsValue;
        return at;
    }

    NodeStore::Lock& m_lock;
    ContainerNode& m_document;
    char* m_text;
    const char* m_end;
    bool m_preserve;
    // The attributes of the element being read, before its slots are made at their size.
    std::vector<AttributeSlot> m_slots;
    std::string m_reason;
};

void DropChildren(NodeStore::Lock& lock, ContainerNode& document) noexcept
{
    while (TreeNode* child = document.firstChild) {
        Drop(lock, *child);
    }
}

} // namespace

bool ParseDirect(NodeStore::Lock& lock, ContainerNode& document, char* text, std::size_t size,
                 bool preserveWhiteSpace)
{
    bool read = false;
    try {
        read = DirectParser(lock, document, text, size, preserveWhiteSpace).Run();
    } catch (...) {
        DropChildren(lock, document);
        throw;
    }
    if (!read) {
        DropChildren(lock, document);
    }
    return read;
}

} // namespace platform::xml::detail
