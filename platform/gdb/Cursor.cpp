#include "platform/gdb/Cursor.h"

#include "platform/com/Error.h"
#include "platform/gdb/BulkRows.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"

#include <algorithm>
#include <exception>
#include <future>

namespace platform::gdb
{

namespace
{

constexpr const char* kSource = "platform.gdb.Cursor";

const char* KindName(Cursor::Kind kind)
{
    switch (kind) {
    case Cursor::Kind::Search:
        return "search";
    case Cursor::Kind::Update:
        return "update";
    default:
        return "insert";
    }
}

} // namespace

Cursor::Cursor(std::shared_ptr<Table> table, Kind kind, std::vector<std::int64_t> oids)
    : m_table(std::move(table)), m_kind(kind), m_oids(std::move(oids)),
      m_generation(m_table->GetWorkspace()->Impl().generation)
{
}

Cursor::~Cursor()
{
    if (m_bulk) {
        try {
            m_bulk->Finish();
        } catch (const std::exception&) {
            // Only Flush reports a failed write.
        }
    }
    if (m_kind != Kind::Search && m_table->GetWorkspace()->Impl().generation == m_generation) {
        try {
            m_table->SyncFiles();
        } catch (const platform::Error&) {
            // Only Flush reports a failed write; the shapefile keeps what reached it.
        }
    }
    if (!m_ownTransaction)
        return;
    WorkspaceImpl& w = m_table->GetWorkspace()->Impl();
    w.cursorTransactions = 0;
    if (w.generation != m_generation || !w.dataset)
        return;
    bool saved = true;
    try {
        w.Commit();
    } catch (const platform::Error&) {
        // Only Flush reports a failed commit; here the rows are lost with the transaction.
        w.Rollback();
        saved = false;
    }
    try {
        if (m_pending > 0)
            w.NotifyEnded(saved);
    } catch (...) {
        // A destructor cannot report an observer's failure; Flush before it does.
    }
}

const Fields& Cursor::GetFields() const { return m_table->GetFields(); }

namespace
{

void CheckValid(const Cursor& cursor, const Table& table, std::uint64_t generation)
{
    (void)cursor;
    if (table.GetWorkspace()->Impl().generation != generation)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The cursor on \"" + table.Name() +
                                  "\" is no longer valid: its workspace stopped editing or was "
                                  "reopened.");
}

// Rows are read a batch at a time; rows deleted before their batch is read are skipped.
constexpr std::size_t kBatch = 2000;

// The ids of the next batch to read, from next on; next moves past them.
std::vector<std::int64_t> TakeBatch(const std::vector<std::int64_t>& oids, std::size_t& next)
{
    const std::size_t end = std::min(oids.size(), next + kBatch);
    std::vector<std::int64_t> batch(oids.begin() + static_cast<std::ptrdiff_t>(next),
                                    oids.begin() + static_cast<std::ptrdiff_t>(end));
    next = end;
    return batch;
}

} // namespace

struct Cursor::ReadAhead {
    std::vector<std::shared_ptr<Row>> rows;
    std::exception_ptr failure;
};

void Cursor::StartReadAhead()
{
    WorkspaceImpl& w = m_table->GetWorkspace()->Impl();
    if (m_kind != Kind::Search || w.kind != WorkspaceKind::MultiUserDatabase ||
        m_next >= m_oids.size())
        return;
    std::vector<std::int64_t> batch = TakeBatch(m_oids, m_next);
    // Looked up here: the thread touches nothing of the workspace but the layer it reads.
    auto schema = m_table->Schema();
    OGRLayer* layer = w.Layer(m_table->Name());
    auto ahead = std::make_shared<ReadAhead>();
    // Its failure belongs to this cursor, which throws it when it reaches the batch; whoever
    // else waits for the read meanwhile only waits.
    w.inFlight =
        std::async(std::launch::async, [table = m_table, layer, schema, batch = std::move(batch),
                                        fields = m_fields, ahead] {
            try {
                ahead->rows = table->ReadRowsOfLayer(layer, schema, batch, fields);
            } catch (...) {
                ahead->failure = std::current_exception();
            }
        });
    m_ahead = std::move(ahead);
}

