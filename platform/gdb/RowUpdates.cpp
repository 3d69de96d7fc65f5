#include "platform/gdb/RowUpdates.h"

#include "platform/com/Error.h"
#include "platform/gdb/BulkRows.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"

#include <algorithm>

namespace platform::gdb
{

namespace
{

constexpr const char* kSource = "platform.gdb.RowUpdates";
constexpr std::size_t kRowsPerBatch = 2000;

// For each column of a batch (its field's index, in the order of columns), the place of that
// field among the fields the update writes, so values given in the update's order bind in the
// batch's.
std::vector<std::size_t> ValueOrder(const std::vector<int>& columnFields,
                                    const std::vector<int>& updateFields)
{
    std::vector<std::size_t> order;
    order.reserve(columnFields.size());
    for (const int index : columnFields)
        order.push_back(static_cast<std::size_t>(
            std::find(updateFields.begin(), updateFields.end(), index) - updateFields.begin()));
    return order;
}

// A field's value as a batch binds it: whole numbers and reals by the field's type, texts as
// they are, Null where the field allows it.
SqlValue BatchValue(const Table& table, const Field& field, const com::Variant& value)
{
    if (value.IsNull() || value.IsEmpty()) {
        if (!field.nullable)
            table.GetWorkspace()->Impl().Fail(errors::kInvalidArgument,
                                              "The field \"" + field.name + "\" of \"" +
                                                  table.Name() + "\" needs a value.");
        return std::monostate{};
    }
    switch (field.type) {
    case FieldType::SmallInteger:
    case FieldType::Integer:
        return static_cast<std::int64_t>(value.ToLong());
    case FieldType::Single:
    case FieldType::Double:
        return StoredDouble(table.GetWorkspace()->Impl(), field, value.ToDouble());
    default:
        return value.ToString();
    }
}

} // namespace

RowUpdates::RowUpdates(std::shared_ptr<Table> table, const std::vector<int>& fields)
    : m_table(std::move(table)), m_bulk(std::make_unique<BulkRows>(m_table, true, fields)),
      m_fields(fields)
{
    // The rows held here belong to the session open now: the workspace writes them into it
    // before it is saved.
    m_bulk->writeAll = [this] { Flush(); };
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
    if (m_valueIndex.count(row.OID()))
        Flush(); // its values go first, the row's after them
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
    m_bulk->Holding();
    m_index.emplace(row.OID(), m_rows.size());
    m_rows.push_back(std::make_shared<Row>(row));
    if (m_rows.size() + m_valueIndex.size() >= kRowsPerBatch)
        Flush();
}

void RowUpdates::Update(std::int64_t oid, const std::vector<com::Variant>& values)
{
    if (m_fields.empty() || values.size() != m_fields.size())
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "Values written back to \"" + m_table->Name() +
                                  "\" need one value for each field the update writes.");
    if (const auto held = m_index.find(oid); held != m_index.end()) {
        for (std::size_t i = 0; i < values.size(); ++i)
            m_rows[held->second]->SetValue(m_fields[i], values[i]);
        return;
    }
    // A batch writes attribute fields only: a shape among the fields goes with its row.
    if (!m_bulk->Takes(*m_table) || m_bulk->fieldIndexes.size() != m_fields.size()) {
        Flush();
        auto row = m_table->ReadRow(oid, true);
        for (std::size_t i = 0; i < values.size(); ++i)
            row->SetValue(m_fields[i], values[i]);
        m_table->WriteRow(*row, false);
        m_unsynced = true;
        return;
    }
    if (m_valueOrder.empty())
        m_valueOrder = ValueOrder(m_bulk->fieldIndexes, m_fields);
    const auto schema = m_table->Schema();
    SqlValues columns;
    columns.reserve(m_valueOrder.size() + 1);
    columns.emplace_back(oid);
    for (std::size_t c = 0; c < m_valueOrder.size(); ++c)
        columns.push_back(
            BatchValue(*m_table, schema->fields[m_bulk->fieldIndexes[c]], values[m_valueOrder[c]]));
    if (const auto held = m_valueIndex.find(oid); held != m_valueIndex.end()) {
        m_bulk->rows[held->second] = std::move(columns);
        return;
    }
    m_valueIndex.emplace(oid, m_bulk->rows.size());
    m_bulk->Hold(std::move(columns));
    if (m_rows.size() + m_valueIndex.size() >= kRowsPerBatch)
        Flush();
}

void RowUpdates::UpdateWhere(const QueryFilter& filter, const std::vector<com::Variant>& values)
{
    if (m_fields.empty() || values.size() != m_fields.size())
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "Values written into \"" + m_table->Name() +
                                  "\" need one value for each field the update writes.");
    if (filter.geometry)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "Values are written into the rows of \"" + m_table->Name() +
                                  "\" by a where clause, not by a shape.");
    Flush();
    WorkspaceImpl& w = m_table->GetWorkspace()->Impl();
    // Observers hear of the rows the statement will change, found before it changes them.
    std::vector<std::int64_t> oids;
    const bool batch = m_bulk->Takes(*m_table) && m_bulk->fieldIndexes.size() == m_fields.size();
    if (!batch || !w.observers.empty())
        oids = m_table->Evaluate(&filter);
    if (!batch) {
        for (const auto oid : oids)
            Update(oid, values);
        Flush();
        return;
    }
    if (m_valueOrder.empty())
        m_valueOrder = ValueOrder(m_bulk->fieldIndexes, m_fields);
    const auto schema = m_table->Schema();
    std::string sql = "UPDATE " + m_bulk->tableSql + " SET ";
    SqlValues params;
    for (std::size_t c = 0; c < m_valueOrder.size(); ++c) {
        sql += (c ? ", " : "") + m_bulk->columns[c + 1] + " = ?";
        params.push_back(
            BatchValue(*m_table, schema->fields[m_bulk->fieldIndexes[c]], values[m_valueOrder[c]]));
    }
    const std::string where = WhereClause::Parse(filter.whereClause)
                                  .ToSql(w.Dialect(), ResolverOf(*schema, w.kind), m_table->Name());
    if (!where.empty())
        sql += " WHERE " + where;
    WorkspaceSql(m_table->GetWorkspace()).Execute(sql, params);
    for (const auto oid : oids)
        w.NotifyStored(m_table->Name(), oid);
    if (!oids.empty())
        w.NotifyIfSaved();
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
    m_valueIndex.clear();
    if (m_rows.empty()) {
        m_bulk->Write();
        return;
    }
    std::vector<std::shared_ptr<Row>> rows;
    rows.swap(m_rows);
    m_index.clear();
    for (const auto& row : rows)
        m_bulk->Add(*row);
    m_bulk->Write();
}

} // namespace platform::gdb
