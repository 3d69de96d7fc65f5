/*
 * Runs the network store's SQL on one GeoPackage file through the SQLite C API. The constructor
 * opens the file and checks its application id before the session can be used. Calls with
 * parameters go through Prepare, Bind and sqlite3_step, and SQLite's complaints end in Fail, which
 * throws them as an Error. Statements are locals, finalized on return or throw and so before the
 * connection they belong to is closed.
 */
#include "platform/com/Error.h"
#include "platform/network/SqlSession.h"

#include <memory>
#include <sqlite3.h>
#include <string>

namespace platform::network::detail
{

namespace
{

constexpr const char* kSource = "NetworkStore";

class SqliteSession final : public SqlSession
{
  public:
    explicit SqliteSession(std::string path) : m_path(std::move(path))
    {
        sqlite3* db = nullptr;
        // SQLite can hand back a handle even when opening fails, so m_db takes it before the
        // result is checked and the throw still closes it. The flags lack SQLITE_OPEN_CREATE: a
        // missing file is an error and is not created.
        const int rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        m_db.reset(db);
        if (rc != SQLITE_OK)
            throw Error(errors::kIo, kSource,
                        "The GeoPackage " + m_path + " cannot be opened: " +
                            (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ".");
        // Waits up to 10 seconds for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(db, 10000);
        const auto id = Query("PRAGMA application_id", {}, "i");
        if (id.empty() || std::get<std::int64_t>(id[0][0]) != 0x47504B47)
            throw Error(errors::kInvalidArgument, kSource, m_path + " is not a GeoPackage.");
    }

    void Execute(const std::string& sql) override
    {
        char* message = nullptr;
        if (sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // Copied before the buffer is freed, because Fail throws and nothing after it would
            // run.
            const std::string text = message ? message : "unknown error";
            sqlite3_free(message);
            Fail(text);
        }
    }

    void Execute(const std::string& sql, const SqlRow& params) override
    {
        Statement statement = Prepare(sql);
        Bind(statement.get(), params);
        // A statement that yields a row stops at SQLITE_ROW and counts as failed here; SELECTs
        // belong in Query.
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            Fail(sqlite3_errmsg(m_db.get()));
    }

    std::vector<SqlRow> Query(const std::string& sql, const SqlRow& params,
                              const SqlTypes& types) override
    {
        Statement statement = Prepare(sql);
        Bind(statement.get(), params);
        std::vector<SqlRow> rows;
        for (;;) {
            const int rc = sqlite3_step(statement.get());
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                Fail(sqlite3_errmsg(m_db.get()));
            SqlRow row;
            // The letters decide how many columns are read and how: "id" reads column 0 as an
            // integer and column 1 as a double. SQLite gives 0 for a NULL in either.
            for (std::size_t i = 0; i < types.size(); ++i) {
                const int column = int(i);
                if (types[i] == 'i')
                    row.emplace_back(std::int64_t(sqlite3_column_int64(statement.get(), column)));
                else if (types[i] == 'd')
                    row.emplace_back(sqlite3_column_double(statement.get(), column));
                else {
                    // A NULL becomes an empty string. The text is copied at once because the next
                    // step invalidates the pointer.
                    const auto* text = sqlite3_column_text(statement.get(), column);
                    row.emplace_back(text ? std::string(reinterpret_cast<const char*>(text)) : "");
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void BulkInsert(const std::string& table, const std::vector<std::string>& columns,
                    const std::function<bool(SqlRow&)>& next) override
    {
        std::string sql = "INSERT INTO " + TableName(table) + " (";
        std::string marks;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? ", " : "") + columns[i];
            marks += i ? ", ?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        // Compiled once for all rows; columns a and b give "(a, b) VALUES (?, ?)". No transaction
        // is opened here, so unless the caller holds one, rows inserted before a failure stay.
        Statement statement = Prepare(sql);
        SqlRow row;
        while (next(row)) {
            Bind(statement.get(), row);
            if (sqlite3_step(statement.get()) != SQLITE_DONE)
                Fail(sqlite3_errmsg(m_db.get()));
            sqlite3_reset(statement.get());
        }
    }

    std::string TableName(const std::string& name) const override { return name; }
    std::string Describe() const override { return "the GeoPackage " + m_path; }
    bool TableExists(const std::string& name) override
    {
        return !Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name}, "i")
                    .empty();
    }

  private:
    struct CloseDb {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    struct Finalize {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

    // Taking the reason as a string copies SQLite's message before unwinding finalizes the
    // statement.
    [[noreturn]] void Fail(const std::string& reason) const
    {
        throw Error(errors::kDatabase, kSource,
                    "The network tables of " + Describe() + " could not be used: " + reason + ".");
    }

    // Compiles only the first statement of the text; scripts of several go through the Execute
    // without parameters.
    Statement Prepare(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            Fail(sqlite3_errmsg(m_db.get()));
        return Statement(statement);
    }

    void Bind(sqlite3_stmt* statement, const SqlRow& params)
    {
        // A stepped statement must be reset before it takes new bindings. The reset keeps the old
        // ones, so a shorter row would leave the last parameters as they were.
        sqlite3_reset(statement);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = int(i) + 1;
            if (const auto* n = std::get_if<std::int64_t>(&params[i]))
                sqlite3_bind_int64(statement, index, *n);
            else if (const auto* d = std::get_if<double>(&params[i]))
                sqlite3_bind_double(statement, index, *d);
            else {
                const std::string& text = std::get<std::string>(params[i]);
                // SQLITE_TRANSIENT makes SQLite keep its own copy, so the caller's row may change
                // afterwards.
                sqlite3_bind_text(statement, index, text.c_str(), int(text.size()),
                                  SQLITE_TRANSIENT);
            }
        }
    }

    std::string m_path;
    std::unique_ptr<sqlite3, CloseDb> m_db;
};

} // namespace

std::unique_ptr<SqlSession> OpenSqlite(const std::string& path)
{
    return std::make_unique<SqliteSession>(path);
}

} // namespace platform::network::detail
