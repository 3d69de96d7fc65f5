#include "platform/db/Connection.h"

#include "platform/com/DateTime.h"
#include "platform/com/Error.h"
#include "platform/db/Backends.h"
#include "platform/gdb/ConnectionFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace platform::db
{
namespace
{

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == end;
}

// The file a path names: a desktop database (".mdb") a configuration names is the SQLite file
// beside it.
std::string DatabaseFile(std::string path)
{
    if (EndsWith(path, ".mdb"))
        path = path.substr(0, path.size() - 4) + ".sqlite";
    return path;
}

// The value of key in "KEY=value;KEY=value" text (letter case ignored), or none.
std::optional<std::string> OdbcValue(const std::string& text, const std::string& key)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(';', start), text.size());
        const std::string part = text.substr(start, end - start);
        const auto eq = part.find('=');
        if (eq != std::string::npos && Lower(Trim(part.substr(0, eq))) == key)
            return Trim(part.substr(eq + 1));
        start = end + 1;
    }
    return std::nullopt;
}

bool LooksLikeConnInfo(const std::string& text)
{
    static const char* const keys[] = {
        "host=", "hostaddr=", "dbname=", "port=", "user=", "service="};
    const std::string lower = Lower(text);
    return std::any_of(std::begin(keys), std::end(keys),
                       [&](const char* key) { return lower.find(key) != std::string::npos; });
}

} // namespace

std::unique_ptr<Connection> Connection::Open(const std::string& connectionText, bool writable)
{
    const std::string text = Trim(connectionText);
    if (text.empty())
        throw Error(errors::kInvalidArgument, detail::kSource, "No database was named.");
    // Whatever the text turns out to be, one with a password is refused before it is used or
    // named in an error.
    gdb::RefusePasswordIn(text, "The connection text");
    // "DRIVER={...};DBQ=<path>": a file; a password in it is never used (SQLite has none) and
    // never repeated.
    if (const auto dbq = OdbcValue(text, "dbq"))
        return detail::OpenSqlite(DatabaseFile(*dbq), writable);
    if (EndsWith(text, ".dembrel")) {
        const auto file = gdb::ConnectionFile::Read(text);
        return detail::OpenPostgres(file.ConnInfo(), file.schema, file.Describe(), writable);
    }
    if (LooksLikeConnInfo(text)) {
        // FromConnInfo refuses a password, wherever it stands.
        const auto file = gdb::ConnectionFile::FromConnInfo(text, "public");
        return detail::OpenPostgres(file.ConnInfo(), file.schema, file.Describe(), writable);
    }
    return detail::OpenSqlite(DatabaseFile(text), writable);
}

void Connection::Record(const std::string& sql, const std::vector<com::Variant>& params)
{
    if (!m_tracing)
        return;
    std::string line = sql;
    if (!params.empty()) {
        line += " [";
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (i > 0)
                line += ", ";
            line += params[i].IsNull() || params[i].IsEmpty() ? "Null" : params[i].ToString();
        }
        line += "]";
    }
    m_trace.push_back(std::move(line));
}

std::string Connection::Quote(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Connection::InsertSql(const std::string& table, const std::vector<std::string>& columns,
                                  std::size_t values)
{
    if (columns.size() != values || columns.empty())
        throw Error(errors::kInvalidArgument, detail::kSource,
                    "An insert into " + table + " needs one value for each of its columns.");
    std::string sql = "INSERT INTO " + Quote(table) + " (";
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + Quote(columns[i]);
        marks += i ? ", ?" : "?";
    }
    return sql + ") VALUES (" + marks + ")";
}

int Recordset::FieldIndex(const std::string& name) const
{
    const std::string lower = Lower(name);
    for (int i = 0; i < FieldCount(); ++i)
        if (Lower(FieldName(i)) == lower)
            return i;
    return -1;
}

com::Variant Recordset::Value(const std::string& name) const
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw Error(errors::kNotFound, detail::kSource,
                    "The recordset has no field \"" + name + "\".");
    return Value(index);
}

std::string IsoDateText(com::Date date)
{
    const auto parts = com::ToCivil(date);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.year, parts.month,
                  parts.day, parts.hour, parts.minute, parts.second);
    return text;
}

namespace detail
{

void Fail(const std::string& database, const std::string& what, const std::string& reason)
{
    throw Error(errors::kIo, kSource, "The database " + database + " " + what + ": " + reason);
}

} // namespace detail

} // namespace platform::db
