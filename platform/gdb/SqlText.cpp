#include "platform/gdb/SqlText.h"

#include "platform/com/Error.h"

#include <cctype>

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
    std::string out(1, quote);
    for (char c : text) {
        out += c;
        if (c == quote)
            out += quote;
    }
    return out + quote;
}

} // namespace

bool IsPlainIdentifier(std::string_view name)
{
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

} // namespace platform::gdb
