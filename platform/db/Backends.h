// Private to platform/db: the two kinds of database behind Connection.
#pragma once

#include "platform/db/Connection.h"

#include <memory>
#include <string>

namespace platform::db::detail
{

inline constexpr const char* kSource = "platform::db";

/// An existing SQLite file (a new one too when writable).
std::unique_ptr<Connection> OpenSqlite(const std::string& path, bool writable);
/// A PostgreSQL server by libpq text (holding no password), searching the schema.
std::unique_ptr<Connection> OpenPostgres(const std::string& conninfo, const std::string& schema,
                                         const std::string& describe, bool writable);

/// Throws platform::Error (kIo) for a failed statement: the database, the reason, never a value.
[[noreturn]] void Fail(const std::string& database, const std::string& what,
                       const std::string& reason);

} // namespace platform::db::detail
