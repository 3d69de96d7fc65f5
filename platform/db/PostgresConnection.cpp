// PostgreSQL behind platform::db, through libpq.
#include "platform/com/Error.h"
#include "platform/db/Backends.h"

#include <libpq-fe.h>
#include <memory>
#include <vector>

namespace platform::db::detail
{
namespace
{

// Type identifiers of pg_type that come back as numbers or Booleans.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// "?" marks outside quotes become "$1", "$2", ... in order.
std::string NumberedParameters(const std::string& sql)
{
    std::string out;
    int n = 0;
    char quote = 0;
    for (const char c : sql) {
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += "$" + std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

// The text of a value as a parameter; none for Null.
std::optional<std::string> ParameterText(const com::Variant& value)
{
    switch (value.Type()) {
    case com::VariantType::Empty:
    case com::VariantType::Null:
        return std::nullopt;
    case com::VariantType::Boolean:
        return value.ToBoolean() ? "true" : "false";
    case com::VariantType::Integer:
    case com::VariantType::Long:
        return std::to_string(value.ToLong());
    case com::VariantType::Single:
    case com::VariantType::Double: {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", value.ToDouble());
        return std::string(text);
    }
    case com::VariantType::Date:
        return IsoDateText(value.ToDate());
    case com::VariantType::String:
        return value.ToString();
    default:
        throw Error(errors::kInvalidArgument, kSource,
                    "A " + value.TypeName() + " cannot be stored in a database.");
    }
}

com::Variant CellValue(const PGresult* result, int row, int column)
{
    if (PQgetisnull(result, row, column))
        return com::Variant::Null();
    const std::string text = PQgetvalue(result, row, column);
    switch (PQftype(result, column)) {
    case kBool:
        return com::Variant(text == "t");
    case kInt2:
    case kInt4:
    case kInt8:
        return com::Variant(std::int64_t(std::stoll(text)));
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return com::Variant(std::stod(text));
    default:
        return com::Variant(text);
    }
}

class PostgresRecordset final : public Recordset
{
  public:
    PostgresRecordset(ResultPtr result, CursorKind kind)
        : m_result(std::move(result)), m_static(kind == CursorKind::Static)
    {
    }
    bool IsEOF() const override { return m_row >= PQntuples(m_result.get()); }
    void MoveNext() override
    {
        if (!IsEOF())
            ++m_row;
    }
    void MoveFirst() override
    {
        if (!m_static)
            throw Error(errors::kInvalidArgument, kSource,
                        "A forward-only recordset cannot move back to its first row.");
        m_row = 0;
    }
    std::int64_t RecordCount() const override { return m_static ? PQntuples(m_result.get()) : -1; }
    int FieldCount() const override { return PQnfields(m_result.get()); }
    std::string FieldName(int index) const override { return PQfname(m_result.get(), index); }
    com::Variant Value(int index) const override
    {
        if (IsEOF())
            throw Error(errors::kInvalidArgument, kSource, "The recordset is past its last row.");
        if (index < 0 || index >= FieldCount())
            throw Error(errors::kNotFound, kSource,
                        "The recordset has no field " + std::to_string(index) + ".");
        return CellValue(m_result.get(), m_row, index);
    }

  private:
    ResultPtr m_result;
    bool m_static;
    int m_row = 0;
};

class PostgresConnection final : public Connection
{
  public:
    PostgresConnection(PGconn* conn, std::string schema, std::string describe)
        : m_conn(conn), m_schema(std::move(schema)), m_describe(std::move(describe))
    {
    }
    ~PostgresConnection() override { Close(); }

    std::string Describe() const override { return m_describe; }
    bool IsOpen() const override { return m_conn != nullptr; }
    void Close() override
    {
        if (m_conn) {
            PQfinish(m_conn);
            m_conn = nullptr;
        }
    }

    std::int64_t Execute(const std::string& sql, const std::vector<com::Variant>& params) override
    {
        Record(sql, params);
        const auto result = Run(sql, params);
        const char* changed = PQcmdTuples(result.get());
        return changed && *changed ? std::stoll(changed) : 0;
    }
    std::unique_ptr<Recordset>
    Query(const std::string& sql, const std::vector<com::Variant>& params, CursorKind kind) override
    {
        Record(sql, params);
        return std::make_unique<PostgresRecordset>(Run(sql, params), kind);
    }
    std::int64_t Insert(const std::string& table, const std::vector<std::string>& columns,
                        const std::vector<com::Variant>& values) override
    {
        std::string sql = InsertSql(table, columns, values.size());
        const std::string key = PrimaryKey(table);
        if (key.empty()) {
            Execute(sql, values);
            return 0;
        }
        sql += " RETURNING " + Quote(key);
        Record(sql, values);
        const auto result = Run(sql, values);
        if (PQntuples(result.get()) != 1 || PQgetisnull(result.get(), 0, 0))
            return 0;
        return CellValue(result.get(), 0, 0).ToDouble() >= 0
                   ? std::int64_t(CellValue(result.get(), 0, 0).ToDouble())
                   : 0;
    }

    void BeginTrans() override { Execute("BEGIN", {}); }
    void CommitTrans() override { Execute("COMMIT", {}); }
    void RollbackTrans() override { Execute("ROLLBACK", {}); }
    bool InTransaction() const override
    {
        return m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE;
    }

    std::vector<std::string> TableNames() override
    {
        std::vector<std::string> names;
        auto rows = Query("SELECT table_name FROM information_schema.tables WHERE table_schema "
                          "= ? AND table_type = 'BASE TABLE' ORDER BY table_name",
                          {m_schema}, CursorKind::Forward);
        for (; !rows->IsEOF(); rows->MoveNext())
            names.push_back(rows->Value(0).ToString());
        return names;
    }
    std::vector<Column> Columns(const std::string& table) override
    {
        std::vector<Column> columns;
        auto rows = Query("SELECT column_name, upper(data_type), is_nullable FROM "
                          "information_schema.columns WHERE table_schema = ? AND table_name = ? "
                          "ORDER BY ordinal_position",
                          {m_schema, table}, CursorKind::Forward);
        for (; !rows->IsEOF(); rows->MoveNext())
            columns.push_back({rows->Value(0).ToString(), rows->Value(1).ToString(),
                               rows->Value(2).ToString() == "YES"});
        return columns;
    }

  private:
    ResultPtr Run(const std::string& sql, const std::vector<com::Variant>& params)
    {
        if (!m_conn)
            throw Error(errors::kInvalidArgument, kSource,
                        "The connection to " + m_describe + " is closed.");
        std::vector<std::optional<std::string>> texts;
        for (const auto& value : params)
            texts.push_back(ParameterText(value));
        std::vector<const char*> values;
        for (const auto& text : texts)
            values.push_back(text ? text->c_str() : nullptr);
        const std::string numbered = NumberedParameters(sql);
        ResultPtr result(PQexecParams(m_conn, numbered.c_str(), int(values.size()), nullptr,
                                      values.data(), nullptr, nullptr, 0),
                         &PQclear);
        const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            Fail(m_describe, "cannot run a statement",
                 result ? PQresultErrorMessage(result.get()) : PQerrorMessage(m_conn));
        return result;
    }

    // The one column of the table's primary key, "" when it has none or several.
    std::string PrimaryKey(const std::string& table)
    {
        auto rows = Query("SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
                          "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_attribute a ON "
                          "a.attrelid = c.oid AND a.attnum = ANY(i.indkey) WHERE i.indisprimary "
                          "AND n.nspname = ? AND c.relname = ?",
                          {m_schema, table}, CursorKind::Static);
        return rows->RecordCount() == 1 ? rows->Value(0).ToString() : std::string();
    }

    PGconn* m_conn;
    std::string m_schema;
    std::string m_describe;
};

} // namespace

std::unique_ptr<Connection> OpenPostgres(const std::string& conninfo, const std::string& schema,
                                         const std::string& describe, bool writable)
{
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const std::string reason = conn ? PQerrorMessage(conn) : "out of memory";
        PQfinish(conn);
        Fail(describe, "cannot be reached", reason);
    }
    // The server's notices ("drop cascades to ...") are no concern of the user's.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    auto connection = std::make_unique<PostgresConnection>(conn, schema, describe);
    // The schema is searched first; names are quoted by the server, never pasted.
    char* quoted = PQescapeIdentifier(conn, schema.c_str(), schema.size());
    const std::string search =
        std::string("SET search_path TO ") + (quoted ? quoted : "public") + ", public";
    PQfreemem(quoted);
    connection->Execute(search, {});
    if (!writable)
        connection->Execute("SET default_transaction_read_only = on", {});
    return connection;
}

} // namespace platform::db::detail
