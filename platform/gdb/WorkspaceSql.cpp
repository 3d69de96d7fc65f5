/*
 * Runs a caller's SQL on the connection a workspace already has open, so that what it writes
 * belongs to the transaction the workspace is in. The public class is a thin front: Execute and
 * the methods that write rows first call BeforeWrite and Touch on the workspace, then pass the
 * call to a backend chosen in the constructor by the workspace's kind. One backend binds values to
 * SQLite prepared statements, the other writes them into the text as literals and sends it through
 * GDAL. The second can leave a statement running on another thread, which has to be settled before
 * the connection is used again. Atomic puts a savepoint or a transaction around a group of
 * statements.
 */
#include "platform/gdb/WorkspaceSql.h"

#include "platform/com/Error.h"
#include "platform/gdb/SqlText.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"

#include <cmath>
#include <cstdio>
#include <future>
#include <sqlite3.h>

namespace platform::gdb
{

namespace
{

constexpr const char* kSource = "platform.gdb.WorkspaceSql";

// Seventeen significant digits are enough for a double to read back as the same double, so 0.1 is
// written as 0.10000000000000001. A whole value comes out without a point: 3.0 becomes 3.
std::string NumberLiteral(double value)
{
    // Checked first because printf would write inf or nan, which SQL reads as a name and not as a
    // number.
    if (!std::isfinite(value))
        throw Error(errors::kInvalidArgument, kSource,
                    "A number that is not finite cannot be written to a database.");
    // The longest text of this format has 24 characters (sign, 17 digits, point and an exponent
    // such as e-308), so it fits with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Literal(const SqlValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return "NULL";
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&value))
        return NumberLiteral(*d);
    // After Null, whole number and real only the text is left of the variant, so this std::get
    // cannot throw.
    return QuoteLiteral(std::get<std::string>(value));
}

// A statement through GDAL's connection of a multi-user database, its result rows into rows
// when given. Touches nothing of the workspace but its connection: a batch runs it on a thread
// of its own while the workspace waits (WorkspaceImpl::Settle).
void RunOn(WorkspaceImpl& w, const std::string& sql, std::vector<SqlValues>* rows)
{
    QuietErrors quiet;
    OGRLayer* result = w.dataset->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    // Failure is read from GDAL's error state and not from the pointer, since ExecuteSQL gives
    // null both for an error and for a statement without result rows.
    if (CPLGetLastErrorType() >= CE_Failure) {
        // A result set has to go back to its dataset on this way out too, before Fail throws.
        if (result)
            w.dataset->ReleaseResultSet(result);
        w.Fail(errors::kDatabase,
               "A statement on " + w.Describe() + " failed: " + CPLGetLastErrorMsg() + ".");
    }
    if (!result)
        return;
    if (rows) {
        const OGRFeatureDefn* defn = result->GetLayerDefn();
        const int count = defn->GetFieldCount();
        OGRFeature* feature = nullptr;
        while ((feature = result->GetNextFeature()) != nullptr) {
            SqlValues row;
            for (int i = 0; i < count; ++i) {
                // Tested before the type, because the GetFieldAs calls would turn a Null into 0 or
                // an empty text.
                if (!feature->IsFieldSetAndNotNull(i)) {
                    row.emplace_back(std::monostate{});
                    continue;
                }
                // The type is that of the result's column and holds for all its rows. What is
                // neither integer nor real, a date for example, arrives as the text GDAL makes of
                // it.
                switch (defn->GetFieldDefn(i)->GetType()) {
                case OFTInteger:
                case OFTInteger64:
                    row.emplace_back(std::int64_t(feature->GetFieldAsInteger64(i)));
                    break;
                case OFTReal:
                    row.emplace_back(feature->GetFieldAsDouble(i));
                    break;
                default:
                    row.emplace_back(std::string(feature->GetFieldAsString(i)));
                }
            }
            rows->push_back(std::move(row));
            OGRFeature::DestroyFeature(feature);
        }
    }
    w.dataset->ReleaseResultSet(result);
}

} // namespace

