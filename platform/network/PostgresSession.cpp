/*
 * Implements SqlSession over one libpq connection, which the constructor opens and the object
 * closes when destroyed. Statements with parameters pass through Run, which sends the values as
 * text, and Check then takes ownership of the result and turns a failure into an Error by way of
 * Fail. Query converts the text that comes back by the caller's type letters, while BulkInsert
 * streams rows through COPY and does its own escaping. No method opens a transaction by itself.
 */
#include "platform/com/Error.h"
#include "platform/network/SqlSession.h"

#include <charconv>
#include <cstdlib>
#include <libpq-fe.h>
#include <memory>
#include <string>

namespace platform::network::detail
{

namespace
{

constexpr const char* kSource = "NetworkStore";

// Doubles inner quotes, so a"b becomes "a""b"; quoting also keeps upper case, which PostgreSQL
// would otherwise fold to lower.
std::string Quoted(const std::string& identifier)
{
    std::string quoted = "\"";
    for (char c : identifier)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string Text(const SqlValue& value)
{
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&value)) {
        // to_chars without a precision writes the shortest text that reads back as the same
        // double, at most 24 characters, and ignores the locale.
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *d).ptr;
        return std::string(buffer, end);
    }
    return std::get<std::string>(value);
}

/// "?" to "$1", "$2"...; our statements carry no "?" inside literals.
std::string Numbered(const std::string& sql)
{
    std::string out;
    int n = 0;
    for (char c : sql)
        out += c == '?' ? "$" + std::to_string(++n) : std::string(1, c);
    return out;
}

