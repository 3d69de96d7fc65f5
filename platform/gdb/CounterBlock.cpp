// Workspace::ReserveCounterBlock: raising a counter row atomically, across processes, in each
// kind of store; and the list of the process's edit sessions it needs for that.
#include "platform/com/Error.h"
#include "platform/gdb/FolderDatasets.h"
#include "platform/gdb/RunWorkspace.h"
#include "platform/gdb/SqlText.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"
#include "platform/sys/FileLock.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <libpq-fe.h>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace platform::gdb
{

namespace fs = std::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;
using Text = std::optional<std::string>; // a column's value, nullopt for Null

std::mutex& EditingMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The sessions of files and folders this process has open, whatever object holds them.
std::vector<WorkspaceImpl*>& EditingList()
{
    static std::vector<WorkspaceImpl*> list;
    return list;
}

// A run's workspace counts as a session: its transaction holds the store until the run ends.
WorkspaceImpl* EditingSessionOf(const WorkspaceImpl& store)
{
    if (store.editing || store.inRun)
        return const_cast<WorkspaceImpl*>(&store);
    const std::string identity = store.StoreIdentity();
    std::lock_guard lock(EditingMutex());
    for (WorkspaceImpl* open : EditingList())
        if ((open->editing || open->inRun) && open->kind == store.kind &&
            open->StoreIdentity() == identity)
            return open;
    return nullptr;
}

std::string Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool IsNumber(FieldType type)
{
    return type == FieldType::SmallInteger || type == FieldType::Integer ||
           type == FieldType::Single || type == FieldType::Double;
}

// A table's name and its fields' names as the store writes them, checked for their use.
class ResolvedTable
{
  public:
    ResolvedTable(WorkspaceImpl& w, std::string_view table) : m_w(w)
    {
        CheckPlain(table);
        m_schema = w.Schema(table);
    }
    const std::string& Name() const { return m_schema->name; }
    std::string Order() const
    {
        return m_w.kind != WorkspaceKind::ShapefileFolder && m_schema->oidIndex >= 0
                   ? m_schema->oidColumnSql
                   : std::string();
    }
    std::string Field(std::string_view name, bool number) const
    {
        CheckPlain(name);
        const int index = m_schema->fields.FindField(name);
        if (index < 0 ||
            m_schema->sources[static_cast<std::size_t>(index)].kind != FieldSourceKind::Attribute)
            m_w.Fail(errors::kNotFound, "The table \"" + Name() + "\" of " + m_w.Describe() +
                                            " has no field \"" + std::string(name) + "\".");
        const gdb::Field& found = m_schema->fields[index];
        if (number ? !IsNumber(found.type) : found.type != FieldType::String)
            m_w.Fail(errors::kTypeMismatch, "The field \"" + found.name + "\" of \"" + Name() +
                                                "\" in " + m_w.Describe() + " cannot hold " +
                                                (number ? "a counter: it is not a number field."
                                                        : "keys: it is no "
                                                          "text field."));
        return m_schema->sources[static_cast<std::size_t>(index)].column;
    }

  private:
    void CheckPlain(std::string_view name) const
    {
        if (!IsPlainIdentifier(name))
            m_w.Fail(errors::kInvalidArgument, "No counter can be raised in " + m_w.Describe() +
                                                   ": \"" + std::string(name) +
                                                   "\" is not a plain table or field name.");
    }

    WorkspaceImpl& m_w;
    std::shared_ptr<const TableSchema> m_schema;
};

// The counter table with its key and counter fields.
struct Counter {
    std::string table;
    std::string key;
    std::string counter;
};

// Where the key of a name is found, with the names to find trimmed and in upper case.
struct Lookup {
    std::string table;
    std::string name;
    std::string key;
    std::string order; // the object-id column ("" in a shapefile folder: file order)
    std::vector<std::string> names;
    std::string fallback;
};

// What one reservation needs: the counter, the block, and the key or how to find it.
struct Request {
    Counter counter;
    std::optional<Lookup> lookup;
    std::string key; // the key itself, or the look-up's result once found
    std::int64_t n = 0;
    std::int64_t limit = 0;
    std::chrono::milliseconds timeout{0};
};

// The key a look-up found (the first matching row's, or nothing), or the fallback.
std::string KeyOf(const Lookup& lookup, const Text& found)
{
    const std::string key = found ? Upper(Trimmed(*found)) : std::string();
    return key.empty() ? lookup.fallback : key;
}

// SQL of the look-up; mark(i) writes the i-th parameter (from 1), blanks the trimmed characters.
std::string LookupStatement(const Lookup& lookup, const std::string& table,
                            const std::function<std::string(std::size_t)>& mark,
                            const std::string& trim, const std::string& blanks)
{
    std::string list;
    for (std::size_t i = 0; i < lookup.names.size(); ++i)
        list += (i ? ", " : "") + mark(i + 1);
    const auto cleaned = [&](const std::string& field) {
        return "upper(" + trim + "(" + QuoteIdentifier(field) + ", " + blanks + "))";
    };
    return "SELECT " + cleaned(lookup.key) + " FROM " + table + " WHERE " + cleaned(lookup.name) +
           " IN (" + list + ")" + (lookup.order.empty() ? "" : " ORDER BY " + lookup.order) +
           " LIMIT 1";
}

std::string UpdateStatement(const Counter& counter, const std::string& table,
                            const std::string& nMark, const std::string& keyMark)
{
    const std::string value = QuoteIdentifier(counter.counter);
    return "UPDATE " + table + " SET " + value + " = " + value + " + " + nMark + " WHERE upper(" +
           QuoteIdentifier(counter.key) + ") = upper(" + keyMark + ") RETURNING " + value;
}

std::string DurationText(std::chrono::milliseconds timeout)
{
    const auto ms = timeout.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

[[noreturn]] void FailBusy(const WorkspaceImpl& w, std::chrono::milliseconds timeout)
{
    w.Fail(errors::kDatabase, "The counters of " + w.Describe() + " stayed busy for " +
                                  DurationText(timeout) +
                                  " (another program is writing to them); no identifiers were "
                                  "reserved.");
}

// The counters the UPDATE raised (one per row holding the key) checked: the new value of the
// one row, or nullopt when no row holds the key. Throws otherwise; the caller undoes the
// update then.
std::optional<std::int64_t> CheckRaised(const WorkspaceImpl& w, const Request& request,
                                        const std::vector<Text>& raised)
{
    if (raised.empty())
        return std::nullopt;
    const std::string where =
        "the key \"" + request.key + "\" of \"" + request.counter.table + "\" in " + w.Describe();
    const std::string none = "; no identifiers were reserved.";
    if (raised.size() > 1)
        w.Fail(errors::kDatabase, std::to_string(raised.size()) + " rows hold " + where + none);
    if (!raised.front())
        w.Fail(errors::kInvalidUseOfNull,
               "The counter \"" + request.counter.counter + "\" of " + where + " is Null" + none);
    char* end = nullptr;
    const double last = std::strtod(raised.front()->c_str(), &end);
    if (end == raised.front()->c_str() || last != std::floor(last))
        w.Fail(errors::kTypeMismatch, "The counter \"" + request.counter.counter + "\" of " +
                                          where + " is not a whole number" + none);
    if (last > static_cast<double>(request.limit))
        w.Fail(errors::kOverflow, "A block of " + std::to_string(request.n) +
                                      " would take the counter \"" + request.counter.counter +
                                      "\" of " + where + " past " + std::to_string(request.limit) +
                                      none);
    return static_cast<std::int64_t>(last);
}

// ---- GeoPackage ----------------------------------------------------------------------------

struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// Runs a statement with text parameters to its end, waiting out a busy store until the
// deadline; gives the first column of its rows, or nullopt when the store stayed busy.
std::optional<std::vector<Text>> StepSqlite(const WorkspaceImpl& w, sqlite3* db,
                                            const std::string& sql,
                                            const std::vector<std::string>& params,
                                            Clock::time_point deadline)
{
    for (;;) {
        Statement statement;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement.handle, nullptr) != SQLITE_OK)
            w.Fail(errors::kDatabase, "The counter of " + w.Describe() +
                                          " cannot be raised: " + sqlite3_errmsg(db) + ".");
        for (std::size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(statement.handle, static_cast<int>(i + 1), params[i].data(),
                              static_cast<int>(params[i].size()), SQLITE_TRANSIENT);
        std::vector<Text> rows;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement.handle, 0);
            rows.push_back(text ? Text(reinterpret_cast<const char*>(text)) : std::nullopt);
        }
        if (rc == SQLITE_DONE)
            return rows;
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            w.Fail(errors::kDatabase, "The counter of " + w.Describe() +
                                          " cannot be raised: " + sqlite3_errmsg(db) + ".");
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Looks the key up and raises its counter on a connection that holds the write lock or a
// session's transaction.
std::optional<std::int64_t> RaiseOnSqlite(const WorkspaceImpl& w, sqlite3* db, Request& request)
{
    const auto deadline = Clock::now() + request.timeout;
    const auto mark = [](std::size_t i) { return "?" + std::to_string(i); };
    if (request.lookup) {
        const Lookup& lookup = *request.lookup;
        request.key = lookup.fallback;
        if (!lookup.names.empty()) {
            const auto found =
                StepSqlite(w, db,
                           LookupStatement(lookup, QuoteIdentifier(lookup.table), mark, "trim",
                                           "' ' || char(9) || char(13) || char(10)"),
                           lookup.names, deadline);
            if (!found)
                FailBusy(w, request.timeout);
            request.key = KeyOf(lookup, found->empty() ? Text() : found->front());
        }
    }
    const auto raised =
        StepSqlite(w, db,
                   UpdateStatement(request.counter, QuoteIdentifier(request.counter.table),
                                   "CAST(?1 AS INTEGER)", "?2"),
                   {std::to_string(request.n), request.key}, deadline);
    if (!raised)
        FailBusy(w, request.timeout);
    return CheckRaised(w, request, *raised);
}

void Run(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

sqlite3* OwnSqlite(WorkspaceImpl& w)
{
    if (!w.counterConnection) {
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(w.location.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        std::shared_ptr<void> held(
            db, [](void* handle) { sqlite3_close_v2(static_cast<sqlite3*>(handle)); });
        if (rc != SQLITE_OK)
            w.Fail(errors::kIo, "The personal geodatabase " + w.Describe() +
                                    " cannot be opened to raise a counter: " +
                                    (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ".");
        w.counterConnection = std::move(held);
    }
    return static_cast<sqlite3*>(w.counterConnection.get());
}

std::optional<std::int64_t> RaiseOnOwnSqlite(WorkspaceImpl& w, Request& request)
{
    sqlite3* db = OwnSqlite(w);
    sqlite3_busy_timeout(db, static_cast<int>(request.timeout.count()));
    const int begun = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (begun == SQLITE_BUSY || begun == SQLITE_LOCKED)
        FailBusy(w, request.timeout);
    if (begun != SQLITE_OK)
        w.Fail(errors::kDatabase,
               "The counter of " + w.Describe() + " cannot be raised: " + sqlite3_errmsg(db) + ".");
    try {
        // The write lock is ours: the look-up and the update wait for nobody.
        const auto last = RaiseOnSqlite(w, db, request);
        if (!last) {
            Run(db, "ROLLBACK");
            return std::nullopt;
        }
        const int committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (committed == SQLITE_BUSY)
            FailBusy(w, request.timeout);
        if (committed != SQLITE_OK)
            w.Fail(errors::kDatabase, "The counter of " + w.Describe() +
                                          " cannot be saved: " + sqlite3_errmsg(db) + ".");
        return last;
    } catch (...) {
        Run(db, "ROLLBACK");
        throw;
    }
}

// Inside the session of this process that holds the file: on the session's own connection, in
// a savepoint of its transaction.
std::optional<std::int64_t> RaiseInSqliteSession(WorkspaceImpl& session, Request& request)
{
    auto* db = static_cast<sqlite3*>(session.dataset->GetInternalHandle("SQLITE_HANDLE"));
    if (!db)
        session.Fail(errors::kNotSupported, "The session of " + session.Describe() +
                                                " offers no connection to raise a counter on.");
    session.BeforeWrite(); // a run's counter goes with the run
    if (sqlite3_exec(db, "SAVEPOINT qvgdb_counter", nullptr, nullptr, nullptr) != SQLITE_OK)
        session.Fail(errors::kDatabase, "The counter of " + session.Describe() +
                                            " cannot be raised: " + sqlite3_errmsg(db) + ".");
    try {
        const auto last = RaiseOnSqlite(session, db, request);
        if (!last)
            Run(db, "ROLLBACK TO qvgdb_counter");
        Run(db, "RELEASE qvgdb_counter");
        if (last)
            session.Touch();
        return last;
    } catch (...) {
        Run(db, "ROLLBACK TO qvgdb_counter");
        Run(db, "RELEASE qvgdb_counter");
        throw;
    }
}

// ---- PostgreSQL ----------------------------------------------------------------------------

struct Result {
    PGresult* handle = nullptr;
    explicit Result(PGresult* result) : handle(result) {}
    ~Result() { PQclear(handle); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ExecStatusType Status() const { return PQresultStatus(handle); }
    std::string State() const
    {
        const char* state = PQresultErrorField(handle, PG_DIAG_SQLSTATE);
        return state ? state : "";
    }
    std::vector<Text> Column() const
    {
        std::vector<Text> values;
        for (int row = 0; row < PQntuples(handle); ++row)
            values.push_back(PQgetisnull(handle, row, 0) ? Text()
                                                         : Text(PQgetvalue(handle, row, 0)));
        return values;
    }
};

std::string Reason(PGconn* connection)
{
    std::string reason = PQerrorMessage(connection);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    return reason;
}

PGconn* OwnPostgres(WorkspaceImpl& w)
{
    auto* held = static_cast<PGconn*>(w.counterConnection.get());
    if (held && PQstatus(held) != CONNECTION_OK)
        PQreset(held);
    if (!held) {
        PGconn* connection = PQconnectdb(w.connection.ConnInfo().c_str());
        w.counterConnection.reset(connection,
                                  [](void* handle) { PQfinish(static_cast<PGconn*>(handle)); });
        held = connection;
    }
    if (PQstatus(held) != CONNECTION_OK) {
        const std::string reason = Reason(held);
        w.counterConnection.reset();
        w.Fail(errors::kDatabase, "The multi-user database " + w.Describe() +
                                      " cannot be reached to raise a counter: " + reason + ".");
    }
    return held;
}

std::optional<std::int64_t> RaiseOnPostgres(WorkspaceImpl& w, Request& request)
{
    PGconn* connection = OwnPostgres(w);
    const auto run = [&](const std::string& sql, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        for (const std::string& param : params)
            values.push_back(param.c_str());
        auto result = std::make_unique<Result>(
            PQexecParams(connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                         values.data(), nullptr, nullptr, 0));
        const ExecStatusType status = result->Status();
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            if (result->State() == "55P03") // lock_not_available: the wait timed out
                FailBusy(w, request.timeout);
            w.Fail(errors::kDatabase, "The counter of " + w.Describe() +
                                          " cannot be raised: " + Reason(connection) + ".");
        }
        return result;
    };
    const auto qualified = [&](const std::string& table) {
        return QuoteIdentifier(w.connection.schema) + "." + QuoteIdentifier(table);
    };
    run("BEGIN", {});
    try {
        run("SET LOCAL lock_timeout = " + std::to_string(request.timeout.count()), {});
        if (request.lookup) {
            const Lookup& lookup = *request.lookup;
            request.key = lookup.fallback;
            if (!lookup.names.empty()) {
                const auto found =
                    run(LookupStatement(
                            lookup, qualified(lookup.table),
                            [](std::size_t i) { return "$" + std::to_string(i) + "::text"; },
                            "btrim", "chr(32) || chr(9) || chr(13) || chr(10)"),
                        lookup.names)
                        ->Column();
                request.key = KeyOf(lookup, found.empty() ? Text() : found.front());
            }
        }
        const auto raised = run(UpdateStatement(request.counter, qualified(request.counter.table),
                                                "$1::bigint", "$2::text"),
                                {std::to_string(request.n), request.key})
                                ->Column();
        const auto last = CheckRaised(w, request, raised);
        run(last ? "COMMIT" : "ROLLBACK", {});
        return last;
    } catch (...) {
        Result(PQexec(connection, "ROLLBACK"));
        throw;
    }
}

// A counter table made in the open transaction of the workspace (a run's) is seen by no other
// connection: its counter is raised in that transaction, where nobody else can reach it either.
// The values go in as literals of their own, as the workspace's statements take them.
std::optional<std::int64_t> RaiseInOwnTransaction(WorkspaceImpl& w, Request& request)
{
    const auto qualified = [&](const std::string& table) {
        return QuoteIdentifier(w.connection.schema) + "." + QuoteIdentifier(table);
    };
    if (request.lookup) {
        const Lookup& lookup = *request.lookup;
        request.key = lookup.fallback;
        if (!lookup.names.empty()) {
            const auto found = w.Query(LookupStatement(
                lookup, qualified(lookup.table),
                [&](std::size_t i) { return QuoteLiteral(lookup.names[i - 1]) + "::text"; },
                "btrim", "chr(32) || chr(9) || chr(13) || chr(10)"));
            request.key =
                KeyOf(lookup, found.empty() || found.front().empty() ? Text() : found.front()[0]);
        }
    }
    const std::string value = QuoteIdentifier(request.counter.counter);
    const std::string where = " WHERE upper(" + QuoteIdentifier(request.counter.key) +
                              ") = upper(" + QuoteLiteral(request.key) + "::text)";
    std::vector<Text> raised;
    for (const auto& row :
         w.Query("SELECT " + value + " FROM " + qualified(request.counter.table) + where))
        raised.push_back(
            row.empty() || !row[0]
                ? Text()
                : Text(FormatNumber(std::strtod(row[0]->c_str(), nullptr) + double(request.n))));
    const auto last = CheckRaised(w, request, raised);
    if (last)
        w.Exec("UPDATE " + qualified(request.counter.table) + " SET " + value + " = " + value +
               " + " + std::to_string(request.n) + where);
    return last;
}

// ---- Shapefile folders -----------------------------------------------------------------------

// The lock of a counter table's file, beside it, or the busy error.
sys::FileLock LockCounters(const WorkspaceImpl& w, const Request& request)
{
    try {
        return sys::FileLock::Acquire(fs::path(w.location) / (request.counter.table + ".dbf"),
                                      "the identifier counters", request.timeout);
    } catch (const platform::Error& error) {
        if (error.Number() == errors::kIo)
            throw;
        FailBusy(w, request.timeout);
    }
}

GDALDatasetUniquePtr OpenTableFile(const WorkspaceImpl& w, const std::string& folder,
                                   const std::string& table, bool update)
{
    const std::string file = (fs::path(folder) / (table + ".dbf")).string();
    // GDAL's shapefile driver is the one that opens a lone ".dbf" table.
    GDALDatasetUniquePtr opened(GDALDataset::Open(
        file.c_str(), GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : 0), nullptr, nullptr, nullptr));
    if (!opened || opened->GetLayerCount() != 1)
        w.FailGdal("The table \"" + table + "\" of " + w.Describe() +
                   " cannot be opened to raise a counter");
    return opened;
}

// The rows of a table file whose text field, trimmed and in upper case, is one of the texts.
template <class Visit>
void EachMatch(OGRLayer& layer, const std::string& field, const std::vector<std::string>& texts,
               const Visit& visit)
{
    const int index = layer.GetLayerDefn()->GetFieldIndex(field.c_str());
    if (index < 0)
        return;
    layer.ResetReading();
    while (OGRFeature* feature = layer.GetNextFeature()) {
        const std::string text = Upper(Trimmed(feature->GetFieldAsString(index)));
        const bool matches = std::find(texts.begin(), texts.end(), text) != texts.end();
        const bool goOn = !matches || visit(*feature);
        OGRFeature::DestroyFeature(feature);
        if (!goOn)
            return;
    }
}

void FindKey(Request& request, OGRLayer& lookupLayer)
{
    const Lookup& lookup = *request.lookup;
    Text found;
    EachMatch(lookupLayer, lookup.name, lookup.names, [&](OGRFeature& feature) {
        found = feature.GetFieldAsString(lookup.key.c_str());
        return false;
    });
    request.key = KeyOf(lookup, found);
}

struct CounterRow {
    GIntBig fid;
    std::optional<double> value;
};

std::vector<CounterRow> CounterRows(OGRLayer& layer, const Request& request)
{
    std::vector<CounterRow> rows;
    const int counter = layer.GetLayerDefn()->GetFieldIndex(request.counter.counter.c_str());
    EachMatch(layer, request.counter.key, {Upper(request.key)}, [&](OGRFeature& feature) {
        rows.push_back({feature.GetFID(), feature.IsFieldSetAndNotNull(counter)
                                              ? std::optional(feature.GetFieldAsDouble(counter))
                                              : std::nullopt});
        return true;
    });
    return rows;
}

// The counters as raised from at least floor, as CheckRaised takes them.
std::vector<Text> Raised(const std::vector<CounterRow>& rows, std::int64_t n, double floor)
{
    std::vector<Text> raised;
    for (const CounterRow& row : rows)
        raised.push_back(row.value ? Text(FormatNumber(std::max(*row.value, floor) + double(n)))
                                   : std::nullopt);
    return raised;
}

void WriteCounter(const WorkspaceImpl& w, OGRLayer& layer, const Request& request, GIntBig fid,
                  std::int64_t last)
{
    std::unique_ptr<OGRFeature> feature(layer.GetFeature(fid));
    if (!feature)
        w.Fail(errors::kDatabase, "The counter row of \"" + request.counter.table + "\" in " +
                                      w.Describe() + " cannot be read again.");
    feature->SetField(request.counter.counter.c_str(), static_cast<double>(last));
    if (layer.SetFeature(feature.get()) != OGRERR_NONE || layer.SyncToDisk() != OGRERR_NONE)
        w.FailGdal("The counter of \"" + request.counter.table + "\" in " + w.Describe() +
                   " cannot be written");
}

// A folder's feature datasets are folders of their own, which may keep counter tables of their
// own from before they shared the folder's: the folder's counter goes on above the highest of
// theirs for the key, so that no identifier handed out in one of them is handed out again.
double FeatureDatasetsFloor(const WorkspaceImpl& w, const Request& request)
{
    double floor = -HUGE_VAL;
    std::error_code ec;
    for (const std::string& dataset : FolderFeatureDatasets(w)) {
        const fs::path folder = fs::path(w.location) / dataset;
        if (!fs::exists(folder / (request.counter.table + ".dbf"), ec))
            continue;
        const auto own = OpenTableFile(w, folder.string(), request.counter.table, false);
        for (const CounterRow& row : CounterRows(*own->GetLayer(0), request))
            if (row.value)
                floor = std::max(floor, *row.value);
    }
    return floor;
}

std::optional<std::int64_t> RaiseInFolder(WorkspaceImpl& w, Request& request)
{
    QuietErrors quiet;
    const sys::FileLock lock = LockCounters(w, request);
    // Connections of their own read what other processes wrote, whatever the workspace's own
    // connection keeps in memory.
    if (request.lookup)
        FindKey(request, *OpenTableFile(w, w.location, request.lookup->table, false)->GetLayer(0));
    auto table = OpenTableFile(w, w.location, request.counter.table, true);
    OGRLayer& layer = *table->GetLayer(0);
    const auto rows = CounterRows(layer, request);
    const auto last =
        CheckRaised(w, request, Raised(rows, request.n, FeatureDatasetsFloor(w, request)));
    if (last)
        WriteCounter(w, layer, request, rows.front().fid, *last);
    return last;
}

// While this process edits the folder the counter lives in the session's working copy, and
// the counter table's lock stays taken until the session ends, so that no other process raises
// it meanwhile. The working copy may be older than the folder: the counter goes on from the
// higher of the two.
std::optional<std::int64_t> RaiseInFolderSession(WorkspaceImpl& session, Request& request)
{
    QuietErrors quiet;
    const std::string lockKey = Upper(request.counter.table);
    if (!session.counterLocks.count(lockKey))
        session.counterLocks.emplace(lockKey, LockCounters(session, request));
    if (request.lookup)
        FindKey(request, *session.Layer(request.lookup->table));
    double floor = FeatureDatasetsFloor(session, request);
    // A table the session (or the run) made has no older copy in the folder.
    std::error_code ec;
    if (fs::exists(fs::path(session.location) / (request.counter.table + ".dbf"), ec)) {
        auto original = OpenTableFile(session, session.location, request.counter.table, false);
        for (const CounterRow& row : CounterRows(*original->GetLayer(0), request))
            if (row.value)
                floor = std::max(floor, *row.value);
    }
    session.StageLayerFiles(request.counter.table);
    OGRLayer& layer = *session.Layer(request.counter.table);
    const auto rows = CounterRows(layer, request);
    const auto last = CheckRaised(session, request, Raised(rows, request.n, floor));
    if (last) {
        WriteCounter(session, layer, request, rows.front().fid, *last);
        session.Touch();
    }
    return last;
}

std::optional<std::int64_t> Raise(WorkspaceImpl& w, Request& request)
{
    switch (w.kind) {
    case WorkspaceKind::MultiUserDatabase:
        if (w.madeInTransaction.count(Upper(request.counter.table)))
            return RaiseInOwnTransaction(w, request);
        return RaiseOnPostgres(w, request);
    case WorkspaceKind::PersonalGeodatabase:
        if (WorkspaceImpl* session = EditingSessionOf(w))
            return RaiseInSqliteSession(*session, request);
        return RaiseOnOwnSqlite(w, request);
    case WorkspaceKind::ShapefileFolder:
        if (WorkspaceImpl* session = EditingSessionOf(w))
            return RaiseInFolderSession(*session, request);
        return RaiseInFolder(w, request);
    }
    return std::nullopt;
}

Request MakeRequest(WorkspaceImpl& w, std::string_view table, std::string_view keyField,
                    std::string_view counterField, std::int64_t n,
                    std::chrono::milliseconds timeout, std::int64_t limit)
{
    if (n <= 0)
        w.Fail(errors::kInvalidArgument, "A block of " + std::to_string(n) +
                                             " identifiers cannot be reserved in " + w.Describe() +
                                             ": it must hold at least one.");
    const ResolvedTable counters(w, table);
    Request request;
    request.counter = {counters.Name(), counters.Field(keyField, false),
                       counters.Field(counterField, true)};
    request.n = n;
    request.limit = limit;
    request.timeout = timeout;
    return request;
}

void CheckText(const WorkspaceImpl& w, std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        w.Fail(errors::kInvalidArgument, "A key or name holding a NUL character names no counter.");
}

} // namespace

std::string WorkspaceImpl::StoreIdentity() const
{
    if (kind == WorkspaceKind::MultiUserDatabase)
        return {};
    std::error_code error;
    const fs::path absolute = fs::absolute(location, error);
    const fs::path real = fs::weakly_canonical(absolute, error);
    return NormalisePath((error ? absolute.lexically_normal() : real).string());
}

void WorkspaceImpl::EnterEditingList()
{
    if (kind == WorkspaceKind::MultiUserDatabase)
        return;
    std::lock_guard lock(EditingMutex());
    auto& list = EditingList();
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
}

void WorkspaceImpl::LeaveEditingList() noexcept
{
    std::lock_guard lock(EditingMutex());
    auto& list = EditingList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void WorkspaceImpl::ReleaseCounterLocks() noexcept { counterLocks.clear(); }

std::optional<std::int64_t>
Workspace::ReserveCounterBlock(std::string_view table, std::string_view keyField,
                               std::string_view key, std::string_view counterField, std::int64_t n,
                               std::chrono::milliseconds busyTimeout, std::int64_t limit)
{
    WorkspaceImpl& w = *m_impl;
    Request request = MakeRequest(w, table, keyField, counterField, n, busyTimeout, limit);
    CheckText(w, key);
    request.key = std::string(key);
    return Raise(w, request);
}

std::shared_ptr<Workspace> Workspace::KeeperOfTable(std::string_view table)
{
    const WorkspaceImpl& w = *m_impl;
    if (w.kind != WorkspaceKind::ShapefileFolder || !IsPlainIdentifier(table))
        return shared_from_this();
    std::error_code ec;
    fs::path folder = fs::absolute(w.location, ec).lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path();
    const std::string wanted = Upper(std::string(table) + ".dbf");
    const auto holds = [&](const fs::path& candidate) {
        // A run writes a folder in copies of its files: a table it made is there alone.
        if (sys::OutputRun* run = sys::OutputRun::Current()) {
            const std::string key = RunKeyOf(candidate.string());
            if (const auto joined = run->Find<RunWorkspace>(
                    [&](const RunWorkspace& part) { return part.Key() == key; }))
                return joined->Get()->Exists(table, DatasetType::Table);
        }
        for (const auto& entry : fs::directory_iterator(candidate, ec))
            if (Upper(entry.path().filename().string()) == wanted && entry.is_regular_file(ec))
                return true;
        return false;
    };
    // Up to the outermost folder holding the table, so that the keeper keeps its own table.
    fs::path keeper = folder;
    while (keeper.has_relative_path() && holds(keeper.parent_path()))
        keeper = keeper.parent_path();
    return keeper == folder ? shared_from_this() : Workspace::Open(keeper.string());
}

CounterBlock Workspace::ReserveCounterBlock(std::string_view table, std::string_view keyField,
                                            const CounterKeyLookup& lookup,
                                            std::string_view counterField, std::int64_t n,
                                            std::chrono::milliseconds busyTimeout,
                                            std::int64_t limit)
{
    WorkspaceImpl& w = *m_impl;
    Request request = MakeRequest(w, table, keyField, counterField, n, busyTimeout, limit);
    const ResolvedTable keys(w, lookup.table);
    Lookup resolved{keys.Name(),
                    keys.Field(lookup.nameField, false),
                    keys.Field(lookup.keyField, false),
                    keys.Order(),
                    {},
                    lookup.fallback};
    CheckText(w, lookup.fallback);
    for (const std::string& name : lookup.names) {
        CheckText(w, name);
        const std::string wanted = Upper(Trimmed(name));
        if (std::find(resolved.names.begin(), resolved.names.end(), wanted) == resolved.names.end())
            resolved.names.push_back(wanted);
    }
    request.lookup = std::move(resolved);
    const auto last = Raise(w, request);
    return {request.key, last};
}

} // namespace platform::gdb