/// How the statements reach the database: SQLite's own prepared statements on GDAL's
/// connection of a GeoPackage, GDAL's SQL on a multi-user database.
class WorkspaceSql::Backend
{
  public:
    explicit Backend(WorkspaceImpl& w) : m_w(w) {}
    virtual ~Backend() = default;
    virtual void Execute(const std::string& sql, const SqlValues& params) = 0;
    virtual std::vector<SqlValues> Query(const std::string& sql, const SqlValues& params) = 0;
    virtual void InsertRows(const std::string& table, const std::vector<std::string>& columns,
                            const std::function<bool(SqlValues&)>& next) = 0;
    virtual void InsertColumns(const std::string& table, const std::vector<std::string>& columns,
                               const std::vector<SqlColumnType>& types,
                               std::vector<SqlValues>& rows)
    {
        (void)types;
        std::size_t next = 0;
        // Hands the rows to InsertRows through a closure: with two rows it answers true, true,
        // false. The rows are moved out, so the caller's vector keeps its size but no longer its
        // values.
        InsertRows(table, columns, [&](SqlValues& row) {
            if (next == rows.size())
                return false;
            row = std::move(rows[next++]);
            return true;
        });
    }

    /// As InsertColumns; a backend that can sends the statement on and returns before the
    /// database has taken it.
    virtual void SendColumns(const std::string& table, const std::vector<std::string>& columns,
                             const std::vector<SqlColumnType>& types, std::vector<SqlValues>& rows)
    {
        // Without a way to send ahead, the rows are written before the call returns, and a failure
        // shows here and not at a later statement.
        InsertColumns(table, columns, types, rows);
    }

    virtual std::int64_t UpdateColumns(const std::string& table,
                                       const std::vector<std::string>& columns,
                                       const std::vector<SqlColumnType>& types,
                                       std::vector<SqlValues>& rows)
    {
        (void)types;
        std::string sql = "UPDATE " + table + " SET ";
        for (std::size_t i = 1; i < columns.size(); ++i)
            sql += (i > 1 ? ", " : "") + columns[i] + " = ?";
        sql += " WHERE " + columns.front() + " = ?";
        std::int64_t written = 0;
        for (SqlValues& row : rows) {
            SqlValues params(row.begin() + 1, row.end());
            params.push_back(row.front());
            Execute(sql, params);
            written += Changes();
        }
        return written;
    }

  protected:
    /// The rows the last statement changed.
    virtual std::int64_t Changes() = 0;
    // The reason is taken as a std::string, so SQLite's message, which lasts only until the next
    // call on the connection, is copied before anything else happens.
    [[noreturn]] void Fail(const std::string& reason) const
    {
        m_w.Fail(errors::kDatabase,
                 "A statement on " + m_w.Describe() + " failed: " + reason + ".");
    }
    // Borrowed. WorkspaceSql declares its shared workspace before its backend, so the backend is
    // destroyed first.
    WorkspaceImpl& m_w;
};

namespace
{

// Values are bound and stay out of the SQL text. The methods for many rows prepare once and bind
// again for each row.
class SqliteBackend final : public WorkspaceSql::Backend
{
  public:
    using Backend::Backend;

    void Execute(const std::string& sql, const SqlValues& params) override
    {
        Statement statement = Prepare(sql);
        Bind(statement.get(), params);
        // The statement has to finish in one step: one that gives rows answers SQLITE_ROW and is
        // reported as failed, so it belongs in Query.
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            Fail(sqlite3_errmsg(Db()));
    }

