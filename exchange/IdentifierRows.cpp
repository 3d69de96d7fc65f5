/*
 * Reads the rows of a table that carry identifiers and writes pairs of new and old identifiers,
 * using direct SQL where the workspace allows it and cursors elsewhere. A selection narrows the
 * rows, and VisitIdentifierRows hands each match to a callback that can end the reading.
 * PairWriter chooses its way of writing once, when it is built. On the SQL path it gathers pairs
 * in memory, so its user must finish with Flush or the last pairs are lost.
 */
#include "exchange/IdentifierRows.h"

#include "exchange/IdentifierRun.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/SqlText.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/gdb/WorkspaceSql.h"

#include <limits>

namespace exchange
{

namespace gdb = platform::gdb;
using platform::com::Variant;

namespace
{

// Rows read by one statement: enough to make the statements few, few enough that what is read
// at once stays small.
constexpr std::int64_t kRowsPerRead = 10000;
// Pairs held back before they are written together. With 12,000 pairs, Add writes twice and 2,000
// remain for the caller's final Flush.
constexpr std::size_t kPairsPerWrite = 5000;

bool HasSql(const gdb::Table& table)
{
    return table.GetWorkspace()->Kind() != gdb::WorkspaceKind::ShapefileFolder;
}

const std::string& NameOf(const gdb::Table& table, int index)
{
    return table.GetFields()[index].name;
}

// A whole number as the rows read through a search give it: Long when it fits.
Variant ValueOf(const gdb::SqlValue& value)
{
    // The 32-bit limits are included: 2147483647 stays a Long, while 2147483648 becomes a Double,
    // which still holds it exactly.
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        if (*number >= std::numeric_limits<std::int32_t>::min() &&
            *number <= std::numeric_limits<std::int32_t>::max())
            return Variant(static_cast<std::int32_t>(*number));
        return Variant(static_cast<double>(*number));
    }
    if (const auto* real = std::get_if<double>(&value))
        return Variant(*real);
    if (const auto* text = std::get_if<std::string>(&value))
        return Variant(*text);
    return Variant::Null();
}

} // namespace

// Builds the clause for the cursor path. With NERINID as positive field and states 1 and 16 of
// ISDONE it gives "NERINID >= 0 AND (ISDONE = 1 OR ISDONE = 16)". The parentheses are needed
// because AND binds tighter than OR. A selection without conditions gives an empty text.
std::string IdentifierSelection::WhereClause(const gdb::Table& table) const
{
    std::string where;
    // Zero passes this test despite the member's name; negative numbers and nulls do not. The SQL
    // path uses the same bound, and the two must stay alike.
    for (const int index : positive)
        where += (where.empty() ? "" : " AND ") + NameOf(table, index) + " >= 0";
    if (stateField >= 0 && !states.empty()) {
        std::string terms;
        for (const int state : states)
            terms += (terms.empty() ? "" : " OR ") + NameOf(table, stateField) + " = " +
                     std::to_string(state);
        where += (where.empty() ? "(" : " AND (") + terms + ")";
    }
    return where;
}

bool VisitIdentifierRows(
    gdb::Table& table, const IdentifierSelection& selection, const std::vector<int>& fields,
    const std::function<bool(std::int64_t, const std::vector<Variant>&)>& visit)
{
    // One buffer serves all rows, so a visitor that wants to keep values beyond its call must copy
    // them.
    std::vector<Variant> values(fields.size());
    if (!HasSql(table)) {
        auto filter = gdb::QueryFilter::Where(selection.WhereClause(table));
        // With no fields asked for, the object id is read instead, so that the cursor is never
        // given an empty field list; the visitor still receives an empty vector.
        std::vector<int> read = fields;
        if (read.empty())
            read.push_back(table.FindField(table.OIDFieldName()));
        filter.subFields = SubFieldsOf(table, read);
        auto cursor = table.Search(&filter, false);
        while (auto row = cursor->NextRow()) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                values[i] = row->Value(fields[i]);
            if (!visit(row->OID(), values))
                return false;
        }
        return true;
    }
    // Names are the table's own, quoted; every value is a parameter. The first read has no
    // lower bound: object ids may be of any sign, and a bound of another type than the ids'
    // would keep a server from reading them through their index.
    const std::string oid = gdb::QuoteIdentifier(table.OIDFieldName());
    std::string columns = "SELECT " + oid;
    for (const int index : fields)
        columns += ", " + gdb::QuoteIdentifier(NameOf(table, index));
    columns += " FROM " + gdb::QuoteIdentifier(table.Name()) + " WHERE ";
    // Each question mark added here needs its value appended to params in the same order, since
    // values are matched to marks by position alone.
    std::string conditions;
    gdb::SqlValues params;
    for (const int index : selection.positive) {
        conditions += " AND " + gdb::QuoteIdentifier(NameOf(table, index)) + " >= ?";
        params.emplace_back(std::int64_t(0));
    }
    // An empty list of states means no restriction by state, as in WhereClause, and also avoids an
    // empty IN list.
    if (selection.stateField >= 0 && !selection.states.empty()) {
        conditions += " AND " + gdb::QuoteIdentifier(NameOf(table, selection.stateField)) + " IN (";
        for (std::size_t i = 0; i < selection.states.size(); ++i) {
            conditions += i ? ", ?" : "?";
            params.emplace_back(std::int64_t(selection.states[i]));
        }
        conditions += ")";
    }
    // The order is what makes paging work: the last id of a page is its highest, so the next page
    // can start right after it without skipping or repeating rows.
    const std::string order = " ORDER BY " + oid + " LIMIT " + std::to_string(kRowsPerRead);
    // The constant condition stands where the next statement has its lower bound, so the same
    // conditions, which begin with AND, fit behind both.
    const std::string first = columns + "1 = 1" + conditions + order;
    const std::string next = columns + oid + " > ?" + conditions + order;
    gdb::WorkspaceSql database(table.GetWorkspace());
    // The first entry belongs to the id bound, which comes first in the statement. Its zero is
    // never sent: the second statement runs only after a full page, and by then the entry holds a
    // real id.
    gdb::SqlValues nextParams{std::int64_t(0)};
    nextParams.insert(nextParams.end(), params.begin(), params.end());
    bool started = false;
    for (;;) {
        const auto rows =
            started ? database.Query(next, nextParams) : database.Query(first, params);
        started = true;
        for (const auto& row : rows) {
            const std::int64_t id = std::get<std::int64_t>(row.front());
            nextParams.front() = id;
            // Column 0 is the object id, so field i is found at i + 1.
            for (std::size_t i = 0; i < fields.size(); ++i)
                values[i] = ValueOf(row[i + 1]);
            if (!visit(id, values))
                return false;
        }
        // A page that is not full is the last one: 25,000 rows take three reads, of 10,000, 10,000
        // and 5,000. Exactly 10,000 rows take a second read that comes back empty.
        if (static_cast<std::int64_t>(rows.size()) < kRowsPerRead)
            return true;
    }
}