class PostgresSession final : public SqlSession
{
  public:
    PostgresSession(const std::string& connection, std::string schema)
        : m_schema(std::move(schema)), m_conn(PQconnectdb(connection.c_str()))
    {
        // PQconnectdb returns null only when memory runs out; other failures show in the status.
        // m_conn already owns the connection, so throwing here still closes it.
        if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK)
            throw Error(errors::kDatabase, kSource,
                        "The PostgreSQL database cannot be reached: " +
                            std::string(m_conn ? PQerrorMessage(m_conn.get()) : "out of memory"));
        // Comes first so that the notice PostgreSQL raises for a schema that already exists is not
        // sent.
        Execute("SET client_min_messages TO warning");
        Execute("CREATE SCHEMA IF NOT EXISTS " + Quoted(m_schema));
    }

    // PQexec accepts several statements separated by semicolons; the overload with parameters
    // takes only one.
    void Execute(const std::string& sql) override { Check(PQexec(m_conn.get(), sql.c_str())); }

    void Execute(const std::string& sql, const SqlRow& params) override { Check(Run(sql, params)); }

    // Reads as many columns as types has letters: 'i' gives an integer, 'd' a double, anything
    // else a string. A NULL arrives as empty text and so becomes 0, 0.0 or "".
    std::vector<SqlRow> Query(const std::string& sql, const SqlRow& params,
                              const SqlTypes& types) override
    {
        Result result = Check(Run(sql, params));
        std::vector<SqlRow> rows;
        const int count = PQntuples(result.get());
        for (int r = 0; r < count; ++r) {
            SqlRow row;
            for (std::size_t i = 0; i < types.size(); ++i) {
                const char* text = PQgetvalue(result.get(), r, int(i));
                if (types[i] == 'i')
                    row.emplace_back(std::int64_t(std::strtoll(text, nullptr, 10)));
                else if (types[i] == 'd')
                    row.emplace_back(std::strtod(text, nullptr));
                else
                    row.emplace_back(std::string(text));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Calls next until it returns false. The same row object is passed each time without being
    // cleared, so next has to replace its contents.
    void BulkInsert(const std::string& table, const std::vector<std::string>& columns,
                    const std::function<bool(SqlRow&)>& next) override
    {
        std::string sql = "COPY " + TableName(table) + " (";
        for (std::size_t i = 0; i < columns.size(); ++i)
            sql += (i ? ", " : "") + columns[i];
        sql += ") FROM STDIN";
        Result start(PQexec(m_conn.get(), sql.c_str()));
        if (PQresultStatus(start.get()) != PGRES_COPY_IN)
            Fail(PQerrorMessage(m_conn.get()));
        std::string buffer;
        SqlRow row;
        auto flush = [&] {
            if (!buffer.empty() &&
                PQputCopyData(m_conn.get(), buffer.data(), int(buffer.size())) != 1)
                Fail(PQerrorMessage(m_conn.get()));
            buffer.clear();
        };
        while (next(row)) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i)
                    buffer += '\t';
                // In COPY text a tab ends a field and a newline ends a row, so both are escaped,
                // as is the backslash: a value \N goes out as \\N and stays text instead of
                // turning into NULL.
                for (char c : Text(row[i])) {
                    if (c == '\\' || c == '\t' || c == '\n' || c == '\r')
                        buffer += '\\';
                    buffer += c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : c;
                }
            }
            buffer += '\n';
            // Tested after whole rows, so the buffer passes 1 MiB by at most one row.
            if (buffer.size() > (1 << 20))
                flush();
        }
        flush();
        if (PQputCopyEnd(m_conn.get(), nullptr) != 1)
            Fail(PQerrorMessage(m_conn.get()));
        // Sending the end only finishes the stream; whether the server accepted the rows is known
        // from this result.
        Check(PQgetResult(m_conn.get()));
        // libpq takes no new command until PQgetResult has returned null.
        while (PGresult* rest = PQgetResult(m_conn.get()))
            PQclear(rest);
    }

    std::string TableName(const std::string& name) const override
    {
        return Quoted(m_schema) + "." + Quoted(name);
    }

    bool TableExists(const std::string& name) override
    {
        // The names are compared as values, hence unquoted, unlike in TableName.
        return !Query("SELECT 1 FROM information_schema.tables WHERE table_schema = ? AND "
                      "table_name = ?",
                      {m_schema, name}, "i")
                    .empty();
    }
    std::string Describe() const override
    {
        return "the PostgreSQL schema " + m_schema + " of database " + PQdb(m_conn.get());
    }

  private:
    struct Finish {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    struct Clear {
        void operator()(PGresult* r) const { PQclear(r); }
    };
    using Result = std::unique_ptr<PGresult, Clear>;

    [[noreturn]] void Fail(const std::string& reason) const
    {
        // libpq messages end in a newline; trimming it and any full stop lets the sentence below
        // close with a single one.
        std::string text = reason;
        while (!text.empty() && (text.back() == '\n' || text.back() == '.'))
            text.pop_back();
        throw Error(errors::kDatabase, kSource,
                    "The network tables of " + Describe() + " could not be used: " + text + ".");
    }

    PGresult* Run(const std::string& sql, const SqlRow& params)
    {
        std::vector<std::string> texts;
        for (const SqlValue& value : params)
            texts.push_back(Text(value));
        // Pointers are taken only once texts is complete, since its growth could move the strings
        // they point into.
        std::vector<const char*> values;
        for (const std::string& text : texts)
            values.push_back(text.c_str());
        // With no parameter types given, the server infers them from the statement; the final 0
        // asks for results as text.
        return PQexecParams(m_conn.get(), Numbered(sql).c_str(), int(values.size()), nullptr,
                            values.data(), nullptr, nullptr, 0);
    }

    Result Check(PGresult* raw)
    {
        // Owned before the status is examined, so the result is freed even when Fail throws. A
        // null result counts as a fatal error, and a COPY start would be refused, which is why
        // BulkInsert tests that status itself.
        Result result(raw);
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            Fail(PQerrorMessage(m_conn.get()));
        return result;
    }

    std::string m_schema;
    std::unique_ptr<PGconn, Finish> m_conn;
};

} // namespace

std::unique_ptr<SqlSession> OpenPostgres(const std::string& connection, const std::string& schema)
{
    return std::make_unique<PostgresSession>(connection, schema);
}

} // namespace platform::network::detail
