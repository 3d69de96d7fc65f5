/*
 * Turns names and values into SQL text and reads a default value back out of it. Names and texts
 * go through one quoting routine that differs just in the quote character and the wording of its
 * error, while numbers are printed bare. DefaultFromLiteral takes apart what DefaultLiteral
 * writes, undoing the doubled apostrophes.
 */
#include "platform/gdb/SqlText.h"

#include "platform/com/Error.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace platform::gdb
{

namespace
{

constexpr const char* kSource = "platform.gdb.SqlText";

std::string Quote(std::string_view text, char quote, const char* what)
{
    if (text.find('\0') != std::string_view::npos)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              std::string("The ") + what + " holds a NUL character.");
    std::string out;
    out.reserve(text.size() + 2);
    out += quote;
    // Whole runs between quotes at once: batches of many rows are quoted as one long text.
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(quote, at);
        if (next == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        // The run includes the quote that ended it, and the next line adds its twin: it's is
        // appended as it' and then ' and then s.
        out.append(text.substr(at, next + 1 - at));
        out += quote;
        at = next + 1;
    }
    out += quote;
    return out;
}

} // namespace

bool IsPlainIdentifier(std::string_view name)
{
    // The cast matters because isdigit is undefined for a negative char.
    if (name.empty() || name.size() > 63 || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

std::string QuoteIdentifier(std::string_view name)
{
    if (name.empty())
        throw platform::Error(errors::kInvalidArgument, kSource, "An SQL name cannot be empty.");
    return Quote(name, '"', "SQL name");
}

std::string QuoteLiteral(std::string_view value) { return Quote(value, '\'', "text value"); }

std::string DefaultLiteral(const platform::com::Variant& value)
{
    if (value.Type() == platform::com::VariantType::String)
        return QuoteLiteral(value.ToString());
    char buffer[40];
    // Seventeen significant digits let a double come back unchanged.
    std::snprintf(buffer, sizeof buffer, "%.17g", value.ToDouble());
    return buffer;
}

platform::com::Variant DefaultFromLiteral(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        std::string out;
        // Stops before the closing quote; a doubled apostrophe adds one and skips its twin, so
        // 'it''s' gives it's.
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            out += text[i];
            if (text[i] == '\'' && text[i + 1] == '\'')
                ++i;
        }
        return out;
    }
    const std::string number(text);
    if (platform::com::IsNumericText(number))
        return std::strtod(number.c_str(), nullptr);
    return {};
}

} // namespace platform::gdb
