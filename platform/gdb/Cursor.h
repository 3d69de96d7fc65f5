#pragma once

#include "platform/gdb/Row.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace platform::gdb
{

class Table;
struct TableSchema;
struct BulkRows;

/// A forward cursor over the rows a filter selected when the cursor was made (rows inserted or
/// changed through other cursors meanwhile are read as they are when reached; rows deleted
/// meanwhile are skipped). Cursors of one table may be nested. A cursor becomes invalid when its
/// workspace stops editing or is reopened; using it then throws platform::Error. A session that
/// starts changes none of the rows it selected: a cursor opened before reads on in the session,
/// and an update cursor's writes belong to it.
class Cursor
{
  public:
    enum class Kind { Search, Update, Insert };

    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    Kind GetKind() const noexcept { return m_kind; }
    const Fields& GetFields() const;

    /// The next row, or nullptr at the end. Not for insert cursors.
    std::shared_ptr<Row> NextRow();
    /// Update cursors: writes the row last returned (with the caller's changes).
    void UpdateRow(const Row& row);
    /// Update cursors: deletes the row last returned.
    void DeleteRow();
    /// Insert cursors: a new row to fill and pass to InsertRow.
    std::shared_ptr<Row> CreateRowBuffer();
    /// Insert cursors: inserts the row's values and shape; returns the new object id.
    std::int64_t InsertRow(const Row& row);
    /// Insert cursors outside an edit session write in batches inside a transaction of their own;
    /// Flush commits what was inserted so far. The destructor flushes too, but only Flush reports
    /// a failure.
    void Flush();

  private:
    friend class Table;
    friend class SelectionSet;
    Cursor(std::shared_ptr<Table> table, Kind kind, std::vector<std::int64_t> oids);

    std::shared_ptr<Table> m_table;
    Kind m_kind;
    std::vector<std::int64_t> m_oids;
    std::vector<bool> m_fields; // the fields read, per index; empty for all
    std::size_t m_next = 0;
    std::deque<std::shared_ptr<Row>> m_buffer;
    std::int64_t m_current = -1;
    std::uint64_t m_generation = 0;
    bool m_ownTransaction = false;
    std::size_t m_pending = 0;
    std::unique_ptr<BulkRows> m_bulk; // the rows a bulk insert cursor holds back
    // A search of a multi-user database reads its next batch while the caller works on this
    // one; the read is the workspace's work in flight (WorkspaceImpl::Settle).
    struct ReadAhead;
    std::shared_ptr<ReadAhead> m_ahead;
    void StartReadAhead();
};

} // namespace platform::gdb
