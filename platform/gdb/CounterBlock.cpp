// Workspace::ReserveCounterBlock: raising a counter row atomically, across processes, in each
// kind of store; and the list of the process's edit sessions it needs for that.
#include "platform/com/Error.h"
#include "platform/gdb/SqlText.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <libpq-fe.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform::gdb
{

namespace fs = std::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;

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

WorkspaceImpl* EditingSessionOf(const WorkspaceImpl& store)
{
    if (store.editing)
        return const_cast<WorkspaceImpl*>(&store);
    const std::string identity = store.StoreIdentity();
    std::lock_guard lock(EditingMutex());
    for (WorkspaceImpl* open : EditingList())
        if (open->editing && open->kind == store.kind && open->StoreIdentity() == identity)
            return open;
    return nullptr;
}

// The table and field names as the store writes them.
struct CounterNames {
    std::string table;
    std::string key;
    std::string counter;
};

bool IsNumber(FieldType type)
{
    return type == FieldType::SmallInteger || type == FieldType::Integer ||
           type == FieldType::Single || type == FieldType::Double;
}

CounterNames ResolveNames(WorkspaceImpl& w, std::string_view table, std::string_view keyField,
                          std::string_view counterField)
{
    for (const std::string_view name : {table, keyField, counterField})
        if (!IsPlainIdentifier(name))
            w.Fail(errors::kInvalidArgument, "No counter can be raised in " + w.Describe() +
                                                 ": \"" + std::string(name) +
                                                 "\" is not a plain table or field name.");
    const auto schema = w.Schema(table);
    const auto field = [&](std::string_view name, bool number) {
        const int index = schema->fields.FindField(name);
        if (index < 0 ||
            schema->sources[static_cast<std::size_t>(index)].kind != FieldSourceKind::Attribute)
            w.Fail(errors::kNotFound, "The table \"" + schema->name + "\" of " + w.Describe() +
                                          " has no field \"" + std::string(name) + "\".");
        const Field& found = schema->fields[index];
        if (number != IsNumber(found.type) || (!number && found.type != FieldType::String))
            w.Fail(errors::kTypeMismatch, "The field \"" + found.name + "\" of \"" + schema->name +
                                              "\" in " + w.Describe() + " cannot hold " +
                                              (number ? "a counter: it is not a number field."
                                                      : "keys: it is no text field."));
        return found.name;
    };
    return {schema->name, field(keyField, false), field(counterField, true)};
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

// The counters the UPDATE raised (one per row holding the key; nullopt for a Null) checked:
// the new value of the one row, or nullopt when no row holds the key. Throws otherwise; the
// caller undoes the update then.
std::optional<std::int64_t> CheckRaised(const WorkspaceImpl& w, const CounterNames& names,
                                        std::string_view key,
                                        const std::vector<std::optional<double>>& raised,
                                        std::int64_t n, std::int64_t limit)
{
    if (raised.empty())
        return std::nullopt;
    const std::string where =
        "the key \"" + std::string(key) + "\" of \"" + names.table + "\" in " + w.Describe();
    if (raised.size() > 1)
        w.Fail(errors::kDatabase, std::to_string(raised.size()) + " rows hold " + where +
                                      "; no identifiers were reserved.");
    if (!raised.front())
        w.Fail(errors::kInvalidUseOfNull, "The counter \"" + names.counter + "\" of " + where +
                                              " is Null; no identifiers were reserved.");
    const double last = *raised.front();
    if (last != std::floor(last))
        w.Fail(errors::kTypeMismatch, "The counter \"" + names.counter + "\" of " + where +
                                          " is not a whole number; no identifiers were "
                                          "reserved.");
    if (last > static_cast<double>(limit))
        w.Fail(errors::kOverflow, "A block of " + std::to_string(n) + " would take the counter \"" +
                                      names.counter + "\" of " + where + " past " +
                                      std::to_string(limit) + "; no identifiers were reserved.");
    return static_cast<std::int64_t>(last);
}

std::string UpdateStatement(const CounterNames& names, const std::string& qualifiedTable,
                            const char* nMark, const char* keyMark)
{
    const std::string counter = QuoteIdentifier(names.counter);
    return "UPDATE " + qualifiedTable + " SET " + counter + " = " + counter + " + " + nMark +
           " WHERE upper(" + QuoteIdentifier(names.key) + ") = upper(" + keyMark + ") RETURNING " +
           counter;
}

// ---- GeoPackage ----------------------------------------------------------------------------

struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// Runs the UPDATE on a connection, waiting out a busy store until the deadline; gives the
// raised counters, or nullopt when the store stayed busy.
std::optional<std::vector<std::optional<double>>> StepUpdate(const WorkspaceImpl& w, sqlite3* db,
                                                             const std::string& sql, std::int64_t n,
                                                             std::string_view key,
                                                             Clock::time_point deadline)
{
    for (;;) {
        Statement statement;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement.handle, nullptr) != SQLITE_OK)
            w.Fail(errors::kDatabase, "The counter of " + w.Describe() +
                                          " cannot be raised: " + sqlite3_errmsg(db) + ".");
        sqlite3_bind_int64(statement.handle, 1, n);
        sqlite3_bind_text(statement.handle, 2, key.data(), static_cast<int>(key.size()),
                          SQLITE_TRANSIENT);
        std::vector<std::optional<double>> raised;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW)
            raised.push_back(sqlite3_column_type(statement.handle, 0) == SQLITE_NULL
                                 ? std::nullopt
                                 : std::optional(sqlite3_column_double(statement.handle, 0)));
        if (rc == SQLITE_DONE)
            return raised;
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            w.Fail(errors::kDatabase, "The counter of " + w.Describe() +
                                          " cannot be raised: " + sqlite3_errmsg(db) + ".");
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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

std::optional<std::int64_t> RaiseOnOwnSqlite(WorkspaceImpl& w, const CounterNames& names,
                                             std::string_view key, std::int64_t n,
                                             std::chrono::milliseconds timeout, std::int64_t limit)
{
    sqlite3* db = OwnSqlite(w);
    sqlite3_busy_timeout(db, static_cast<int>(timeout.count()));
    const int begun = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (begun == SQLITE_BUSY || begun == SQLITE_LOCKED)
        FailBusy(w, timeout);
    if (begun != SQLITE_OK)
        w.Fail(errors::kDatabase,
               "The counter of " + w.Describe() + " cannot be raised: " + sqlite3_errmsg(db) + ".");
    try {
        // The write lock is ours: nothing waits any more until the commit.
        const auto raised =
            StepUpdate(w, db, UpdateStatement(names, QuoteIdentifier(names.table), "?1", "?2"), n,
                       key, Clock::now() + timeout);
        if (!raised)
            FailBusy(w, timeout);
        const auto last = CheckRaised(w, names, key, *raised, n, limit);
        if (!last) {
            Run(db, "ROLLBACK");
            return std::nullopt;
        }
        const int committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (committed == SQLITE_BUSY)
            FailBusy(w, timeout);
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
std::optional<std::int64_t> RaiseInSqliteSession(WorkspaceImpl& session, const CounterNames& names,
                                                 std::string_view key, std::int64_t n,
                                                 std::chrono::milliseconds timeout,
                                                 std::int64_t limit)
{
    auto* db = static_cast<sqlite3*>(session.dataset->GetInternalHandle("SQLITE_HANDLE"));
    if (!db)
        session.Fail(errors::kNotSupported, "The session of " + session.Describe() +
                                                " offers no connection to raise a counter on.");
    if (sqlite3_exec(db, "SAVEPOINT qvgdb_counter", nullptr, nullptr, nullptr) != SQLITE_OK)
        session.Fail(errors::kDatabase, "The counter of " + session.Describe() +
                                            " cannot be raised: " + sqlite3_errmsg(db) + ".");
    try {
        const auto raised = StepUpdate(
            session, db, UpdateStatement(names, QuoteIdentifier(names.table), "?1", "?2"), n, key,
            Clock::now() + timeout);
        if (!raised)
            FailBusy(session, timeout);
        const auto last = CheckRaised(session, names, key, *raised, n, limit);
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
    ExecStatusType Status() const { return PQresultStatus(handle); }
    std::string State() const
    {
        const char* state = PQresultErrorField(handle, PG_DIAG_SQLSTATE);
        return state ? state : "";
    }
};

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
        std::string reason = PQerrorMessage(held);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        w.counterConnection.reset();
        w.Fail(errors::kDatabase, "The multi-user database " + w.Describe() +
                                      " cannot be reached to raise a counter: " + reason + ".");
    }
    return held;
}

std::optional<std::int64_t> RaiseOnPostgres(WorkspaceImpl& w, const CounterNames& names,
                                            std::string_view key, std::int64_t n,
                                            std::chrono::milliseconds timeout, std::int64_t limit)
{
    PGconn* connection = OwnPostgres(w);
    const auto fail = [&](const std::string& what) {
        std::string reason = PQerrorMessage(connection);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        w.Fail(errors::kDatabase,
               "The counter of " + w.Describe() + " " + what + ": " + reason + ".");
    };
    const auto rollback = [&] { Result(PQexec(connection, "ROLLBACK")); };
    if (Result(PQexec(connection, "BEGIN")).Status() != PGRES_COMMAND_OK)
        fail("cannot be raised");
    try {
        const std::string wait = "SET LOCAL lock_timeout = " + std::to_string(timeout.count());
        if (Result(PQexec(connection, wait.c_str())).Status() != PGRES_COMMAND_OK)
            fail("cannot be raised");
        const std::string table =
            QuoteIdentifier(w.connection.schema) + "." + QuoteIdentifier(names.table);
        const std::string sql = UpdateStatement(names, table, "$1::bigint", "$2::text");
        const std::string count = std::to_string(n);
        const std::string keyText(key);
        const char* values[] = {count.c_str(), keyText.c_str()};
        Result updated(
            PQexecParams(connection, sql.c_str(), 2, nullptr, values, nullptr, nullptr, 0));
        if (updated.Status() != PGRES_TUPLES_OK) {
            if (updated.State() == "55P03")
                FailBusy(w, timeout);
            fail("cannot be raised");
        }
        std::vector<std::optional<double>> raised;
        for (int row = 0; row < PQntuples(updated.handle); ++row)
            raised.push_back(
                PQgetisnull(updated.handle, row, 0)
                    ? std::nullopt
                    : std::optional(std::strtod(PQgetvalue(updated.handle, row, 0), nullptr)));
        const auto last = CheckRaised(w, names, key, raised, n, limit);
        if (!last) {
            rollback();
            return std::nullopt;
        }
        if (Result(PQexec(connection, "COMMIT")).Status() != PGRES_COMMAND_OK)
            fail("cannot be saved");
        return last;
    } catch (...) {
        rollback();
        throw;
    }
}

// ---- Shapefile folders -----------------------------------------------------------------------

int LockFolder(const WorkspaceImpl& w, std::chrono::milliseconds timeout)
{
    const std::string path = (fs::path(w.location) / ".qvgdb-counter.lock").string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        w.Fail(errors::kIo,
               "The lock file of the counters of " + w.Describe() + " cannot be opened.");
    const auto deadline = Clock::now() + timeout;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (Clock::now() >= deadline) {
            ::close(fd);
            FailBusy(w, timeout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return fd;
}

struct FolderLock {
    int fd;
    ~FolderLock() { ::close(fd); }
};

struct CounterRow {
    GIntBig fid;
    std::optional<double> value;
};

std::vector<CounterRow> CounterRows(OGRLayer& layer, const CounterNames& names,
                                    std::string_view key)
{
    OGRFeatureDefn* defn = layer.GetLayerDefn();
    const int keyIndex = defn->GetFieldIndex(names.key.c_str());
    const int counterIndex = defn->GetFieldIndex(names.counter.c_str());
    std::vector<CounterRow> rows;
    if (keyIndex < 0 || counterIndex < 0)
        return rows;
    layer.ResetReading();
    while (OGRFeature* feature = layer.GetNextFeature()) {
        if (Upper(feature->GetFieldAsString(keyIndex)) == Upper(key))
            rows.push_back(
                {feature->GetFID(), feature->IsFieldSetAndNotNull(counterIndex)
                                        ? std::optional(feature->GetFieldAsDouble(counterIndex))
                                        : std::nullopt});
        OGRFeature::DestroyFeature(feature);
    }
    return rows;
}

// The raised counters as CheckRaised takes them.
std::vector<std::optional<double>> Raised(const std::vector<CounterRow>& rows, std::int64_t n,
                                          double floor)
{
    std::vector<std::optional<double>> raised;
    for (const CounterRow& row : rows)
        raised.push_back(row.value ? std::optional(std::max(*row.value, floor) + double(n))
                                   : std::nullopt);
    return raised;
}

void WriteCounter(const WorkspaceImpl& w, OGRLayer& layer, const CounterNames& names, GIntBig fid,
                  std::int64_t last)
{
    std::unique_ptr<OGRFeature> feature(layer.GetFeature(fid));
    if (!feature)
        w.Fail(errors::kDatabase, "The counter row of \"" + names.table + "\" in " + w.Describe() +
                                      " cannot be read again.");
    feature->SetField(names.counter.c_str(), static_cast<double>(last));
    if (layer.SetFeature(feature.get()) != OGRERR_NONE || layer.SyncToDisk() != OGRERR_NONE)
        w.FailGdal("The counter of \"" + names.table + "\" in " + w.Describe() +
                   " cannot be written");
}

GDALDatasetUniquePtr OpenTableFile(const WorkspaceImpl& w, const std::string& folder,
                                   const CounterNames& names, bool update)
{
    const std::string file = (fs::path(folder) / (names.table + ".dbf")).string();
    const char* drivers[] = {"ESRI Shapefile", nullptr};
    GDALDatasetUniquePtr table(GDALDataset::Open(
        file.c_str(), GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : 0), drivers, nullptr, nullptr));
    if (!table || table->GetLayerCount() != 1)
        w.FailGdal("The table \"" + names.table + "\" of " + w.Describe() +
                   " cannot be opened to raise a counter");
    return table;
}

std::optional<std::int64_t> RaiseInFolder(WorkspaceImpl& w, const CounterNames& names,
                                          std::string_view key, std::int64_t n,
                                          std::chrono::milliseconds timeout, std::int64_t limit)
{
    QuietErrors quiet;
    FolderLock lock{LockFolder(w, timeout)};
    // A connection of its own reads what other processes wrote, whatever the workspace's own
    // connection keeps in memory.
    auto table = OpenTableFile(w, w.location, names, true);
    OGRLayer& layer = *table->GetLayer(0);
    const auto rows = CounterRows(layer, names, key);
    const auto last = CheckRaised(w, names, key, Raised(rows, n, -HUGE_VAL), n, limit);
    if (last)
        WriteCounter(w, layer, names, rows.front().fid, *last);
    return last;
}

// While this process edits the folder the counter lives in the session's working copy, and
// the folder's lock stays taken until the session ends, so that no other process raises it
// meanwhile. The working copy may be older than the folder: the counter goes on from the
// higher of the two.
std::optional<std::int64_t> RaiseInFolderSession(WorkspaceImpl& session, const CounterNames& names,
                                                 std::string_view key, std::int64_t n,
                                                 std::chrono::milliseconds timeout,
                                                 std::int64_t limit)
{
    QuietErrors quiet;
    if (session.counterLock < 0)
        session.counterLock = LockFolder(session, timeout);
    double floor = -HUGE_VAL;
    {
        auto original = OpenTableFile(session, session.location, names, false);
        for (const CounterRow& row : CounterRows(*original->GetLayer(0), names, key))
            if (row.value)
                floor = std::max(floor, *row.value);
    }
    OGRLayer& layer = *session.Layer(names.table);
    const auto rows = CounterRows(layer, names, key);
    const auto last = CheckRaised(session, names, key, Raised(rows, n, floor), n, limit);
    if (last) {
        WriteCounter(session, layer, names, rows.front().fid, *last);
        session.Touch();
    }
    return last;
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

void WorkspaceImpl::ReleaseCounterLock() noexcept
{
    if (counterLock >= 0)
        ::close(counterLock);
    counterLock = -1;
}

std::optional<std::int64_t>
Workspace::ReserveCounterBlock(std::string_view table, std::string_view keyField,
                               std::string_view key, std::string_view counterField, std::int64_t n,
                               std::chrono::milliseconds busyTimeout, std::int64_t limit)
{
    WorkspaceImpl& w = *m_impl;
    if (n <= 0)
        w.Fail(errors::kInvalidArgument, "A block of " + std::to_string(n) +
                                             " identifiers cannot be reserved in " + w.Describe() +
                                             ": it must hold at least one.");
    if (key.find('\0') != std::string_view::npos)
        w.Fail(errors::kInvalidArgument, "A key holding a NUL character names no counter.");
    const CounterNames names = ResolveNames(w, table, keyField, counterField);
    switch (w.kind) {
    case WorkspaceKind::MultiUserDatabase:
        return RaiseOnPostgres(w, names, key, n, busyTimeout, limit);
    case WorkspaceKind::PersonalGeodatabase:
        if (WorkspaceImpl* session = EditingSessionOf(w))
            return RaiseInSqliteSession(*session, names, key, n, busyTimeout, limit);
        return RaiseOnOwnSqlite(w, names, key, n, busyTimeout, limit);
    case WorkspaceKind::ShapefileFolder:
        if (WorkspaceImpl* session = EditingSessionOf(w))
            return RaiseInFolderSession(*session, names, key, n, busyTimeout, limit);
        return RaiseInFolder(w, names, key, n, busyTimeout, limit);
    }
    return std::nullopt;
}

} // namespace platform::gdb
