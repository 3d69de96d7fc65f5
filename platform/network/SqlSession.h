// Private to platform/network: the little SQL the network tables need, over SQLite (GeoPackage
// files) and libpq (PostgreSQL), so that one schema and one reader/writer serve both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform::gdb
{
class Workspace;
}

namespace platform::network::detail
{

using SqlValue = std::variant<std::int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;

/// Column types of a query's result: 'i' integer, 'd' double, 's' text.
using SqlTypes = std::string;

class SqlSession
{
  public:
    virtual ~SqlSession() = default;

    /// Runs statements without parameters (DDL, transaction control).
    virtual void Execute(const std::string& sql) = 0;
    /// Runs one statement; "?" marks the parameters, bound in order, never pasted.
    virtual void Execute(const std::string& sql, const SqlRow& params) = 0;
    virtual std::vector<SqlRow> Query(const std::string& sql, const SqlRow& params,
                                      const SqlTypes& types) = 0;
    /// Appends the rows that next() fills, until it answers false.
    virtual void BulkInsert(const std::string& table, const std::vector<std::string>& columns,
                            const std::function<bool(SqlRow&)>& next) = 0;
    /// A table name as the store writes it (schema-qualified and quoted where that applies).
    virtual std::string TableName(const std::string& name) const = 0;
    /// What the session is connected to, for messages.
    virtual std::string Describe() const = 0;
    /// Runs body all or nothing; what it throws rolls it back and passes on. A connection of
    /// the store's own runs it in a transaction.
    virtual void Atomic(const std::function<void()>& body);
    /// Whether the network tables were made: a session on a workspace makes them only when
    /// the store first writes.
    virtual bool CreatesTablesOnWrite() const { return false; }
    /// Whether a table of that plain name exists.
    virtual bool TableExists(const std::string& name) = 0;
};

/// Opens an existing GeoPackage; throws kIo when it cannot be opened, kInvalidArgument when
/// the file is no GeoPackage.
std::unique_ptr<SqlSession> OpenSqlite(const std::string& path);
/// Connects with a libpq connection text and works in the schema (created when missing).
std::unique_ptr<SqlSession> OpenPostgres(const std::string& connection, const std::string& schema);
/// The workspace's own connection (gdb::WorkspaceSql): what the store writes belongs to the
/// workspace's edit session when one is open.
std::unique_ptr<SqlSession> OpenWorkspace(std::shared_ptr<gdb::Workspace> workspace);

} // namespace platform::network::detail
