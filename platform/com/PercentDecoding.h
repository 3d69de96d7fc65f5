#pragma once

#include <string>
#include <string_view>

namespace platform::com
{

/// The text with its "%XX" escapes (two hexadecimal digits) decoded once, as URIs and URLs are
/// read; a "%" not followed by two such digits stays as it is. Header only, so that libraries
/// that link nothing of the platform (the XML layer) use the same decoding.
inline std::string PercentDecoded(std::string_view text)
{
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

} // namespace platform::com
