#include "platform/gdb/ConnectionFile.h"

#include "platform/com/Error.h"
#include "platform/com/PercentDecoding.h"
#include "platform/gdb/SqlText.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace platform::gdb
{

namespace
{

constexpr const char* kSource = "platform.gdb.ConnectionFile";

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// libpq conninfo quoting: single quotes, backslash before quote and backslash.
std::string QuoteConnValue(const std::string& value)
{
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// Where a piece of the file gives a password away, or nullopt: a key naming one, a libpq
// "password=" (or PGPASSWORD=) setting inside the text, or a connection URI with a password in
// its user part ("postgresql://user:secret@host"), in the text as it is or percent-decoded.
std::optional<std::string> PasswordIn(const std::string& text)
{
    const std::string lower = Lower(com::PercentDecoded(text));
    for (std::size_t at = lower.find("password"); at != std::string::npos;
         at = lower.find("password", at + 1)) {
        const std::size_t next = lower.find_first_not_of(" \t'\"", at + 8);
        if (next != std::string::npos && lower[next] == '=')
            return "a password setting";
    }
    for (std::size_t at = lower.find("://"); at != std::string::npos;
         at = lower.find("://", at + 3)) {
        const std::size_t authorityEnd = lower.find_first_of("/?#", at + 3);
        const std::string authority = lower.substr(at + 3, authorityEnd - (at + 3));
        const std::size_t userEnd = authority.rfind('@');
        if (userEnd != std::string::npos &&
            authority.substr(0, userEnd).find(':') != std::string::npos)
            return "a connection URI with a password";
    }
    return std::nullopt;
}

[[noreturn]] void RefusePassword(const std::string& where, const std::string& what)
{
    throw platform::Error(errors::kInvalidArgument, kSource,
                          where + " holds " + what +
                              "; connection files must not. Put the password in your "
                              "PostgreSQL password file (~/.pgpass) or the environment "
                              "(PGPASSWORD) instead.");
}

void Set(ConnectionFile& file, const std::string& key, const std::string& value,
         const std::string& where)
{
    if (Lower(com::PercentDecoded(key)).find("password") != std::string::npos)
        RefusePassword(where, "a password");
    if (const auto found = PasswordIn(value))
        RefusePassword(where, *found + " in the value of \"" + key + "\"");
    if (key == "host")
        file.host = value;
    else if (key == "port") {
        int port = 0;
        try {
            std::size_t used = 0;
            port = std::stoi(value, &used);
            if (used != value.size())
                port = 0;
        } catch (const std::exception&) {
            port = 0;
        }
        if (port <= 0 || port > 65535)
            throw platform::Error(errors::kInvalidArgument, kSource,
                                  where + ": the port \"" + value + "\" is not a port number.");
        file.port = port;
    } else if (key == "database" || key == "dbname")
        file.database = value;
    else if (key == "user")
        file.user = value;
    else if (key == "schema") {
        if (!IsPlainIdentifier(value))
            throw platform::Error(errors::kInvalidArgument, kSource,
                                  where + ": the schema name \"" + value +
                                      "\" must be letters, digits and underscores.");
        file.schema = value;
    } else if (key == "sslmode")
        file.sslmode = value;
    else
        throw platform::Error(errors::kInvalidArgument, kSource,
                              where + ": the key \"" + key + "\" is not known.");
}

} // namespace

void RefusePasswordIn(const std::string& text, const std::string& where)
{
    if (const auto found = PasswordIn(text))
        RefusePassword(where, *found);
}

ConnectionFile ConnectionFile::Read(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw platform::Error(errors::kNotFound, kSource,
                              "The connection file \"" + path + "\" cannot be read.");
    ConnectionFile file;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        const std::string where =
            "Line " + std::to_string(number) + " of the connection file \"" + path + "\"";
        const bool note = line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[';
        if (note) {
            // A password in the clear is refused wherever it stands, notes included.
            if (const auto found = PasswordIn(line))
                RefusePassword(where, *found);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            throw platform::Error(errors::kInvalidArgument, kSource,
                                  where + " is not of the form key=value.");
        Set(file, Lower(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1)), where);
    }
    if (file.database.empty())
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The connection file \"" + path + "\" names no database.");
    return file;
}

ConnectionFile ConnectionFile::FromConnInfo(const std::string& conninfo, const std::string& schema)
{
    ConnectionFile file;
    std::istringstream words(conninfo);
    std::string word;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos)
            continue;
        Set(file, Lower(word.substr(0, eq)), word.substr(eq + 1), "The connection text");
    }
    Set(file, "schema", schema, "The connection text");
    return file;
}

void ConnectionFile::Write(const std::string& path) const
{
    const std::filesystem::path target(path);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << "# Multi-user database connection. The password comes from ~/.pgpass or PGPASSFILE.\n"
        << "host=" << host << "\nport=" << port << "\ndatabase=" << database << "\nuser=" << user
        << "\nschema=" << schema << "\n";
    if (!sslmode.empty())
        out << "sslmode=" << sslmode << "\n";
    if (!out)
        throw platform::Error(errors::kIo, kSource,
                              "The connection file \"" + path + "\" cannot be written.");
}

std::string ConnectionFile::ConnInfo() const
{
    std::string text = "host=" + QuoteConnValue(host) + " port=" + std::to_string(port) +
                       " dbname=" + QuoteConnValue(database);
    if (!user.empty())
        text += " user=" + QuoteConnValue(user);
    if (!sslmode.empty())
        text += " sslmode=" + QuoteConnValue(sslmode);
    return text;
}

std::string ConnectionFile::Describe() const
{
    return user + "@" + host + ":" + std::to_string(port) + "/" + database + "/" + schema;
}

} // namespace platform::gdb
