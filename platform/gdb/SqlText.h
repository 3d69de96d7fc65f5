#pragma once

#include "platform/com/Variant.h"

#include <string>
#include <string_view>

namespace platform::gdb
{

/// True for names made of ASCII letters, digits and underscores, not starting with a digit, at
/// most 63 characters: the only names the geodatabase creates tables, fields and schemas under.
bool IsPlainIdentifier(std::string_view name);

/// A double-quoted SQL identifier, inner quotes doubled. Throws platform::Error for an empty
/// name or one holding a NUL character.
std::string QuoteIdentifier(std::string_view name);

/// A single-quoted SQL text literal, inner apostrophes doubled. Throws platform::Error for a
/// value holding a NUL character.
std::string QuoteLiteral(std::string_view value);

/// A field's default as SQL writes it: a text quoted (QuoteLiteral), a number as a number.
std::string DefaultLiteral(const platform::com::Variant& value);
/// The default an SQL literal gives: the text of a quoted one, the number of a numeric one;
/// Empty for anything else (an expression).
platform::com::Variant DefaultFromLiteral(std::string_view text);

} // namespace platform::gdb
