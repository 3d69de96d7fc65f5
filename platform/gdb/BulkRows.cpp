#include "platform/gdb/BulkRows.h"

#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/SqlText.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"

#include <algorithm>
#include <ogrsf_frmts.h>

namespace platform::gdb
{

namespace
{

constexpr std::size_t kRowsPerWrite = 2000;

// A shape as the hexadecimal extended WKB PostGIS reads: the SRID flag and the SRID after the
// type of the outermost geometry.
std::string HexEwkb(const OGRGeometry& geometry, std::int64_t srid)
{
    std::vector<unsigned char> wkb(static_cast<std::size_t>(geometry.WkbSize()));
    geometry.exportToWkb(wkbNDR, wkb.data(), wkbVariantOldOgc);
    std::uint32_t type = std::uint32_t(wkb[1]) | std::uint32_t(wkb[2]) << 8 |
                         std::uint32_t(wkb[3]) << 16 | std::uint32_t(wkb[4]) << 24;
    type |= 0x20000000u;
    std::vector<unsigned char> ewkb = {wkb[0]};
    for (int i = 0; i < 4; ++i)
        ewkb.push_back(static_cast<unsigned char>(type >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        ewkb.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(srid) >> (8 * i)));
    ewkb.insert(ewkb.end(), wkb.begin() + 5, wkb.end());
    static const char* digits = "0123456789ABCDEF";
    std::string hex(ewkb.size() * 2, '0');
    char* out = hex.data();
    for (unsigned char byte : ewkb) {
        *out++ = digits[byte >> 4];
        *out++ = digits[byte & 15];
    }
    return hex;
}

} // namespace

BulkRows::BulkRows(std::shared_ptr<Table> t, bool forUpdate, const std::vector<int>& fields)
    : table(std::move(t)), update(forUpdate)
{
    WorkspaceImpl& w = table->GetWorkspace()->Impl();
    // Known to the workspace, which writes the rows held into a session before it is saved and
    // drops them when it is discarded.
    w.heldRows.push_back(this);
    const bool named = update && !fields.empty();
    if (w.kind == WorkspaceKind::ShapefileFolder ||
        (w.kind == WorkspaceKind::PersonalGeodatabase && !named))
        return;
    const auto schema = table->Schema();
    OGRLayer* layer = w.Layer(table->Name());
    const OGRFeatureDefn* defn = layer->GetLayerDefn();
    std::vector<std::string> names;
    if (update) {
        if (!layer->GetFIDColumn() || !*layer->GetFIDColumn())
            return;
        names.emplace_back(layer->GetFIDColumn());
    }
    for (int i = 0; i < schema->fields.Count(); ++i) {
        const auto& source = schema->sources[static_cast<std::size_t>(i)];
        const auto type = schema->fields[i].type;
        if (source.kind != FieldSourceKind::Attribute ||
            (named && std::find(fields.begin(), fields.end(), i) == fields.end()))
            continue;
        if (type == FieldType::Date || type == FieldType::Blob)
            return; // written row by row
        names.emplace_back(defn->GetFieldDefn(source.ogrIndex)->GetNameRef());
        fieldIndexes.push_back(i);
    }
    if (named && fieldIndexes.empty())
        return; // nothing of ours to write: row by row
    if (w.kind == WorkspaceKind::PersonalGeodatabase) {
        // The file's own connection takes the values as they are bound, one prepared statement.
        tableSql = QuoteIdentifier(layer->GetName());
        for (const auto& column : names) {
            columns.push_back(QuoteIdentifier(column));
            columnTypes.push_back({column, {}});
        }
        batches = true;
        return;
    }
    std::string name = layer->GetName();
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name = name.substr(dot + 1);
    tableSql = QuoteIdentifier(w.connection.schema) + "." + QuoteIdentifier(name);
    if (schema->isFeatureClass && schema->shapeIndex >= 0 && !named) {
        const std::string geometryColumn = layer->GetGeometryColumn();
        WorkspaceSql sql(table->GetWorkspace());
        const auto found = sql.Query("SELECT srid FROM geometry_columns WHERE f_table_schema = ? "
                                     "AND f_table_name = ? AND f_geometry_column = ?",
                                     {w.connection.schema, name, geometryColumn});
        if (found.empty() || !std::holds_alternative<std::int64_t>(found.front().front()))
            return;
        srid = std::get<std::int64_t>(found.front().front());
        shapeIndex = schema->shapeIndex;
        names.push_back(geometryColumn);
    }
    WorkspaceSql sql(table->GetWorkspace());
    const auto types = sql.ColumnTypes(tableSql);
    for (const auto& column : names) {
        const auto type = std::find_if(types.begin(), types.end(),
                                       [&column](const auto& t) { return t.name == column; });
        if (type == types.end())
            return; // a column GDAL names otherwise: written row by row
        columns.push_back(QuoteIdentifier(column));
        columnTypes.push_back(*type);
    }
    batches = true;
}

BulkRows::~BulkRows()
{
    auto& held = table->GetWorkspace()->Impl().heldRows;
    held.erase(std::remove(held.begin(), held.end(), this), held.end());
}

bool BulkRows::Takes(const Table& t) const
{
    if (!batches)
        return false;
    if (update)
        return true;
    const auto& observers = t.GetWorkspace()->Impl().observers;
    return std::none_of(observers.begin(), observers.end(),
                        [](const IRowObserver* o) { return o->FollowsStores(); });
}

bool BulkRows::Covers(const Row& row) const
{
    if (!row.IsPartlyRead())
        return true;
    if (shapeIndex >= 0 && !row.Holds(shapeIndex))
        return false;
    for (const int i : fieldIndexes)
        if (!row.Holds(i))
            return false;
    return true;
}

void NotRead(const Table& table, const std::string& field)
{
    table.GetWorkspace()->Impl().Fail(errors::kInvalidArgument,
                                      "The field \"" + field + "\" of \"" + table.Name() +
                                          "\" cannot be written back: it was not read.");
}

void BulkRows::Add(const Row& row)
{
    const auto schema = table->Schema();
    SqlValues values;
    values.reserve(columns.size());
    if (row.IsPartlyRead() && !update)
        table->GetWorkspace()->Impl().Fail(
            errors::kInvalidArgument,
            "A row of \"" + table->Name() +
                "\" read with only some of its fields cannot be stored as a new row.");
    // Every column of a batch is written: a field the row never read would be lost.
    if (!Covers(row)) {
        for (const int i : fieldIndexes)
            if (!row.Holds(i))
                NotRead(*table, schema->fields[i].name);
        NotRead(*table, schema->fields[shapeIndex].name);
    }
    if (update)
        values.emplace_back(row.OID());
    for (const int i : fieldIndexes) {
        const Field& field = schema->fields[i];
        const com::Variant value = row.Value(i);
        if (value.IsNull() || value.IsEmpty()) {
            if (!field.nullable)
                table->GetWorkspace()->Impl().Fail(errors::kInvalidArgument,
                                                   "The field \"" + field.name + "\" of \"" +
                                                       table->Name() + "\" needs a value.");
            values.emplace_back(std::monostate{});
            continue;
        }
        switch (field.type) {
        case FieldType::SmallInteger:
        case FieldType::Integer:
            values.emplace_back(static_cast<std::int64_t>(value.ToLong()));
            break;
        case FieldType::Single:
        case FieldType::Double:
            values.emplace_back(
                StoredDouble(table->GetWorkspace()->Impl(), field, value.ToDouble()));
            break;
        default:
            values.emplace_back(value.ToString());
            break;
        }
    }
    if (shapeIndex >= 0) {
        if (row.Shape().IsEmpty()) {
            values.emplace_back(std::monostate{});
        } else {
            auto geometry = ToLayerGeometry(row.Shape(), schema->layerType);
            if (!geometry)
                table->GetWorkspace()->Impl().Fail(errors::kInvalidArgument,
                                                   "The shape cannot be stored in \"" +
                                                       table->Name() + "\".");
            values.emplace_back(HexEwkb(*geometry, srid));
        }
    }
    Hold(std::move(values));
    if (rows.size() >= kRowsPerWrite)
        Write();
}

void BulkRows::Holding()
{
    if (holding)
        return;
    heldSince = table->GetWorkspace()->Impl().generation;
    holding = true;
}

void BulkRows::Hold(SqlValues values)
{
    Holding();
    rows.push_back(std::move(values));
}

void BulkRows::Finish()
{
    Write();
    table->GetWorkspace()->Impl().Settle();
}

void BulkRows::Write()
{
    WorkspaceImpl& w = table->GetWorkspace()->Impl();
    const bool stale = heldSince != w.generation;
    holding = false;
    if (rows.empty())
        return;
    if (stale) {
        // Their session or run is over and did not keep them: written now, they would stand
        // outside it.
        rows.clear();
        return;
    }
    w.BeforeWrite();
    WorkspaceSql sql(table->GetWorkspace());
    if (!update) {
        // The server takes these rows while the caller makes the next ones.
        sql.SendColumns(tableSql, columns, columnTypes, rows);
    } else {
        std::vector<std::int64_t> oids;
        oids.reserve(rows.size());
        for (const auto& row : rows)
            oids.push_back(std::get<std::int64_t>(row.front()));
        if (sql.UpdateColumns(tableSql, columns, columnTypes, rows) !=
            static_cast<std::int64_t>(oids.size()))
            w.Fail(errors::kNotFound,
                   "A row written back to \"" + table->Name() + "\" no longer exists there.");
        rows.clear();
        w.Touch();
        // Observers hear of the rows once they are written, as of rows stored one by one.
        for (const auto oid : oids)
            w.NotifyStored(table->Name(), oid);
        if (!oids.empty())
            w.NotifyIfSaved();
        return;
    }
    rows.clear();
    w.Touch();
}

} // namespace platform::gdb
