/*
 * Resolves table and column names against the schema read from the connection, and checks
 * identifiers for being whole numbers. Table and Column quote what TableName and ColumnName
 * return, so SQL text gets the schema's own spelling and not the caller's. Each lookup asks the
 * connection again; no names are kept between calls.
 */
#include "timeseries/StoreNames.h"

#include "platform/com/Error.h"
#include "platform/db/Connection.h"
#include "platform/gdb/SqlText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace timeseries
{

namespace
{

bool SameName(const std::string& a, const std::string& b)
{
    // Sizes are compared first because std::equal reads b for the full length of a. The unsigned
    // char cast is needed since toupper is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

[[noreturn]] void Refuse(const std::string& what, const std::string& detail)
{
    throw platform::Error(platform::errors::kNotFound, "TSProcessor", what + ": " + detail);
}

} // namespace

std::string StoreNames::TableName(const std::string& name, const std::string& what) const
{
    // An empty name skips the search and ends in the refusal.
    if (!name.empty())
        for (const auto& table : m_connection.TableNames())
            if (SameName(table, name))
                return table;
    Refuse(what, "the table \"" + name + "\" is not in " + m_connection.Describe());
}

bool StoreNames::HasTable(const std::string& name) const
{
    for (const auto& table : m_connection.TableNames())
        if (SameName(table, name))
            return true;
    return false;
}

std::string StoreNames::Table(const std::string& name, const std::string& what) const
{
    return platform::gdb::QuoteIdentifier(TableName(name, what));
}

std::string StoreNames::ColumnName(const std::string& table, const std::string& name,
                                   const std::string& what) const
{
    // The table is resolved first, so an unknown table is reported before the field is looked at.
    const std::string stored = TableName(table, what);
    if (!name.empty())
        for (const auto& column : m_connection.Columns(stored))
            if (SameName(column.name, name))
                return column.name;
    Refuse(what, "the field \"" + name + "\" is not in the table \"" + stored + "\"");
}

std::string StoreNames::Column(const std::string& table, const std::string& name,
                               const std::string& what) const
{
    return platform::gdb::QuoteIdentifier(ColumnName(table, name, what));
}

long long RequireNumber(const std::string& text, const std::string& what)
{
    std::string trimmed = text;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
        trimmed.pop_back();
    std::size_t start = 0;
    while (start < trimmed.size() && std::isspace(static_cast<unsigned char>(trimmed[start])))
        ++start;
    long long value = 0;
    const char* first = trimmed.data() + start;
    const char* last = trimmed.data() + trimmed.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars must use up the whole trimmed text: " 42 " gives 42, while "3.5" stops at the
    // point, "+5" fails at the sign, blanks leave nothing to read and a number beyond long long is
    // out of range; each of these throws.
    if (first == last || error != std::errc() || end != last)
        throw platform::Error(platform::errors::kInvalidArgument, "TSProcessor",
                              what + ": \"" + text + "\" is not a whole number");
    return value;
}

} // namespace timeseries
