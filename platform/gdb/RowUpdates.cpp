#include "platform/gdb/RowUpdates.h"

#include "platform/com/Error.h"
#include "platform/gdb/BulkRows.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"

namespace platform::gdb
{

namespace
{

constexpr const char* kSource = "platform.gdb.RowUpdates";
constexpr std::size_t kRowsPerBatch = 2000;

} // namespace

RowUpdates::RowUpdates(std::shared_ptr<Table> table, const std::vector<int>& fields)
    : m_table(std::move(table)), m_bulk(std::make_unique<BulkRows>(m_table, true, fields)),
      m_fields(fields)
{
}

RowUpdates::~RowUpdates()
{
    try {
        Flush();
    } catch (const platform::Error&) {
        // Only Flush reports a failed write.
    }
}

void RowUpdates::Update(const Row& row)
{
    if (row.GetTable() != m_table || !row.HasOID())
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "Only stored rows of \"" + m_table->Name() +
                                  "\" can be written back to it.");
    if (row.IsPartlyRead())
        for (const int i : m_fields)
            if (!row.Holds(i))
                NotRead(*m_table, row.GetFields()[i].name);
    // A row lacking a field the batch writes goes alone, writing only what it holds.
    if (!m_bulk->Takes(*m_table) || !m_bulk->Covers(row)) {
        Flush();
        m_table->WriteRow(row, false);
        m_unsynced = true;
        return;
    }
    if (const auto held = m_index.find(row.OID()); held != m_index.end()) {
        *m_rows[held->second] = row;
        return;
    }
    m_index.emplace(row.OID(), m_rows.size());
    m_rows.push_back(std::make_shared<Row>(row));
    if (m_rows.size() >= kRowsPerBatch)
        Flush();
}

std::shared_ptr<Row> RowUpdates::Held(std::int64_t oid) const
{
    const auto held = m_index.find(oid);
    return held == m_index.end() ? nullptr : m_rows[held->second];
}

void RowUpdates::Flush()
{
    if (m_unsynced) {
        // A shapefile's rows written one by one reach its files here, as an update cursor's do.
        m_unsynced = false;
        m_table->SyncFiles();
    }
    if (m_rows.empty())
        return;
    std::vector<std::shared_ptr<Row>> rows;
    rows.swap(m_rows);
    m_index.clear();
    for (const auto& row : rows)
        m_bulk->Add(*row);
    m_bulk->Write();
}

} // namespace platform::gdb
