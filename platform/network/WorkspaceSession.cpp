/*
 * Adapts the SQL interface of the network tables to a workspace's own database access. Parameters
 * pass through ToGdb on the way in, and result rows pass through Convert on the way out, which
 * turns each value into the type the caller asked for. Run surrounds the SQL calls so that a
 * failure names the workspace it came from. SqlSession::Atomic is the general version in plain SQL
 * statements; WorkspaceSession overrides it with the one of its WorkspaceSql. OpenWorkspace is the
 * way in, since the class itself is local to this file.
 */
#include "platform/com/Error.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceSql.h"
#include "platform/network/SqlSession.h"

#include <charconv>
#include <memory>
#include <string>

namespace platform::network::detail
{

namespace
{

constexpr const char* kSource = "NetworkStore";

// The last branch takes whatever is neither integer nor double as a string; std::get would throw
// if SqlRow values gained a further type without a branch here.
gdb::SqlValues ToGdb(const SqlRow& row)
{
    gdb::SqlValues values;
    values.reserve(row.size());
    for (const SqlValue& v : row) {
        if (const auto* n = std::get_if<std::int64_t>(&v))
            values.emplace_back(*n);
        else if (const auto* d = std::get_if<double>(&v))
            values.emplace_back(*d);
        else
            values.emplace_back(std::get<std::string>(v));
    }
    return values;
}

/// The network tables on the connection of the workspace itself, so that they are written in
/// the same transaction as the features: an edit session saves or discards both.
class WorkspaceSession final : public SqlSession
{
  public:
    explicit WorkspaceSession(std::shared_ptr<gdb::Workspace> workspace)
        : m_sql(std::move(workspace))
    {
    }

    void Execute(const std::string& sql) override
    {
        Run([&] { m_sql.Execute(sql); });
    }

    void Execute(const std::string& sql, const SqlRow& params) override
    {
        Run([&] { m_sql.Execute(sql, ToGdb(params)); });
    }

    std::vector<SqlRow> Query(const std::string& sql, const SqlRow& params,
                              const SqlTypes& types) override
    {
        std::vector<gdb::SqlValues> rows;
        Run([&] { rows = m_sql.Query(sql, ToGdb(params)); });
        std::vector<SqlRow> converted;
        converted.reserve(rows.size());
        for (const gdb::SqlValues& row : rows) {
            SqlRow out;
            out.reserve(types.size());
            // The length of types decides the width of the result: a shorter row is filled up with
            // default values, which Convert turns into 0, 0.0 or "", and surplus columns are
            // dropped.
            for (std::size_t i = 0; i < types.size(); ++i)
                out.push_back(Convert(i < row.size() ? row[i] : gdb::SqlValue{}, types[i]));
            converted.push_back(std::move(out));
        }
        return converted;
    }

    void BulkInsert(const std::string& table, const std::vector<std::string>& columns,
                    const std::function<bool(SqlRow&)>& next) override
    {
        // One row serves all calls of next, so it still holds the previous row's values when next
        // is called again; next has to replace them, not append.
        SqlRow row;
        Run([&] {
            m_sql.InsertRows(table, columns, [&](gdb::SqlValues& values) {
                if (!next(row))
                    return false;
                values = ToGdb(row);
                return true;
            });
        });
    }

    std::string TableName(const std::string& name) const override { return name; }
    std::string Describe() const override { return m_sql.GetWorkspace()->PathName(); }
    // Goes to m_sql without Run: the session calls made inside body already wrap their errors, and
    // a second wrapping would repeat the prefix.
    void Atomic(const std::function<void()>& body) override { m_sql.Atomic(body); }
    bool CreatesTablesOnWrite() const override { return true; }
    bool TableExists(const std::string& name) override
    {
        bool exists = false;
        Run([&] { exists = m_sql.TableExists(name); });
        return exists;
    }

  private:
    // Rethrows a platform error with its number kept, so that callers can still tell the cases
    // apart, and puts the workspace path before the description. Other exception types pass
    // through unchanged.
    template <class Body> void Run(Body&& body)
    {
        try {
            body();
        } catch (const Error& e) {
            throw Error(e.Number(), kSource,
                        "The network tables of " + Describe() +
                            " could not be used: " + e.Description());
        }
    }

    // Gives the value as the type letter says: 'i' an integer, 'd' a double, anything else text. A
    // value that holds none of the expected types becomes 0, 0.0 or "".
    SqlValue Convert(const gdb::SqlValue& value, char type) const
    {
        if (type == 'i') {
            if (const auto* n = std::get_if<std::int64_t>(&value))
                return *n;
            // The cast cuts off the fraction: 2.9 gives 2 and -2.9 gives -2.
            if (const auto* d = std::get_if<double>(&value))
                return std::int64_t(*d);
            if (const auto* text = std::get_if<std::string>(&value)) {
                std::int64_t n = 0;
                // Reads the leading number and ignores the rest: "12ab" gives 12. Text that does
                // not start with a number leaves n at 0, as the result code is not looked at.
                std::from_chars(text->data(), text->data() + text->size(), n);
                return n;
            }
            return std::int64_t(0);
        }
        if (type == 'd') {
            if (const auto* d = std::get_if<double>(&value))
                return *d;
            if (const auto* n = std::get_if<std::int64_t>(&value))
                return double(*n);
            if (const auto* text = std::get_if<std::string>(&value)) {
                double d = 0.0;
                std::from_chars(text->data(), text->data() + text->size(), d);
                return d;
            }
            return 0.0;
        }
        if (const auto* text = std::get_if<std::string>(&value))
            return *text;
        if (const auto* n = std::get_if<std::int64_t>(&value))
            return std::to_string(*n);
        return std::string();
    }

    gdb::WorkspaceSql m_sql;
};

} // namespace

void SqlSession::Atomic(const std::function<void()>& body)
{
    // COMMIT stands inside the try block, so a failing commit is rolled back like a failing body.
    // The bare throw at the end passes on the original exception, even when ROLLBACK fails with an
    // Error of its own.
    Execute("BEGIN");
    try {
        body();
        Execute("COMMIT");
    } catch (...) {
        try {
            Execute("ROLLBACK");
        } catch (const Error&) {
            // The first failure is the one worth reporting.
        }
        throw;
    }
}

std::unique_ptr<SqlSession> OpenWorkspace(std::shared_ptr<gdb::Workspace> workspace)
{
    return std::make_unique<WorkspaceSession>(std::move(workspace));
}

} // namespace platform::network::detail
