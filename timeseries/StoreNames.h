#pragma once

#include <string>

namespace platform::db
{
class Connection;
}

namespace timeseries
{

/// Names of the time-series store as the statements use them: every table and field name that
/// comes from a configuration, a parameter or a layer is found in the database's own schema
/// (letter case ignored) and quoted; a name the schema lacks is refused with an error that names
/// the parameter it came from and the database (never the connection text).
class StoreNames
{
  public:
    explicit StoreNames(platform::db::Connection& connection) : m_connection(connection) {}

    /// The table's name as the schema has it; throws platform::Error naming `what`.
    std::string TableName(const std::string& name, const std::string& what) const;
    /// The quoted table name.
    std::string Table(const std::string& name, const std::string& what) const;
    /// The quoted name of a column of a table (the table's name as given to Table).
    std::string Column(const std::string& table, const std::string& name,
                       const std::string& what) const;
    /// The column's name as the schema has it (unquoted, for Connection::Insert).
    std::string ColumnName(const std::string& table, const std::string& name,
                           const std::string& what) const;
    bool HasTable(const std::string& name) const;

  private:
    platform::db::Connection& m_connection;
};

/// A series type or feature identifier handed to a statement: it must be a whole number.
/// Returns it as a 64-bit integer; throws platform::Error naming `what` otherwise.
long long RequireNumber(const std::string& text, const std::string& what);

} // namespace timeseries
