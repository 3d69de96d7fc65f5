#pragma once

#include "platform/gdb/WhereClause.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::gdb
{

class Workspace;

/// A value passed to or read from WorkspaceSql: Null, a whole number, a real or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using SqlValues = std::vector<SqlValue>;

/// A column of a multi-user database's table: its SQL type as the server writes it (without
/// length or precision: the column itself holds its values to them) and the
/// delimiter of that type's array literals (not a comma for every type: geometries take ':').
struct SqlColumnType {
    std::string name;
    std::string type;
    char delimiter = ',';
};

/// SQL on a workspace's own connection, for the tables another module keeps beside the
/// datasets (the geometric networks of platform/network). What it writes is part of what the
/// workspace has open: an edit session (saved, undone by an aborted edit operation and
/// discarded with it) or an insert cursor's transaction; outside them each statement stands
/// alone, and Atomic makes a group of statements all or nothing.
///
/// "?" in a statement marks a parameter, bound in order: a GeoPackage binds them to SQLite's
/// prepared statement, a multi-user database writes them as literals of their own (texts
/// quoted, numbers exact), so no value ever becomes SQL. The statements are the caller's own
/// text (table and column names it chose); no "?" may stand inside a quoted literal there.
/// Shapefile folders have no SQL: the constructor throws kNotSupported. Failures throw
/// platform::Error (kDatabase) naming the workspace and the database's message.
class WorkspaceSql
{
  public:
    explicit WorkspaceSql(std::shared_ptr<Workspace> workspace);
    ~WorkspaceSql();
    WorkspaceSql(const WorkspaceSql&) = delete;
    WorkspaceSql& operator=(const WorkspaceSql&) = delete;

    const std::shared_ptr<Workspace>& GetWorkspace() const noexcept { return m_workspace; }
    SqlDialect Dialect() const;

    void Execute(const std::string& sql, const SqlValues& params = {});
    /// The rows of a query: whole numbers as int64, reals as double, texts as string, Null as
    /// monostate (a GeoPackage reports each value by its storage class).
    std::vector<SqlValues> Query(const std::string& sql, const SqlValues& params = {});
    /// Appends rows to a table, one statement per row, as long as next() fills one and answers
    /// true.
    void InsertRows(const std::string& table, const std::vector<std::string>& columns,
                    const std::function<bool(SqlValues&)>& next);
    /// The columns of a table of a multi-user database (table: the schema-qualified, quoted
    /// name), for InsertColumns. Throws kNotFound for a table the database does not have.
    std::vector<SqlColumnType> ColumnTypes(const std::string& table);
    /// Appends rows in one statement: on a multi-user database each column's values go as one
    /// array literal the server unnests, which it reads about as fast as a copy and far faster
    /// than rows of literals; types are those of the columns, in their order. Elsewhere the
    /// rows go as InsertRows writes them.
    void InsertColumns(const std::string& table, const std::vector<std::string>& columns,
                       const std::vector<SqlColumnType>& types, std::vector<SqlValues>& rows);
    /// As InsertColumns, but a multi-user database is sent the statement on a thread of its
    /// own and the call returns at once, so that the caller makes the next rows while the
    /// server takes these. The workspace's next use of its connection (any statement, a
    /// commit, a layer) waits for it first and throws its failure; a rollback only waits.
    void SendColumns(const std::string& table, const std::vector<std::string>& columns,
                     const std::vector<SqlColumnType>& types, std::vector<SqlValues>& rows);
    /// Writes rows back by key as InsertColumns appends them: the first column is the key that
    /// names the row, the others take the values. Returns how many rows were found and written.
    std::int64_t UpdateColumns(const std::string& table, const std::vector<std::string>& columns,
                               const std::vector<SqlColumnType>& types,
                               std::vector<SqlValues>& rows);
    /// Runs body all or nothing: a savepoint inside the transaction the workspace has open,
    /// else a transaction of its own. What body throws rolls it back and passes on.
    void Atomic(const std::function<void()>& body);
    /// Whether the database has a table of that plain name (in the workspace's schema).
    bool TableExists(std::string_view name);

    /// Private to the module.
    class Backend;

  private:
    std::shared_ptr<Workspace> m_workspace;
    std::unique_ptr<Backend> m_backend;
    int m_atomicDepth = 0;
};

} // namespace platform::gdb
