// SQLite behind platform::db: GeoPackages and plain ".sqlite" files.
#include "platform/com/Error.h"
#include "platform/db/Backends.h"

#include <filesystem>
#include <sqlite3.h>
#include <vector>

namespace platform::db::detail
{
namespace
{

// Another process writing the file is waited for this long before a statement gives up.
constexpr int kBusyTimeoutMs = 10'000;

// The value's own storage class picks the Variant, not the column's declared type, so one column
// can give an integer in one row and a text in the next. Text and blobs both take the default
// branch.
com::Variant ColumnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return com::Variant::Null();
    case SQLITE_INTEGER:
        return com::Variant(std::int64_t(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return com::Variant(sqlite3_column_double(statement, column));
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // The byte count is asked for after sqlite3_column_text, which may convert the value, so
        // it matches the text just fetched. Passing the length keeps zero bytes inside the value;
        // the copy is needed because SQLite's buffer lasts only until the next step, reset or
        // finalize.
        return com::Variant(
            std::string(text ? text : "", std::size_t(sqlite3_column_bytes(statement, column))));
    }
    }
}

// Owns one prepared statement from prepare to finalize. Values are bound on construction, then
// Step is called until it returns false; Rebind starts another run.
class Statement
{
  public:
    Statement(sqlite3* db, const std::string& database, const std::string& sql,
              const std::vector<com::Variant>& params)
        : m_database(database)
    {
        // The tail pointer is null, so only the first statement in the text is compiled and
        // anything after it is not run.
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_statement, nullptr) !=
            SQLITE_OK)
            Fail(m_database, "cannot run a statement", sqlite3_errmsg(db));
        BindAll(params);
    }

    /// Runs the prepared statement again with other values (a kept insert).
    void Rebind(const std::vector<com::Variant>& params)
    {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes first. Its return code only repeats an error of the last run, which Step has
        // already reported.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        BindAll(params);
    }
    /// Lets go of the rows and locks of the last run.
    void Reset() { sqlite3_reset(m_statement); }
    ~Statement() { sqlite3_finalize(m_statement); }
    // A copy would finalize the same handle twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    /// True while it gives a row.
    bool Step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            Fail(m_database, "cannot run a statement",
                 sqlite3_errmsg(sqlite3_db_handle(m_statement)));
        return false;
    }
    sqlite3_stmt* Handle() const { return m_statement; }

  private:
    void BindAll(const std::vector<com::Variant>& params)
    {
        // SQLite would read an unbound parameter as NULL without complaint, so a differing count
        // is refused before anything is bound: three values for "VALUES (?, ?)" fail with "3
        // values for 2 parameters".
        if (sqlite3_bind_parameter_count(m_statement) != int(params.size()))
            Fail(m_database, "cannot run a statement",
                 std::to_string(params.size()) + " values for " +
                     std::to_string(sqlite3_bind_parameter_count(m_statement)) + " parameters");
        // SQLite numbers parameters from 1, so params[0] goes to index 1.
        for (std::size_t i = 0; i < params.size(); ++i)
            Bind(int(i + 1), params[i]);
    }

    void Bind(int index, const com::Variant& value)
    {
        int rc = SQLITE_OK;
        // SQLite has no storage class for booleans or dates: they go in as 1 or 0 and as text, and
        // ColumnValue never gives a Boolean or Date back.
        switch (value.Type()) {
        case com::VariantType::Empty:
        case com::VariantType::Null:
            rc = sqlite3_bind_null(m_statement, index);
            break;
        case com::VariantType::Boolean:
            rc = sqlite3_bind_int64(m_statement, index, value.ToBoolean() ? 1 : 0);
            break;
        case com::VariantType::Integer:
        case com::VariantType::Long:
            rc = sqlite3_bind_int64(m_statement, index, value.ToLong());
            break;
        case com::VariantType::Single:
        case com::VariantType::Double:
            rc = sqlite3_bind_double(m_statement, index, value.ToDouble());
            break;
        case com::VariantType::Date: {
            const std::string text = IsoDateText(value.ToDate());
            // SQLITE_TRANSIENT makes SQLite take its own copy; the local string is gone before the
            // statement is stepped.
            rc = sqlite3_bind_text(m_statement, index, text.c_str(), int(text.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        case com::VariantType::String: {
            const std::string text = value.ToString();
            rc = sqlite3_bind_text(m_statement, index, text.c_str(), int(text.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        default:
            Fail(m_database, "cannot run a statement",
                 "a " + value.TypeName() + " cannot be stored");
        }
        if (rc != SQLITE_OK)
            Fail(m_database, "cannot run a statement", sqlite3_errstr(rc));
    }

    std::string m_database;
    sqlite3_stmt* m_statement = nullptr;
};

// A static recordset reads every row into memory at once and drops its statement; a forward one
// keeps the statement and stands on its current row. Both are on their first row, or at the end,
// once constructed, so a failure of the first step surfaces in the constructor.
class SqliteRecordset final : public Recordset
{
  public:
    SqliteRecordset(std::unique_ptr<Statement> statement, CursorKind kind)
        : m_statement(std::move(statement)), m_static(kind == CursorKind::Static)
    {
        sqlite3_stmt* handle = m_statement->Handle();
        // The names are copied first: CurrentRow counts its fields by them, and a static recordset
        // has no statement left to ask later.
        for (int i = 0; i < sqlite3_column_count(handle); ++i)
            m_names.emplace_back(sqlite3_column_name(handle, i));
        if (m_static) {
            while (m_statement->Step())
                m_rows.push_back(CurrentRow());
            // Finalizing here frees the read lock, so an open static recordset does not hold up
            // writers.
            m_statement.reset();
            m_eof = m_rows.empty();
        } else {
            m_eof = !m_statement->Step();
        }
    }

    bool IsEOF() const override { return m_eof; }
    void MoveNext() override
    {
        // Stepping a finished statement again would make SQLite restart it from the first row, so
        // the end has to be remembered here.
        if (m_eof)
            return;
        if (m_static)
            m_eof = ++m_position >= m_rows.size();
        else
            m_eof = !m_statement->Step();
    }
    void MoveFirst() override
    {
        if (!m_static)
            throw Error(errors::kInvalidArgument, kSource,
                        "A forward-only recordset cannot move back to its first row.");
        m_position = 0;
        m_eof = m_rows.empty();
    }
    std::int64_t RecordCount() const override
    {
        // A forward cursor cannot know its count without reading to the end, so it answers -1.
        return m_static ? std::int64_t(m_rows.size()) : -1;
    }
    int FieldCount() const override { return int(m_names.size()); }
    std::string FieldName(int index) const override { return m_names.at(std::size_t(index)); }
    com::Variant Value(int index) const override
    {
        // Past the end there is no current row: m_position may equal m_rows.size(), and SQLite's
        // column functions are undefined without a row.
        if (m_eof)
            throw Error(errors::kInvalidArgument, kSource, "The recordset is past its last row.");
        if (index < 0 || index >= FieldCount())
            throw Error(errors::kNotFound, kSource,
                        "The recordset has no field " + std::to_string(index) + ".");
        if (m_static)
            return m_rows[m_position][std::size_t(index)];
        return ColumnValue(m_statement->Handle(), index);
    }

  private:
    std::vector<com::Variant> CurrentRow() const
    {
        std::vector<com::Variant> row;
        for (int i = 0; i < FieldCount(); ++i)
            row.push_back(ColumnValue(m_statement->Handle(), i));
        return row;
    }

    // Null in a static recordset once its rows are loaded.
    std::unique_ptr<Statement> m_statement;
    bool m_static;
    bool m_eof = true;
    std::vector<std::string> m_names;
    std::vector<std::vector<com::Variant>> m_rows;
    std::size_t m_position = 0;
};

class SqliteConnection final : public Connection
{
  public:
    SqliteConnection(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}
    ~SqliteConnection() override { Close(); }

    std::string Describe() const override { return m_path; }
    bool IsOpen() const override { return m_db != nullptr; }
    // May be called repeatedly, and the destructor relies on that. The kept insert is finalized
    // before the handle is closed; sqlite3_close_v2 puts off the real close while a forward
    // recordset still holds a statement.
    void Close() override
    {
        m_insert.reset();
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    }

    std::int64_t Execute(const std::string& sql, const std::vector<com::Variant>& params) override
    {
        Record(sql, params);
        Statement statement(Db(), m_path, sql, params);
        // Any rows are stepped over and dropped, since a statement has finished its work only when
        // Step returns false.
        while (statement.Step()) {
        }
        return sqlite3_changes64(m_db);
    }
    std::unique_ptr<Recordset>
    Query(const std::string& sql, const std::vector<com::Variant>& params, CursorKind kind) override
    {
        Record(sql, params);
        return std::make_unique<SqliteRecordset>(
            std::make_unique<Statement>(Db(), m_path, sql, params), kind);
    }

    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // at the first write inside the transaction.
    void BeginTrans() override { Execute("BEGIN IMMEDIATE", {}); }
    void CommitTrans() override { Execute("COMMIT", {}); }
    void RollbackTrans() override { Execute("ROLLBACK", {}); }
    // Asks SQLite itself, so a transaction that SQLite rolled back on an error is not reported as
    // still open.
    bool InTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }

    std::vector<std::string> TableNames() override
    {
        std::vector<std::string> names;
        // An underscore in LIKE matches any character; escaped, it stands for itself. So
        // "sqlite_sequence" is left out while a table named "sqlites" is listed.
        auto rows = Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                          "'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                          {}, CursorKind::Forward);
        for (; !rows->IsEOF(); rows->MoveNext())
            names.push_back(rows->Value(0).ToString());
        return names;
    }
    std::vector<Column> Columns(const std::string& table) override
    {
        std::vector<Column> columns;
        auto rows = Query("SELECT name, type, \"notnull\" FROM pragma_table_info(?)", {table},
                          CursorKind::Forward);
        for (; !rows->IsEOF(); rows->MoveNext()) {
            std::string type = rows->Value(1).ToString();
            for (char& c : type)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            columns.push_back({rows->Value(0).ToString(), type, rows->Value(2).ToLong() == 0});
        }
        return columns;
    }

    void CheckWhole() override
    {
        // SQLite's quick check reads every page; its first finding is the reason.
        auto rows = Query("PRAGMA quick_check(1)", {}, CursorKind::Forward);
        // No row at all leaves the finding empty, which also counts as damage.
        const std::string finding = rows->IsEOF() ? std::string() : rows->Value(0).ToString();
        if (finding != "ok")
            Fail(m_path, "is damaged", finding);
    }

    std::int64_t Insert(const std::string& table, const std::vector<std::string>& columns,
                        const std::vector<com::Variant>& values) override
    {
        // Rows of one table come one after another in bulk: the statement is prepared once.
        if (m_insert && table == m_insertTable && columns == m_insertColumns) {
            Record(m_insertSql, values);
            // The kept statement matches on table and columns only; a different number of values
            // is caught by the count check in BindAll.
            m_insert->Rebind(values);
        } else {
            std::string sql = InsertSql(table, columns, values.size());
            Record(sql, values);
            // If preparing the new statement throws, m_insert stays null, so the old table and
            // columns still in the fields below cannot match on the next call.
            m_insert.reset();
            m_insert = std::make_unique<Statement>(Db(), m_path, sql, values);
            m_insertSql = std::move(sql);
            m_insertTable = table;
            m_insertColumns = columns;
        }
        while (m_insert->Step()) {
        }
        m_insert->Reset();
        return sqlite3_last_insert_rowid(m_db);
    }

  private:
    sqlite3* Db() const
    {
        if (!m_db)
            throw Error(errors::kInvalidArgument, kSource,
                        "The connection to " + m_path + " is closed.");
        return m_db;
    }

    // Null once closed; methods that prepare a statement go through Db(), which throws then.
    sqlite3* m_db;
    std::string m_path;
    std::unique_ptr<Statement> m_insert;
    std::string m_insertSql;
    std::string m_insertTable;
    std::vector<std::string> m_insertColumns;
};

} // namespace

std::unique_ptr<Connection> OpenSqlite(const std::string& path, bool writable)
{
    std::error_code ec;
    // Only a writable open creates a missing file. The error_code overload turns a failed lookup
    // into "does not exist" instead of a filesystem exception.
    if (!writable && !std::filesystem::is_regular_file(path, ec))
        throw Error(errors::kNotFound, kSource, "The database " + path + " does not exist.");
    sqlite3* db = nullptr;
    const int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which must be closed. The message is copied
        // first because its memory belongs to that handle; without a handle the text comes from
        // the code alone.
        const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        Fail(path, "cannot be opened", reason);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // The connection owns the handle from here on, so an exception from the check below closes it.
    auto connection = std::make_unique<SqliteConnection>(db, path);
    // A file that is no database fails here rather than at the first statement of a caller.
    connection->TableNames();
    return connection;
}

} // namespace platform::db::detail