    std::vector<SqlValues> Query(const std::string& sql, const SqlValues& params) override
    {
        Statement statement = Prepare(sql);
        Bind(statement.get(), params);
        std::vector<SqlValues> rows;
        const int columns = sqlite3_column_count(statement.get());
        for (;;) {
            const int rc = sqlite3_step(statement.get());
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                Fail(sqlite3_errmsg(Db()));
            SqlValues row;
            row.reserve(std::size_t(columns));
            for (int i = 0; i < columns; ++i) {
                // In SQLite the type belongs to the value and not to the column, so it is asked
                // for in each row: one column may give an int64 here and a text in the next row.
                switch (sqlite3_column_type(statement.get(), i)) {
                case SQLITE_INTEGER:
                    row.emplace_back(std::int64_t(sqlite3_column_int64(statement.get(), i)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(statement.get(), i));
                    break;
                case SQLITE_NULL:
                    row.emplace_back(std::monostate{});
                    break;
                default: {
                    const auto* text = sqlite3_column_text(statement.get(), i);
                    row.emplace_back(std::string(reinterpret_cast<const char*>(text)));
                }
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void InsertRows(const std::string& table, const std::vector<std::string>& columns,
                    const std::function<bool(SqlValues&)>& next) override
    {
        std::string sql = "INSERT INTO " + table + " (";
        std::string marks;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? ", " : "") + columns[i];
            marks += i ? ", ?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        Statement statement = Prepare(sql);
        SqlValues row;
        // The same row object is passed to next each time, so next has to set it in full. A row
        // with fewer values than columns leaves the remaining marks Null, because Bind clears the
        // earlier bindings.
        while (next(row)) {
            Bind(statement.get(), row);
            if (sqlite3_step(statement.get()) != SQLITE_DONE)
                Fail(sqlite3_errmsg(Db()));
        }
    }

    std::int64_t UpdateColumns(const std::string& table, const std::vector<std::string>& columns,
                               const std::vector<SqlColumnType>&,
                               std::vector<SqlValues>& rows) override
    {
        // The first column is the key, and the key is bound last because WHERE stands after SET.
        // For columns {ID, A, B} the text is UPDATE t SET A = ?, B = ? WHERE ID = ?, and the row
        // {7, 1, 2} is bound as {1, 2, 7}. At least one column beside the key is needed, or the
        // SET list is empty.
        std::string sql = "UPDATE " + table + " SET ";
        for (std::size_t i = 1; i < columns.size(); ++i)
            sql += (i > 1 ? ", " : "") + columns[i] + " = ?";
        sql += " WHERE " + columns.front() + " = ?";
        Statement statement = Prepare(sql);
        std::int64_t written = 0;
        SqlValues params;
        for (const SqlValues& row : rows) {
            params.assign(row.begin() + 1, row.end());
            params.push_back(row.front());
            Bind(statement.get(), params);
            if (sqlite3_step(statement.get()) != SQLITE_DONE)
                Fail(sqlite3_errmsg(Db()));
            // Counts the rows the WHERE found for this statement alone: a key without a row adds
            // 0, and a row that already held the same values still adds 1.
            written += sqlite3_changes(Db());
        }
        return written;
    }

  private:
    std::int64_t Changes() override { return sqlite3_changes(Db()); }

    // Frees a statement on each way out, also when Fail throws. sqlite3_close refuses a connection
    // that still has statements not finalized.
    struct Finalize {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

    // GDAL's own connection, asked for at each statement: the workspace opens the file again
    // after a discarded session.
    sqlite3* Db() const
    {
        // The pointer remains GDAL's: it must not be closed here.
        auto* db = static_cast<sqlite3*>(m_w.dataset->GetInternalHandle("SQLITE_HANDLE"));
        if (!db)
            Fail("GDAL gives no SQLite connection of the GeoPackage");
        return db;
    }

    Statement Prepare(const std::string& sql) const
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Db(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            Fail(sqlite3_errmsg(Db()));
        return Statement(statement);
    }

    static void Bind(sqlite3_stmt* statement, const SqlValues& params)
    {
        // Reset has to come before binding, as SQLite refuses to bind to a statement that has been
        // stepped and not reset. On a fresh statement it changes nothing.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        // Parameters count from 1, the vector from 0. SQLITE_TRANSIENT has SQLite copy each text,
        // so the row may change afterwards.
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = int(i) + 1;
            if (const auto* n = std::get_if<std::int64_t>(&params[i]))
                sqlite3_bind_int64(statement, index, *n);
            else if (const auto* d = std::get_if<double>(&params[i]))
                sqlite3_bind_double(statement, index, *d);
            else if (const auto* text = std::get_if<std::string>(&params[i]))
                sqlite3_bind_text(statement, index, text->c_str(), int(text->size()),
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(statement, index);
        }
    }
};

// Values become part of the statement's text here, so Literal and the array literals of Unnest are
// what keep a value from being read as SQL.
class GdalSqlBackend final : public WorkspaceSql::Backend
{
  public:
    using Backend::Backend;

    void Execute(const std::string& sql, const SqlValues& params) override
    {
        Run(Substitute(sql, params), nullptr);
    }

    std::vector<SqlValues> Query(const std::string& sql, const SqlValues& params) override
    {
        std::vector<SqlValues> rows;
        Run(Substitute(sql, params), &rows);
        return rows;
    }

    void InsertRows(const std::string& table, const std::vector<std::string>& columns,
                    const std::function<bool(SqlValues&)>& next) override
    {
        // Many rows per statement: each statement is a round trip to the server.
        constexpr std::size_t kRowsPerStatement = 500;
        std::string head = "INSERT INTO " + table + " (";
        for (std::size_t i = 0; i < columns.size(); ++i)
            head += (i ? ", " : "") + columns[i];
        head += ") VALUES ";
        std::string sql;
        std::size_t rows = 0;
        SqlValues row;
        while (next(row)) {
            sql += rows ? ", (" : "(";
            for (std::size_t i = 0; i < row.size(); ++i)
                sql += (i ? ", " : "") + Literal(row[i]);
            sql += ")";
            // With 1,200 rows two statements of 500 leave from here and the last 200 go after the
            // loop. With no rows nothing is sent.
            if (++rows == kRowsPerStatement) {
                Run(head + sql, nullptr);
                sql.clear();
                rows = 0;
            }
        }
        if (rows)
            Run(head + sql, nullptr);
    }

    void InsertColumns(const std::string& table, const std::vector<std::string>& columns,
                       const std::vector<SqlColumnType>& types,
                       std::vector<SqlValues>& rows) override
    {
        if (rows.empty())
            return;
        // For columns {A, B} the server gets INSERT INTO t (A, B) SELECT * FROM
        // unnest('{1,2}'::integer[], '{"x","y"}'::text[]). SELECT * relies on the arrays standing
        // in the order of columns.
        Run("INSERT INTO " + table + " (" + List(columns) + ") SELECT * FROM " +
                Unnest(table, columns, types, rows),
            nullptr);
    }

    void SendColumns(const std::string& table, const std::vector<std::string>& columns,
                     const std::vector<SqlColumnType>& types, std::vector<SqlValues>& rows) override
    {
        if (rows.empty())
            return;
        // The text is finished before Settle, so the statement sent earlier keeps running
        // meanwhile. It is a copy of the values, which lets the caller refill rows as soon as the
        // call returns.
        std::string sql = "INSERT INTO " + table + " (" + List(columns) + ") SELECT * FROM " +
                          Unnest(table, columns, types, rows);
        // The connection takes one statement at a time. Assigning over the old future would wait
        // as well, but would drop the exception it holds.
        m_w.Settle();
        // The task calls RunOn and not Run: Run settles first and would wait for the very future
        // this task has to fulfil.
        m_w.inFlight = std::async(std::launch::async,
                                  [&w = m_w, sql = std::move(sql)] { RunOn(w, sql, nullptr); });
    }

    std::int64_t UpdateColumns(const std::string& table, const std::vector<std::string>& columns,
                               const std::vector<SqlColumnType>& types,
                               std::vector<SqlValues>& rows) override
    {
        if (rows.empty())
            return 0;
        std::string set;
        for (std::size_t i = 1; i < columns.size(); ++i)
            set += (i > 1 ? ", " : "") + columns[i] + " = qv_v." + columns[i];
        std::vector<SqlValues> found;
        // The server joins the table to the unnested rows by key and counts what RETURNING gives.
        // For columns {ID, A} the middle part reads UPDATE t AS qv_t SET A = qv_v.A FROM
        // unnest(...) AS qv_v(ID, A) WHERE qv_t.ID = qv_v.ID. A key given twice writes its row
        // once and counts once.
        Run("WITH qv_u AS (UPDATE " + table + " AS qv_t SET " + set + " FROM " +
                Unnest(table, columns, types, rows) + " AS qv_v(" + List(columns) +
                ") WHERE qv_t." + columns.front() + " = qv_v." + columns.front() +
                " RETURNING 1) SELECT COUNT(*) FROM qv_u",
            &found);
        return found.empty() || !std::holds_alternative<std::int64_t>(found.front().front())
                   ? 0
                   : std::get<std::int64_t>(found.front().front());
    }

  private:
    std::int64_t Changes() override { return 0; }

    static std::string List(const std::vector<std::string>& columns)
    {
        std::string list;
        for (std::size_t i = 0; i < columns.size(); ++i)
            list += (i ? ", " : "") + columns[i];
        return list;
    }

    // The rows as one array literal per column, unnested back into rows by the server.
    static std::string Unnest(const std::string& table, const std::vector<std::string>& columns,
                              const std::vector<SqlColumnType>& types,
                              const std::vector<SqlValues>& rows)
    {
        // The loop below reads types by the index of the column, so the two lists must match in
        // length and order.
        if (types.size() != columns.size())
            throw Error(errors::kInvalidArgument, kSource,
                        "The columns of " + table + " and their types differ in number.");
        std::string sql = "unnest(";
        std::string array;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // A column of 7, Null and 9 becomes {7,NULL,9}. NULL without quotes is the array
            // syntax for a missing element.
            array.assign(1, '{');
            for (std::size_t r = 0; r < rows.size(); ++r) {
                if (r)
                    array += types[c].delimiter;
                // Each row has to hold a value for each column, in the same order.
                const SqlValue& value = rows[r][c];
                if (std::holds_alternative<std::monostate>(value))
                    array += "NULL";
                else if (const auto* n = std::get_if<std::int64_t>(&value))
                    array += std::to_string(*n);
                else if (const auto* d = std::get_if<double>(&value))
                    array += NumberLiteral(*d);
                else
                    AppendArrayText(array, std::get<std::string>(value));
            }
            array += '}';
            // The finished array is quoted once more as an SQL text. An apostrophe in an element
            // is dealt with there, so AppendArrayText has only the array syntax to mind.
            sql += (c ? ", " : "") + QuoteLiteral(array) + "::" + types[c].type + "[]";
        }
        return sql + ")";
    }

    // An element of an array literal: always quoted, so that no text reads as NULL or splits
    // at a delimiter; backslash and double quote escaped.
    static void AppendArrayText(std::string& array, const std::string& text)
    {
        array += '"';
        // Copies up to the next character to escape, then writes a backslash and that character:
        // a"b becomes "a\"b". An empty text gives "", which the server reads as an empty text and
        // not as Null.
        for (std::size_t at = 0;;) {
            const std::size_t next = text.find_first_of("\"\\", at);
            if (next == std::string::npos) {
                array.append(text, at, std::string::npos);
                break;
            }
            array.append(text, at, next - at);
            array += '\\';
            array += text[next];
            at = next + 1;
        }
        array += '"';
    }

    static std::string Substitute(const std::string& sql, const SqlValues& params)
    {
        std::string text;
        std::size_t next = 0;
        // Only the statement is searched for marks, not the values put in: A = ? AND B = ? with 1
        // and the text x? gives A = 1 AND B = 'x?'. The number of marks and values must agree
        // exactly.
        for (char c : sql) {
            if (c != '?') {
                text += c;
                continue;
            }
            if (next == params.size())
                throw Error(errors::kInvalidArgument, kSource,
                            "The statement has more parameters than values: " + sql);
            text += Literal(params[next++]);
        }
        if (next != params.size())
            throw Error(errors::kInvalidArgument, kSource,
                        "The statement has fewer parameters than values: " + sql);
        return text;
    }

    void Run(const std::string& sql, std::vector<SqlValues>* rows)
    {
        // A statement from SendColumns may still hold the connection on its own thread.
        m_w.Settle();
        RunOn(m_w, sql, rows);
    }
};

} // namespace

WorkspaceSql::WorkspaceSql(std::shared_ptr<Workspace> workspace) : m_workspace(std::move(workspace))
{
    WorkspaceImpl& w = m_workspace->Impl();
    switch (w.kind) {
    case WorkspaceKind::PersonalGeodatabase:
        m_backend = std::make_unique<SqliteBackend>(w);
        break;
    case WorkspaceKind::MultiUserDatabase:
        m_backend = std::make_unique<GdalSqlBackend>(w);
        break;
    // Fail throws, so no object comes to be without a backend.
    default:
        w.Fail(errors::kNotSupported,
               "The shapefile folder " + w.Describe() + " has no SQL for tables of its own.");
    }
}

// Defaulted here and not in the header, because unique_ptr needs the complete Backend to destroy
// it.
WorkspaceSql::~WorkspaceSql() = default;

SqlDialect WorkspaceSql::Dialect() const { return m_workspace->Impl().Dialect(); }

void WorkspaceSql::Execute(const std::string& sql, const SqlValues& params)
{
    // Inside a run the statement joins the run's transaction, begun here when it is the first
    // write.
    m_workspace->Impl().BeforeWrite();
    m_workspace->Impl().Touch();
    m_backend->Execute(sql, params);
}

std::vector<SqlValues> WorkspaceSql::Query(const std::string& sql, const SqlValues& params)
{
    // Neither BeforeWrite nor Touch is called here, so a statement that writes belongs in Execute.
    return m_backend->Query(sql, params);
}

void WorkspaceSql::InsertRows(const std::string& table, const std::vector<std::string>& columns,
                              const std::function<bool(SqlValues&)>& next)
{
    m_workspace->Impl().BeforeWrite();
    m_workspace->Impl().Touch();
    m_backend->InsertRows(table, columns, next);
}

std::vector<SqlColumnType> WorkspaceSql::ColumnTypes(const std::string& table)
{
    WorkspaceImpl& w = m_workspace->Impl();
    if (w.kind != WorkspaceKind::MultiUserDatabase)
        w.Fail(errors::kNotSupported, "Only a multi-user database names the types of columns.");
    // to_regclass gives Null for an unknown name, so a missing table shows as no rows and becomes
    // kNotFound below. Numbers above 0 leave out the system columns, and dropped columns keep a
    // catalogue row that has to be skipped. The order is the table's own, so a caller that writes
    // other columns picks its types by name.
    const auto found =
        // The type without its length or precision: a cast to "character varying(20)" would
        // cut a longer text short, where storing it into the column refuses it, as a row
        // stored alone is refused.
        Query("SELECT a.attname, format_type(a.atttypid, NULL), t.typdelim "
              "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
              "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped "
              "ORDER BY a.attnum",
              {table});
    if (found.empty())
        w.Fail(errors::kNotFound,
               "The table " + table + " does not exist in " + w.Describe() + ".");
    std::vector<SqlColumnType> types;
    for (const auto& row : found) {
        SqlColumnType column;
        column.name = std::get<std::string>(row[0]);
        column.type = std::get<std::string>(row[1]);
        const auto& delimiter = std::get<std::string>(row[2]);
        column.delimiter = delimiter.empty() ? ',' : delimiter.front();
        types.push_back(std::move(column));
    }
    return types;
}

void WorkspaceSql::InsertColumns(const std::string& table, const std::vector<std::string>& columns,
                                 const std::vector<SqlColumnType>& types,
                                 std::vector<SqlValues>& rows)
{
    m_workspace->Impl().BeforeWrite();
    m_workspace->Impl().Touch();
    m_backend->InsertColumns(table, columns, types, rows);
}

void WorkspaceSql::SendColumns(const std::string& table, const std::vector<std::string>& columns,
                               const std::vector<SqlColumnType>& types,
                               std::vector<SqlValues>& rows)
{
    m_workspace->Impl().BeforeWrite();
    m_workspace->Impl().Touch();
    m_backend->SendColumns(table, columns, types, rows);
}

std::int64_t WorkspaceSql::UpdateColumns(const std::string& table,
                                         const std::vector<std::string>& columns,
                                         const std::vector<SqlColumnType>& types,
                                         std::vector<SqlValues>& rows)
{
    m_workspace->Impl().BeforeWrite();
    m_workspace->Impl().Touch();
    return m_backend->UpdateColumns(table, columns, types, rows);
}

void WorkspaceSql::Atomic(const std::function<void()>& body)
{
    WorkspaceImpl& w = m_workspace->Impl();
    w.BeforeWrite();
    // A connection has one transaction at a time, so where one is open a savepoint is used
    // instead. This is read after BeforeWrite, which may have begun the run's transaction.
    const bool nested =
        w.editing || w.runTransaction || w.cursorTransactions > 0 || m_atomicDepth > 0;
    // The counter is the workspace's, so two WorkspaceSql objects on one workspace do not share a
    // savepoint name.
    const std::string savepoint = "qvgdb_sql_" + std::to_string(++w.savepointCounter);
    if (nested)
        w.Exec("SAVEPOINT " + savepoint);
    else
        w.Begin();
    // Raised while body runs, so that an Atomic inside it finds itself nested and takes a
    // savepoint.
    ++m_atomicDepth;
    try {
        body();
    } catch (...) {
        --m_atomicDepth;
        try {
            // ROLLBACK TO undoes the work but leaves the savepoint standing, so it has to be
            // released as well.
            if (nested) {
                w.Exec("ROLLBACK TO SAVEPOINT " + savepoint);
                w.Exec("RELEASE SAVEPOINT " + savepoint);
            } else {
                w.Rollback();
            }
        } catch (const std::exception&) {
            // The failure of the body is the one to report.
        }
        throw;
    }
    --m_atomicDepth;
    if (nested)
        w.Exec("RELEASE SAVEPOINT " + savepoint);
    else
        w.Commit();
}

bool WorkspaceSql::TableExists(std::string_view name)
{
    if (!IsPlainIdentifier(name))
        return false;
    // Both queries compare the name exactly, letter case included.
    const std::string sql =
        m_workspace->Impl().kind == WorkspaceKind::PersonalGeodatabase
            ? "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"
            : "SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
              "AND table_name = ?";
    return !Query(sql, {std::string(name)}).empty();
}

} // namespace platform::gdb
