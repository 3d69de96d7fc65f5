#pragma once

#include "platform/com/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Databases by connection text, as the tools reach tables outside a geodatabase workspace: an
/// embedded SQLite file (a GeoPackage, a ".sqlite" file, or an ".mdb" a configuration names, read
/// as the
/// ".sqlite" beside it) or a PostgreSQL server. Statements carry outside values only as bound
/// "?" parameters. Dates are bound and read as ISO text ("YYYY-MM-DD HH:MM:SS").
namespace platform::db
{

/// How a recordset moves: forward only, reading rows as it goes, or static (every row read at
/// once; it can count them and move back to the first).
enum class CursorKind { Forward, Static };

/// A column of a table, as the schema describes it.
struct Column {
    std::string name;
    std::string type; ///< the database's own type name, upper case ("INTEGER", "TEXT", "DATE")
    bool nullable = true;
};

/// The rows of a query. Values come as Variants: Null for SQL NULL, Long or Double for numbers
/// (integers beyond 32 bits as Double), String for text and dates.
class Recordset
{
  public:
    virtual ~Recordset() = default;
    /// True past the last row (at once for an empty result).
    virtual bool IsEOF() const = 0;
    virtual void MoveNext() = 0;
    /// Back to the first row; a forward recordset throws platform::Error.
    virtual void MoveFirst() = 0;
    /// The number of rows of a static recordset; -1 for a forward one.
    virtual std::int64_t RecordCount() const = 0;
    virtual int FieldCount() const = 0;
    virtual std::string FieldName(int index) const = 0;
    /// The value of the current row; throws platform::Error at EOF or for an unknown field.
    virtual com::Variant Value(int index) const = 0;
    /// By field name, letter case ignored.
    com::Variant Value(const std::string& name) const;
    int FieldIndex(const std::string& name) const;
};

class Connection
{
  public:
    /// Opens a database by its connection text:
    /// - a file path ("x.gpkg", "x.sqlite"; "x.mdb" opens "x.sqlite");
    /// - "DRIVER={...};DBQ=<path>[;...]" (keys in any letter case), the file as above;
    /// - a multi-user connection file ("x.dembrel"), its schema the one searched;
    /// - libpq key=value text ("host=... dbname=... user=...").
    /// A text or file holding a password is refused (passwords live in ~/.pgpass). Read-only
    /// unless writable. A SQLite file waits up to 10 s for another writer's lock. Errors name the
    /// file or server, never a password.
    static std::unique_ptr<Connection> Open(const std::string& connectionText,
                                            bool writable = false);
    virtual ~Connection() = default;

    /// What the connection reaches, safe to show ("/x/regions.sqlite", "user@host:5432/db/s").
    virtual std::string Describe() const = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;

    /// Runs a statement; returns the rows it changed.
    virtual std::int64_t Execute(const std::string& sql,
                                 const std::vector<com::Variant>& params = {}) = 0;
    virtual std::unique_ptr<Recordset> Query(const std::string& sql,
                                             const std::vector<com::Variant>& params = {},
                                             CursorKind kind = CursorKind::Forward) = 0;
    /// Inserts one row of the values by column name; returns the new row's integer key (SQLite's
    /// rowid; on PostgreSQL the first column of the table's primary key, 0 without one).
    virtual std::int64_t Insert(const std::string& table, const std::vector<std::string>& columns,
                                const std::vector<com::Variant>& values) = 0;

    virtual void BeginTrans() = 0;
    virtual void CommitTrans() = 0;
    virtual void RollbackTrans() = 0;
    virtual bool InTransaction() const = 0;

    /// The tables of the database (of the searched schema on PostgreSQL), by name.
    virtual std::vector<std::string> TableNames() = 0;
    /// The columns of a table in their order; empty when there is no such table.
    virtual std::vector<Column> Columns(const std::string& table) = 0;
    /// Reads the whole database to find damage (a file cut short, pages of random bytes) and
    /// throws platform::Error with the database's own reason when it finds any; a server keeps
    /// its own files whole, so there it does nothing.
    virtual void CheckWhole() {}

    /// Every statement run since tracing was switched on, with its parameters, for tests.
    void SetTracing(bool on) { m_tracing = on; }
    const std::vector<std::string>& Trace() const { return m_trace; }

  protected:
    void Record(const std::string& sql, const std::vector<com::Variant>& params);
    /// "INSERT INTO <table> (<columns>) VALUES (?, ...)", names quoted; throws platform::Error
    /// when the values do not match the columns.
    static std::string InsertSql(const std::string& table, const std::vector<std::string>& columns,
                                 std::size_t values);
    /// A table or column name as a quoted identifier of the database.
    static std::string Quote(const std::string& name);

  private:
    bool m_tracing = false;
    std::vector<std::string> m_trace;
};

/// A date as the databases take it: "YYYY-MM-DD HH:MM:SS".
std::string IsoDateText(com::Date date);

} // namespace platform::db