// After construction exactly one of database and inserter is set, and Add and Flush go by which
// one it is.
struct PairWriter::Impl {
    std::shared_ptr<gdb::Table> table;
    int newIndex = -1, oldIndex = -1;
    // A GeoPackage that counts its rows in a table of its own is written through GDAL, which
    // keeps that count; elsewhere the pairs go straight to the database.
    std::unique_ptr<gdb::WorkspaceSql> database;
    std::unique_ptr<gdb::Cursor> inserter;
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
};

PairWriter::PairWriter(std::shared_ptr<gdb::Table> table, int newIndex, int oldIndex)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->table = std::move(table);
    m_impl->newIndex = newIndex;
    m_impl->oldIndex = oldIndex;
    const auto workspace = m_impl->table->GetWorkspace();
    if (HasSql(*m_impl->table)) {
        m_impl->database = std::make_unique<gdb::WorkspaceSql>(workspace);
        if (workspace->Kind() == gdb::WorkspaceKind::PersonalGeodatabase &&
            m_impl->database->TableExists("gpkg_ogr_contents"))
            m_impl->database.reset();
    }
    // Reached for shapefile folders, which have no SQL, and for the GeoPackages whose database was
    // just given up.
    if (!m_impl->database)
        m_impl->inserter = m_impl->table->BulkInsert();
}

// What was not flushed is dropped: a run that stops early has discarded its session by now,
// and a write here would land outside it.
PairWriter::~PairWriter() = default;

void PairWriter::Add(std::int32_t newId, std::int32_t oldId)
{
    if (m_impl->inserter) {
        auto buffer = m_impl->inserter->CreateRowBuffer();
        buffer->SetValue(m_impl->newIndex, Variant(newId));
        buffer->SetValue(m_impl->oldIndex, Variant(oldId));
        m_impl->inserter->InsertRow(*buffer);
        return;
    }
    m_impl->pairs.emplace_back(newId, oldId);
    if (m_impl->pairs.size() >= kPairsPerWrite)
        Flush();
}

// Can be called at any time and more than once; with nothing gathered, the SQL path sends no
// statement.
void PairWriter::Flush()
{
    if (m_impl->inserter) {
        m_impl->inserter->Flush();
        return;
    }
    if (m_impl->pairs.empty())
        return;
    const auto& table = *m_impl->table;
    std::size_t next = 0;
    // InsertRows draws the rows from the callback until it returns false, so the pairs are not
    // copied into a second list first.
    m_impl->database->InsertRows(gdb::QuoteIdentifier(table.Name()),
                                 {gdb::QuoteIdentifier(NameOf(table, m_impl->newIndex)),
                                  gdb::QuoteIdentifier(NameOf(table, m_impl->oldIndex))},
                                 [&](gdb::SqlValues& row) {
                                     if (next == m_impl->pairs.size())
                                         return false;
                                     // New identifier first, then old: the order must match the
                                     // two columns named above.
                                     row = {std::int64_t(m_impl->pairs[next].first),
                                            std::int64_t(m_impl->pairs[next].second)};
                                     ++next;
                                     return true;
                                 });
    // Cleared only once the insert has returned. If it throws, the pairs are still here, and
    // another Flush would send them all again.
    m_impl->pairs.clear();
}

} // namespace exchange