std::shared_ptr<Row> Cursor::NextRow()
{
    if (m_kind == Kind::Insert)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "An insert cursor on \"" + m_table->Name() + "\" reads no rows.");
    CheckValid(*this, *m_table, m_generation);
    while (m_buffer.empty() && (m_next < m_oids.size() || m_ahead)) {
        std::vector<std::shared_ptr<Row>> rows;
        if (m_ahead) {
            // Another's failure thrown here leaves the batch for the next call.
            m_table->GetWorkspace()->Impl().Settle();
            const auto ahead = std::move(m_ahead);
            m_ahead.reset();
            if (ahead->failure)
                std::rethrow_exception(ahead->failure);
            rows = std::move(ahead->rows);
        } else {
            rows = m_table->ReadRows(TakeBatch(m_oids, m_next), m_fields);
        }
        StartReadAhead();
        for (auto& row : rows)
            m_buffer.push_back(std::move(row));
    }
    if (m_buffer.empty()) {
        m_current = -1;
        return nullptr;
    }
    auto row = std::move(m_buffer.front());
    m_buffer.pop_front();
    m_current = row->OID();
    return row;
}

void Cursor::UpdateRow(const Row& row)
{
    if (m_kind != Kind::Update)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              std::string("A ") + KindName(m_kind) + " cursor on \"" +
                                  m_table->Name() + "\" cannot update rows.");
    CheckValid(*this, *m_table, m_generation);
    if (m_current < 0 || row.OID() != m_current)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The update cursor on \"" + m_table->Name() +
                                  "\" can only update the row it returned last.");
    m_table->WriteRow(row, false);
}

void Cursor::DeleteRow()
{
    if (m_kind != Kind::Update)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              std::string("A ") + KindName(m_kind) + " cursor on \"" +
                                  m_table->Name() + "\" cannot delete rows.");
    CheckValid(*this, *m_table, m_generation);
    if (m_current < 0)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The update cursor on \"" + m_table->Name() +
                                  "\" has no current row to delete.");
    m_table->DeleteRowByOid(m_current);
    m_current = -1;
}

std::shared_ptr<Row> Cursor::CreateRowBuffer() { return m_table->CreateRow(); }

std::int64_t Cursor::InsertRow(const Row& row)
{
    if (m_kind != Kind::Insert)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              std::string("A ") + KindName(m_kind) + " cursor on \"" +
                                  m_table->Name() + "\" cannot insert rows.");
    CheckValid(*this, *m_table, m_generation);
    ++m_pending;
    if (m_bulk && m_bulk->Takes(*m_table)) {
        if (m_table->HasInsertObservers()) {
            // Numbered (or otherwise filled) before it joins its batch, as a row written alone.
            Row prepared(row);
            m_table->PrepareInsert(prepared);
            m_bulk->Add(prepared);
        } else {
            m_bulk->Add(row);
        }
        return -1;
    }
    if (m_table->HasInsertObservers()) {
        // The caller's buffer serves the next rows too: the observers fill a copy.
        Row prepared(row);
        m_table->PrepareInsert(prepared);
        return m_table->WriteRow(prepared, true);
    }
    return m_table->WriteRow(row, true);
}

void Cursor::Flush()
{
    CheckValid(*this, *m_table, m_generation);
    if (m_bulk)
        m_bulk->Finish();
    m_table->SyncFiles();
    if (!m_ownTransaction || m_pending == 0)
        return;
    WorkspaceImpl& w = m_table->GetWorkspace()->Impl();
    w.Commit();
    m_pending = 0;
    // Outside the transaction while observers hear of the commit, so they may write too; the
    // cursor's next transaction is its own again, whatever sessions they ran.
    w.cursorTransactions = 0;
    std::exception_ptr failure;
    try {
        w.NotifyEnded(true);
    } catch (...) {
        failure = std::current_exception();
    }
    m_generation = w.generation;
    w.Begin();
    w.cursorTransactions = 1;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace platform::gdb
