#pragma once

#include "platform/com/Variant.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::gdb
{

class Row;
class Table;
struct QueryFilter;
struct BulkRows;

/// Stored rows written back in batches, for copies that change many rows of a table by object
/// id (Table::BulkUpdate). A multi-user database takes each batch in one statement on the
/// workspace's own connection, inside what the workspace has open, and a GeoPackage an update of
/// named fields in one prepared statement; row observers hear of each row once its batch is
/// written. Elsewhere each row is stored at once as Row::Store stores it. A row held back is read
/// again through Held, never from the table, until Flush has written it.
class RowUpdates
{
  public:
    /// fields: the only fields (indexes of the table's fields) written back, so a batch leaves
    /// the shape and the other fields as they are; none for every field and the shape. Where
    /// rows are stored one by one (shapefiles) the whole row is written: the rows given should
    /// hold the stored values of the other fields.
    explicit RowUpdates(std::shared_ptr<Table> table, const std::vector<int>& fields = {});
    /// Writes what is held back; only Flush reports a failure.
    ~RowUpdates();
    RowUpdates(const RowUpdates&) = delete;
    RowUpdates& operator=(const RowUpdates&) = delete;

    /// Writes the row back (a copy of it is held until its batch is written). Throws
    /// platform::Error for a row of another table or one never stored, and for a row read with
    /// only some fields that lacks one the update writes.
    void Update(const Row& row);
    /// Writes the named fields of the stored row with that object id back without a row read
    /// first: values holds one value per field given at construction, in that order. Rows given
    /// so are not held as rows (Held answers nullptr for them). Where rows are stored one by one
    /// the row is read, given the values and stored whole. Throws platform::Error for an update
    /// of every field, or values that do not match the fields.
    void Update(std::int64_t oid, const std::vector<platform::com::Variant>& values);
    /// Writes the values (one per field given at construction, in that order) into every row
    /// the filter's where clause selects: one statement on a database, inside what the
    /// workspace has open, elsewhere row by row; observers hear of each row. What waits is
    /// written first. Throws platform::Error for a spatial filter or values that do not match
    /// the fields.
    void UpdateWhere(const QueryFilter& filter, const std::vector<platform::com::Variant>& values);
    /// The row with that object id as it waits to be written, or nullptr when none waits.
    std::shared_ptr<Row> Held(std::int64_t oid) const;
    /// Writes every row held back. Throws platform::Error (kNotFound) when one of them no
    /// longer exists in the table.
    void Flush();

  private:
    std::shared_ptr<Table> m_table;
    std::unique_ptr<BulkRows> m_bulk;
    std::vector<int> m_fields;
    std::vector<std::shared_ptr<Row>> m_rows;
    std::unordered_map<std::int64_t, std::size_t> m_index;
    std::unordered_map<std::int64_t, std::size_t> m_valueIndex; // rows given by their values
    std::vector<std::size_t> m_valueOrder; // per column of a batch, its place in the values
    bool m_unsynced = false; // rows written one by one since the files were last synced
};

} // namespace platform::gdb
