#pragma once

#include <string>

namespace platform::gdb
{

/// What a multi-user database connection file (".dembrel") holds: where the PostgreSQL server
/// is, the database, the user and the schema that is the workspace. Never a password: libpq
/// takes it from the user's password file (~/.pgpass, PGPASSFILE) or the environment.
///
/// The file is text, one "key=value" a line; blank lines, lines starting with "#" or ";" and
/// "[section]" lines are ignored. Keys: host, port, database, user, schema (default "public"),
/// sslmode. A password anywhere is refused: a key naming one, a "password=" setting inside a
/// value or a note, or a connection URI with a password ("postgresql://user:secret@host").
struct ConnectionFile {
    std::string host = "127.0.0.1";
    int port = 5432;
    std::string database;
    std::string user;
    std::string schema = "public";
    std::string sslmode;

    /// Reads and checks a connection file. Throws platform::Error naming the file and the line
    /// for an unreadable file, an unknown key, a password, a bad port or a bad schema name.
    static ConnectionFile Read(const std::string& path);
    /// From libpq key=value text ("host=... port=... dbname=... user=..."), as the tests get it.
    static ConnectionFile FromConnInfo(const std::string& conninfo, const std::string& schema);
    /// Writes the file (creating missing parent folders), replacing any old one.
    void Write(const std::string& path) const;

    /// The libpq connection text, values quoted; holds no password.
    std::string ConnInfo() const;
    /// "user@host:port/database/schema", safe to show.
    std::string Describe() const;
};

/// Refuses a text that gives a password away as a connection file would (a "password=" setting,
/// its key percent-encoded or not, or a connection URI with a password): throws platform::Error
/// saying where ("The connection text") and never repeating the text.
void RefusePasswordIn(const std::string& text, const std::string& where);

} // namespace platform::gdb
