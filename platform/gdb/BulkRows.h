// Private to the module: the rows a bulk insert cursor or a bulk update holds back until it
// writes them.
#pragma once

#include "platform/gdb/WorkspaceSql.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::gdb
{

class Row;
class Table;

struct BulkRows {
    /// update: the rows are stored ones, written back by object id (the first column); fields
    /// (of ours) names the only ones written back then, none for every field and the shape.
    explicit BulkRows(std::shared_ptr<Table> table, bool update = false,
                      const std::vector<int>& fields = {});
    ~BulkRows();
    BulkRows(const BulkRows&) = delete;
    BulkRows& operator=(const BulkRows&) = delete;

    /// Whether the rows go in batches now: a multi-user database without fields a batch does
    /// not write (dates, blobs), or a GeoPackage for an update of named fields; new rows only
    /// without row observers (they hear of each row with its id, updated rows after the batch).
    bool Takes(const Table& table) const;
    /// Whether the row holds every field a batch writes (a partly read row may not).
    bool Covers(const Row& row) const;
    void Add(const Row& row);
    /// Writes the rows held back, in statements of many rows each. New rows of a multi-user
    /// database may still be on their way when it returns (WorkspaceSql::SendColumns); Finish
    /// waits for them. An update of a row that no longer exists fails (kNotFound). Rows held
    /// since before the workspace's session or run ended went with it unless the workspace wrote
    /// them before (WorkspaceImpl::WriteHeldRows): they are dropped, never written after it.
    void Write();
    /// Holds a row of column values back until the next write.
    void Hold(SqlValues values);
    /// The owner holds rows of its own from now on, put into rows before they are written: they
    /// belong to the session or run open now, as rows held here do.
    void Holding();
    /// The rows held back are dropped at the next write: their session or run was discarded.
    /// (Kept until then, for callers that index them.)
    void Drop() noexcept { heldSince = 0; }
    /// Writes the rows held back and waits until the database has taken every row sent.
    void Finish();

    std::shared_ptr<Table> table;
    bool update = false;
    bool batches = false;
    std::string tableSql;
    std::vector<std::string> columns;       // quoted
    std::vector<SqlColumnType> columnTypes; // in the order of columns
    std::vector<int> fieldIndexes;          // of our fields, in the order of columns
    int shapeIndex = -1;                    // of our fields; its column comes last
    std::int64_t srid = 0;
    std::vector<SqlValues> rows;
    std::uint64_t heldSince = 0; // the workspace's generation when the first row held came
    bool holding = false;        // rows (here or the owner's) are held since heldSince
    // The owner's own write of everything it holds (rows of its own included), which the
    // workspace calls before it saves; none: Write.
    std::function<void()> writeAll;
};

/// Throws the error for a field written back that its row never read.
[[noreturn]] void NotRead(const Table& table, const std::string& field);

} // namespace platform::gdb
