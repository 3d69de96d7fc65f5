// Private to platform/xml: the references of parsed text (the five predefined entities and
// character references) and the limits every parse keeps to. Never include it from outside.
#pragma once

#include "platform/xml/XmlParseError.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::xml::detail
{

/// Deeper documents are refused: the tree's own recursive members (copy, release) must stay well
/// inside the stack, whatever a file holds.
inline constexpr std::size_t kMaxDepth = 5000;

/// Writes code as UTF-8 at out and returns the end; at most four bytes.
char* PutUtf8(char* out, std::uint32_t code);

/// Replaces the references in raw text (as the parser left it) by what they stand for, where the
/// text is: what a reference stands for is never longer than the reference, so the text only
/// shrinks; a text that shrank ends with a NUL again. Returns its size. Only the five predefined
/// entities and character references exist here: entities a document type declares are never
/// expanded, so a reference to one is an error rather than a silent fetch or a silent loss.
/// On failure gives nothing, and code and reason say why.
std::optional<std::size_t> UnescapeInPlace(char* text, std::size_t size, std::string& reason,
                                           XmlParseErrorCode& code);

} // namespace platform::xml::detail
