/*
 * Encodes code points as UTF-8 and resolves the references of a text within its own buffer.
 * UnescapeInPlace reads ahead and writes behind in the same memory, and leaves the bytes of
 * character references to PutUtf8. It stops at the first bad reference with a code and a reason,
 * and by then the text may be partly rewritten.
 */
#include "platform/xml/References.h"

#include <string_view>

namespace platform::xml::detail
{

// The size of code picks the length of the sequence, and each byte after the first carries six
// bits: 0x20AC gives E2 82 AC. Nothing is checked here, so the caller must already have refused
// surrogates and values above 0x10FFFF.
char* PutUtf8(char* out, std::uint32_t code)
{
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

std::optional<std::size_t> UnescapeInPlace(char* text, std::size_t size, std::string& reason,
                                           XmlParseErrorCode& code)
{
    const std::string_view raw(text, size);
    std::size_t at = raw.find('&');
    if (at == std::string_view::npos) {
        return size;
    }
    // out never passes i, because every reference writes fewer bytes than it takes, so raw still
    // shows the unread input as it was: "a&lt;b" (6 bytes) becomes "a<b" and 3 is returned.
    char* out = text + at;
    for (std::size_t i = at; i < size; ++i) {
        if (raw[i] != '&') {
            *out++ = raw[i];
            continue;
        }
        const std::size_t end = raw.find(';', i + 1);
        // The limit of 40 keeps a stray '&' from being paired with a ';' far along in the text.
        if (end == std::string_view::npos || end - i > 40) {
            code = XmlParseErrorCode::Malformed;
            reason = "a '&' that does not start a reference";
            return std::nullopt;
        }
        const std::string_view name = raw.substr(i + 1, end - i - 1);
        if (name == "lt") {
            *out++ = '<';
        } else if (name == "gt") {
            *out++ = '>';
        } else if (name == "amp") {
            *out++ = '&';
        } else if (name == "apos") {
            *out++ = '\'';
        } else if (name == "quot") {
            *out++ = '"';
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
                // Tested before the multiplication: value is then at most 0x10FFFF, so the next
                // one is at most 0x10FFFFF and cannot overflow 32 bits, however many digits
                // follow.
                if (digit < 0 || value > 0x10FFFF) {
                    valid = false;
                    break;
                }
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            }
            // The characters XML 1.0 admits. "&#0;", a surrogate such as "&#xD800;" and 0xFFFE are
            // refused although their digits are well formed.
            const bool allowed = value == 0x9 || value == 0xA || value == 0xD ||
                                 (value >= 0x20 && value <= 0xD7FF) ||
                                 (value >= 0xE000 && value <= 0xFFFD) ||
                                 (value >= 0x10000 && value <= 0x10FFFF);
            if (!valid || !allowed) {
                code = XmlParseErrorCode::Malformed;
                reason = "the character reference '&" + std::string(name) + ";' is not valid";
                return std::nullopt;
            }
            // "&#N;" is at least four bytes and the character at most as many as its digits need.
            out = PutUtf8(out, value);
        } else {
            code = XmlParseErrorCode::UndefinedEntity;
            reason = "the entity '" + std::string(name) +
                     "' is not defined (entities of a document type are never expanded)";
            return std::nullopt;
        }
        // Stands on the ';', which the loop's own step then passes.
        i = end;
    }
    *out = '\0';
    return static_cast<std::size_t>(out - text);
}

} // namespace platform::xml::detail
