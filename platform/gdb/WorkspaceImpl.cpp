/*
 * Keeps one open GDAL dataset per store and hides behind it the differences between a shapefile
 * folder, a GeoPackage and a PostgreSQL schema. Names resolve through LayerNames, LayerName and
 * Layer; SQL goes through Exec, which calls BeforeWrite, or through Query, which does not. The
 * metadata tables are mirrored in memory by LoadMetadata, and the Save and Delete methods change
 * the store first and the mirror after it. Databases undo by transactions and savepoints. A
 * shapefile folder gets the same effect from a working folder of links, which StageLayerFiles
 * turns into copies at the first write to a class. Anything that writes past Exec has to call
 * BeforeWrite itself, or the write falls outside the run.
 */
#include "platform/gdb/WorkspaceImpl.h"

#include "platform/com/Error.h"
#include "platform/gdb/BulkRows.h"
#include "platform/gdb/RunWorkspace.h"
#include "platform/gdb/ShapefileCheck.h"
#include "platform/gdb/SqlText.h"
#include "platform/geometry/GeometryOgr.h"
#include "platform/sys/FileCopy.h"
#include "platform/sys/FileLockers.h"
#include "platform/sys/FileSetReplacement.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <ogr_spatialref.h>
#include <set>
#include <sqlite3.h>
#include <unistd.h>

namespace platform::gdb
{

namespace fs = std::filesystem;

namespace
{

constexpr const char* kSource = "platform.gdb.Workspace";

// EnsureMetadataTables walks this list to register the tables in gpkg_contents. A metadata table
// that is created there but not named here stays unregistered in a GeoPackage.
const char* const kMetadataTables[] = {"qvgdb_datasets", "qvgdb_fields", "qvgdb_subtypes",
                                       "qvgdb_domains", "qvgdb_domain_codes"};

// Hides bookkeeping tables from the listings of LayerNames and FolderLayerNames, and so from every
// look-up by name. Prefixes are tested in upper case: "gpkg_contents" becomes "GPKG_CONTENTS" and
// is hidden. The last two names must match as a whole, so a table called "sqlite_sequence2" stays
// visible.
bool IsInternalName(const std::string& name)
{
    const std::string upper = Upper(name);
    // QVNET_: the tables of the geometric networks (platform/network) beside ours.
    return upper.rfind("QVGDB_", 0) == 0 || upper.rfind("QVNET_", 0) == 0 ||
           upper.rfind("GPKG_", 0) == 0 || upper.rfind("RTREE_", 0) == 0 ||
           upper == "SPATIAL_REF_SYS" || upper == "SQLITE_SEQUENCE";
}

std::string Lit(const std::string& text) { return QuoteLiteral(text); }

std::string Num(double value) { return FormatNumber(value); }

std::string Int(std::int64_t value) { return std::to_string(value); }

// The fallback stands in for a NULL column only. Text that is no number gives 0, as strtod does,
// whatever the fallback is.
double ToDouble(const std::optional<std::string>& text, double fallback = 0)
{
    return text ? std::strtod(text->c_str(), nullptr) : fallback;
}

std::int64_t ToInt(const std::optional<std::string>& text, std::int64_t fallback = 0)
{
    return text ? std::strtoll(text->c_str(), nullptr, 10) : fallback;
}

std::string Text(const std::optional<std::string>& text) { return text.value_or(""); }

} // namespace

namespace
{
// The upper name of the shapefile a table name stands for (below).
std::string LayerOfTable(std::string_view table);
} // namespace

// Finds the driver by its file extension and its vector capability, not by its name. The driver
// belongs to GDAL's manager and must not be deleted. The result is null when none is registered,
// which the caller has to test, as OpenStore does.
GDALDriver* ShapefileDriver()
{
    GDALDriverManager* manager = GetGDALDriverManager();
    for (int i = 0; i < manager->GetDriverCount(); ++i) {
        GDALDriver* driver = manager->GetDriver(i);
        const char* extension = driver->GetMetadataItem(GDAL_DMD_EXTENSION);
        // GetMetadataItem gives null for an item the driver does not declare, so the pointer is
        // tested before a string is built from it.
        if (extension && std::string(extension) == "shp" &&
            driver->GetMetadataItem(GDAL_DCAP_VECTOR))
            return driver;
    }
    return nullptr;
}

// Lets through only the errors a failed write can have. errno keeps its value across calls that
// succeed, so a leftover such as ENOENT from an earlier probe gives "" here and stays out of the
// message.
std::string SystemReasonOfWrite(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS:
    case EACCES:
    case EPERM:
        return std::system_category().message(error);
    default:
        return {};
    }
}

// Folds byte by byte, so a UTF-8 letter of several bytes is not folded as a letter. Cached names
// are stored and looked up through this one function; a key folded in another way would miss its
// entry.
std::string Upper(std::string_view text)
{
    std::string out(text);
    // toupper is undefined for negative values, which a plain char above 127 may have; hence the
    // cast through unsigned char.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Seventeen significant digits bring any finite double back to the same value when it is read
// again: 0.1 is written as "0.10000000000000001". The longest result, sign, digits, point and
// exponent, takes 24 characters, well inside the buffer.
std::string FormatNumber(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Gives the value a field with decimals holds once it is stored, so that what is kept in a
// GeoPackage equals what a shapefile would give back. With scale 2, 1.239 is printed as "1.24" and
// read back as 1.24. Values of other kinds of workspace, of fields without a scale, infinities and
// NaN pass unchanged.
double StoredDouble(const WorkspaceImpl& w, const Field& field, double value)
{
    if (w.kind != WorkspaceKind::PersonalGeodatabase || field.scale <= 0 || !std::isfinite(value))
        return value;
    // As the shapefile's driver writes the number and reads it back.
    char buffer[400];
    // The largest double has 309 digits before the point; with sign, point, the 30 decimals
    // allowed here and the closing zero that makes 342 characters, so nothing is cut off.
    std::snprintf(buffer, sizeof buffer, "%.*f", std::min(field.scale, 30), value);
    return std::strtod(buffer, nullptr);
}

std::string WorkspaceImpl::Describe() const
{
    if (kind == WorkspaceKind::MultiUserDatabase)
        return "\"" + pathName + "\" (" + connection.Describe() + ")";
    return "\"" + pathName + "\"";
}

// Waits for the batch still being written in the background and throws its failure here, if it had
// one. Methods that use the connection call this first, so that two threads do not work on it at
// once and no write is overtaken.
void WorkspaceImpl::Settle() const
{
    if (!inFlight.valid())
        return;
    // Moved out before get(), so that a batch that failed is reported once: after the throw
    // inFlight is no longer valid, and the next Settle returns at once.
    auto pending = std::move(inFlight);
    pending.get();
}

// For the ways out that undo or reopen. The wait is still needed, because a batch that went on
// could write after the rollback or to a dataset already closed.
void WorkspaceImpl::SettleQuietly() const noexcept
{
    try {
        Settle();
    } catch (...) {
        // The caller rolls back what the batch was part of.
    }
}

// Throws in every case; the callers rely on it and carry on below a failed check as though the
// check had held.
void WorkspaceImpl::Fail(std::int32_t number, const std::string& description) const
{
    throw platform::Error(number, kSource, description);
}

// Turns the last GDAL error into a platform error. It must follow the failing call directly, since
// any GDAL or system call in between can replace the message or errno it reads.
void WorkspaceImpl::FailGdal(const std::string& what) const
{
    // Read before anything else: building the strings below allocates memory and calls GDAL,
    // either of which may change errno.
    const int systemError = errno;
    std::string reason = CPLGetLastErrorMsg();
    if (reason.empty())
        reason = "the data source gave no reason";
    // The shapefile driver says only that a write failed; the system's reason (a full disk, a
    // folder that may not be written) is what the user can act on.
    if (const std::string cause = SystemReasonOfWrite(systemError);
        kind == WorkspaceKind::ShapefileFolder && !cause.empty() &&
        reason.find(cause) == std::string::npos)
        reason += " (" + cause + ")";
    // After a write error (a full disk, a failing flush) SQLite may have rolled the transaction
    // back already: from then on every write, the driver's own records included, would be
    // committed at once, outside the transaction that is still thought open. The connection
    // takes no more writes until it is opened anew, as the rollback that follows does.
    if (kind == WorkspaceKind::PersonalGeodatabase && dataset && InTransaction())
        if (auto* db = static_cast<sqlite3*>(dataset->GetInternalHandle("SQLITE_HANDLE"));
            db && sqlite3_get_autocommit(db))
            sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    Fail(errors::kDatabase, what + ": " + reason + LockOf(reason));
}

// Gives the addition to an error message that names who holds the file, or "" when the store is no
// GeoPackage or the reason speaks of no lock. The waiting time is mentioned only when the wait was
// really used up, not when the lock was met without waiting.
std::string WorkspaceImpl::LockOf(const std::string& reason) const
{
    // SQLite's "database is locked" (and "database table is locked") after its wait.
    if (kind != WorkspaceKind::PersonalGeodatabase || reason.find("is locked") == std::string::npos)
        return {};
    const std::string lockers = sys::OtherLockers(location);
    const std::string waited = lockWait && lockWait->GaveUp()
                                   ? "; waited " + std::to_string(kStoreLockWait.count()) + " s"
                                   : std::string();
    return " (the file is locked by another program" +
           (lockers.empty() ? std::string() : ": " + lockers) + waited + ")";
}

SqlDialect WorkspaceImpl::Dialect() const
{
    switch (kind) {
    case WorkspaceKind::PersonalGeodatabase:
        return SqlDialect::Sqlite;
    case WorkspaceKind::MultiUserDatabase:
        return SqlDialect::Postgres;
    default:
        return SqlDialect::OgrSql;
    }
}

// Opens the store, or opens it again, on a new dataset. Each OGRLayer pointer taken from the old
// dataset is dead afterwards, which is why callers invalidate their caches around it. Without
// `create` a missing store fails as not found; with it the folder, file or schema is made first.
void WorkspaceImpl::OpenStore(bool create)
{
    // GDAL's driver registry is process-wide; registering twice is harmless but slow.
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    // The batch works on the dataset about to be closed, so it has to end first. Its failure is
    // not reported from here.
    SettleQuietly();
    // Closed through the method that flushes layer by layer and notes a failed write in
    // writeFailure. The plain reset below would close the files too, but the failure would be
    // lost.
    if (kind == WorkspaceKind::ShapefileFolder)
        CloseFolderDataset();
    QuietErrors quiet;
    Invalidate();
    dataset.reset();
    const unsigned flags = GDAL_OF_VECTOR | GDAL_OF_UPDATE;
    switch (kind) {
    case WorkspaceKind::ShapefileFolder: {
        const std::string folder = ActiveFolder();
        openedLayers.clear();
        if (create) {
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (ec)
                Fail(errors::kIo,
                     "The folder " + Describe() + " cannot be created: " + ec.message() + ".");
        }
        if (!fs::is_directory(folder))
            Fail(errors::kNotFound, "The shapefile folder " + Describe() + " does not exist.");
        GDALDriver* driver = ShapefileDriver();
        if (!driver)
            Fail(errors::kNotSupported, "GDAL has no shapefile driver.");
        const char* drivers[] = {driver->GetDescription(), nullptr};
        // For reading until something is written: the driver opens each class it is asked for
        // (GetLayerByName), with the mode of the dataset, and no other.
        const unsigned mode = openForUpdate ? flags : (GDAL_OF_VECTOR | GDAL_OF_READONLY);
        dataset.reset(GDALDataset::Open(folder.c_str(), mode, drivers, nullptr, nullptr));
        // Create with zero size and no bands makes an empty vector dataset on the folder. It
        // writes no file until a layer is created.
        if (!dataset) {
            // An empty folder is no data source to the driver until something is created.
            dataset.reset(driver->Create(folder.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        }
        if (!dataset)
            FailGdal("The shapefile folder " + Describe() + " cannot be opened");
        break;
    }
    case WorkspaceKind::PersonalGeodatabase: {
        // SQLite's page cache (2 MB by default) spilled a run's transaction to the file and read
        // it back: at 100 M cells the catchment polygons wrote their pages several times over
        // and spent 0.5 s more. Pages are taken only as they are used, so small runs stay small.
        CPLConfigOptionSetter cache("OGR_SQLITE_CACHE", "128", true);
        if (!fs::exists(location)) {
            if (!create)
                Fail(errors::kNotFound,
                     "The personal geodatabase " + Describe() + " does not exist.");
            // A bare file name has an empty parent path. It is skipped, since there is no folder
            // to make and create_directories would report an error for "".
            const fs::path parent = fs::path(location).parent_path();
            std::error_code ec;
            if (!parent.empty())
                fs::create_directories(parent, ec);
            if (ec)
                Fail(errors::kIo,
                     "The folder of " + Describe() + " cannot be created: " + ec.message() + ".");
            GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
            if (!driver)
                Fail(errors::kNotSupported, "GDAL has no GeoPackage driver.");
            // Without GDAL's count cache the counts stay right when an edit operation is undone.
            const char* options[] = {"ADD_GPKG_OGR_CONTENTS=NO", nullptr};
            dataset.reset(driver->Create(location.c_str(), 0, 0, 0, GDT_Unknown,
                                         const_cast<char**>(options)));
            if (!dataset)
                FailGdal("The personal geodatabase " + Describe() + " cannot be created");
            // The driver makes the file without syncing it to the disk, and keeps that for the
            // connection: what is committed through it is synced as through any other.
            dataset->ReleaseResultSet(
                dataset->ExecuteSQL("PRAGMA synchronous = FULL", nullptr, nullptr));
        } else {
            // Made before the open, because the open itself can meet the lock. A later reopening
            // keeps the same object and only attaches it to the new connection.
            if (!lockWait)
                lockWait = std::make_unique<StoreLockWait>(location, Describe());
            const char* drivers[] = {"GPKG", nullptr};
            // GDAL's own wait for a lock (seconds for each statement of the open) says nothing:
            // the open meets the lock at once and waits through the connection's wait instead.
            CPLConfigOptionSetter noWait("SQLITE_BUSY_TIMEOUT", "0", false);
            // Tries again until the open succeeds, fails for a reason other than a lock, or Wait
            // says that the time is up. The error is reset on each turn, so the test looks at this
            // attempt's message and not at the one before.
            for (int attempt = 0;; ++attempt) {
                CPLErrorReset();
                dataset.reset(
                    GDALDataset::Open(location.c_str(), flags, drivers, nullptr, nullptr));
                if (dataset ||
                    std::string(CPLGetLastErrorMsg()).find("is locked") == std::string::npos)
                    break;
                if (!lockWait->Wait(attempt))
                    break;
            }
            if (!dataset)
                FailGdal("The personal geodatabase " + Describe() + " cannot be opened");
        }
        // A statement waits a while for another process's run to end before it gives up.
        if (!lockWait)
            lockWait = std::make_unique<StoreLockWait>(location, Describe());
        // Done at every open: a new dataset has a new SQLite handle, and the wait set on the old
        // one ended with it.
        lockWait->Attach(static_cast<sqlite3*>(dataset->GetInternalHandle("SQLITE_HANDLE")));
        break;
    }
    case WorkspaceKind::MultiUserDatabase: {
        const std::string conninfo = "PG:" + connection.ConnInfo();
        const char* drivers[] = {"PostgreSQL", nullptr};
        // The schema is made over a connection of its own, closed at the end of this block,
        // because the connection opened below names the schema as its active one and needs it to
        // be there.
        if (create) {
            GDALDatasetUniquePtr admin(
                GDALDataset::Open(conninfo.c_str(), flags, drivers, nullptr, nullptr));
            if (!admin)
                FailGdal("The multi-user database " + Describe() + " cannot be reached");
            OGRLayer* probe = admin->ExecuteSQL(
                ("SELECT 1 FROM pg_namespace WHERE nspname = " + Lit(connection.schema)).c_str(),
                nullptr, nullptr);
            // Recorded before the CREATE SCHEMA, after which the question could no longer be
            // answered. It is set only when the store is opened with `create`.
            schemaExisted = probe && probe->GetFeatureCount(TRUE) > 0;
            if (probe)
                admin->ReleaseResultSet(probe);
            CPLErrorReset();
            admin->ExecuteSQL(
                ("CREATE SCHEMA IF NOT EXISTS " + QuoteIdentifier(connection.schema)).c_str(),
                nullptr, nullptr);
            // CREATE SCHEMA gives no result set, so the null pointer says nothing about success.
            // The last error does, which is why it is reset just before the statement.
            if (CPLGetLastErrorType() >= CE_Failure)
                FailGdal("The schema of " + Describe() + " cannot be created");
        }
        // Limits the listing to the one schema and makes it the place where new tables go.
        // LIST_ALL_TABLES brings in the tables without a geometry, which the driver may otherwise
        // leave out.
        const std::string active = "ACTIVE_SCHEMA=" + connection.schema;
        const std::string schemas = "SCHEMAS=" + connection.schema;
        const char* options[] = {active.c_str(), schemas.c_str(), "LIST_ALL_TABLES=YES", nullptr};
        dataset.reset(GDALDataset::Open(conninfo.c_str(), flags, drivers, options, nullptr));
        if (!dataset)
            FailGdal("The multi-user database " + Describe() + " cannot be reached");
        // Asked for explicitly, so that a schema that is not there is reported as not found
        // instead of showing up as a workspace without datasets.
        const auto rows =
            Query("SELECT 1 FROM pg_namespace WHERE nspname = " + Lit(connection.schema));
        if (rows.empty())
            Fail(errors::kNotFound,
                 "The schema \"" + connection.schema + "\" of " + Describe() + " does not exist.");
        break;
    }
    }
}

// GDAL goes on listing a layer whose table a rollback has taken away. This compares its list with
// the store's own catalogue and marks the difference: when the creation of "Roads" was undone,
// GDAL still lists it, the catalogue does not, and "ROADS" joins goneLayers, which LayerNames then
// leaves out.
void WorkspaceImpl::ForgetUndoneLayers()
{
    const std::string sql =
        kind == WorkspaceKind::MultiUserDatabase
            ? "SELECT table_name FROM information_schema.tables WHERE table_schema = " +
                  Lit(connection.schema)
            : "SELECT name FROM sqlite_master WHERE type IN ('table', 'view')";
    std::set<std::string> tables;
    for (const auto& row : Query(sql))
        if (row[0])
            tables.insert(Upper(*row[0]));
    for (int i = 0; i < dataset->GetLayerCount(); ++i) {
        const std::string name = Upper(dataset->GetLayer(i)->GetName());
        if (!tables.count(name))
            goneLayers.insert(name);
    }
    Invalidate();
}

// Sets the mark in the database and remembers how many layers the transaction had made by then.
// The count is stored only after the statement succeeded, so there is no count for a savepoint
// that was never set.
void WorkspaceImpl::Savepoint(const std::string& name)
{
    Exec("SAVEPOINT " + name);
    layersMadeBefore[name] = layersMade.size();
}

// Undoes everything since the savepoint and removes the savepoint itself. With layersMade A, B, C
// and a count of 1 at the mark, C and then B are deleted through the driver, the list shrinks to
// A, and only then does the database roll back.
void WorkspaceImpl::RollbackToSavepoint(const std::string& name)
{
    Settle();
    // A name without a count is taken as 0, so every layer made in the transaction is deleted. The
    // minimum keeps the count inside the list when an earlier rollback has shortened it.
    const auto mark = layersMadeBefore.find(name);
    const std::size_t before =
        std::min(mark == layersMadeBefore.end() ? 0 : mark->second, layersMade.size());
    // Deleted through the driver while they still exist; the rollback below takes back the
    // deletions with everything else done since the savepoint.
    for (std::size_t made = layersMade.size(); made > before; --made) {
        const std::string& table = layersMade[made - 1];
        for (int i = 0; i < dataset->GetLayerCount(); ++i) {
            if (Upper(dataset->GetLayer(i)->GetName()) != table)
                continue;
            QuietErrors quiet;
            if (dataset->DeleteLayer(i) != OGRERR_NONE)
                FailGdal("The dataset \"" + table + "\" made in an undone edit cannot be " +
                         "taken back from " + Describe());
            break;
        }
    }
    layersMade.resize(before);
    Exec("ROLLBACK TO SAVEPOINT " + name);
    // ROLLBACK TO undoes the changes but leaves the savepoint standing; RELEASE takes it off, so
    // that the name can be used again.
    Exec("RELEASE SAVEPOINT " + name);
    // A mark that counts more layers than are left was set inside the part just undone, and its
    // savepoint went with it.
    for (auto it = layersMadeBefore.begin(); it != layersMadeBefore.end();)
        it = it->second > before || it->first == name ? layersMadeBefore.erase(it) : std::next(it);
    ForgetUndoneLayers();
}

// The records describe one transaction only. Kept past its end, they would make a later
// RollbackToSavepoint delete layers that are already committed.
void WorkspaceImpl::ForgetLayersMade() noexcept
{
    layersMade.clear();
    layersMadeBefore.clear();
    deletedInTransaction.clear();
}

// Brings GDAL's view and the metadata mirror back in line with the store after something was
// undone. Both branches raise `generation`, the sign of a reopening; Layer and PrepareFolderWrite
// open the folder again without raising it.
void WorkspaceImpl::Reopen()
{
    Settle();
    if (runTransaction) {
        // A fresh connection would lose the run's transaction: forget GDAL's stale state only.
        ForgetUndoneLayers();
        ++generation;
        LoadMetadata();
        return;
    }
    // The new connection lists the tables as they are, so nothing needs to be hidden any longer.
    goneLayers.clear();
    OpenStore(false);
    ++generation;
    Invalidate();
    LoadMetadata();
}

// Lists what a user may see: bookkeeping tables are left out, and so are layers GDAL still names
// although their tables are gone. The case of the names is the store's own.
std::vector<std::string> WorkspaceImpl::LayerNames() const
{
    Settle();
    if (kind == WorkspaceKind::ShapefileFolder)
        return FolderLayerNames();
    std::vector<std::string> names;
    for (int i = 0; i < dataset->GetLayerCount(); ++i) {
        OGRLayer* layer = dataset->GetLayer(i);
        if (layer && !IsInternalName(layer->GetName()) &&
            !goneLayers.count(Upper(layer->GetName())))
            names.emplace_back(layer->GetName());
    }
    return names;
}

// Gives the name as the store spells it. Two passes over the list let an equal name win over one
// that merely has the same base name, even when the latter stands earlier. An empty name finds
// nothing.
std::optional<std::string> WorkspaceImpl::LayerName(std::string_view name) const
{
    if (name.empty())
        return std::nullopt;
    for (const std::string& layer : LayerNames())
        if (Upper(layer) == Upper(name))
            return layer;
    for (const std::string& layer : LayerNames())
        if (HasSameBaseName(layer, name))
            return layer;
    return std::nullopt;
}

// Gives the open layer for a name and throws when there is none, so the result is not null. The
// pointer belongs to the dataset and lasts until the next OpenStore or CloseFolderDataset. Being
// const for its callers, it casts that away where the folder must be opened again.
OGRLayer* WorkspaceImpl::Layer(std::string_view name) const
{
    Settle();
    const std::string key = Upper(name);
    // Stored under the name as it was asked for, folded to upper case, not under the resolved
    // name. Two spellings of one dataset therefore have two entries with the same pointer.
    if (auto it = layerCache.find(key); it != layerCache.end())
        return it->second;
    const auto layerName = LayerName(name);
    OGRLayer* layer = nullptr;
    if (layerName) {
        AwaitWholeSets();
        // A class of the folder is linked into the working folder when first used, and the
        // dataset opened again to see it: the driver opens every class of a folder it may write.
        if (kind == WorkspaceKind::ShapefileFolder && !staging.empty()) {
            auto& self = const_cast<WorkspaceImpl&>(*this);
            if (self.LinkLayer(LayerOfTable(*layerName))) {
                self.CloseFolderDataset();
                self.OpenStore(false);
                self.Invalidate();
            }
        }
        QuietErrors quiet;
        layer = dataset->GetLayerByName(layerName->c_str());
        if (!layer && kind == WorkspaceKind::ShapefileFolder) {
            // The driver knows the classes that were there when it opened the folder: one saved
            // since (by another run) is seen once the folder is opened again.
            auto& self = const_cast<WorkspaceImpl&>(*this);
            self.CloseFolderDataset();
            self.OpenStore(false);
            self.Invalidate();
            layer = dataset->GetLayerByName(layerName->c_str());
            // A class that is there but cannot be opened says why.
            if (!layer)
                FailGdal("The dataset \"" + *layerName + "\" of " + Describe() +
                         " cannot be opened");
        }
    }
    if (!layer)
        Fail(errors::kNotFound,
             "The dataset \"" + std::string(name) + "\" does not exist in " + Describe() + ".");
    // CloseFolderDataset and SyncFolderLayers flush and check the layers in this set; a layer used
    // without being entered here would have its write errors go unnoticed.
    if (kind == WorkspaceKind::ShapefileFolder)
        openedLayers.insert(layer->GetName());
    layerCache[key] = layer;
    return layer;
}

// Runs a statement for its effect and throws when GDAL reports a failure. In a shapefile folder
// `table` names the class the statement changes, so that only its files are copied first.
void WorkspaceImpl::Exec(const std::string& sql, std::string_view table)
{
    Settle();
    // Without a table name the statement could write to any class, so every class that is still a
    // link is copied. The loop runs over a copy of the set, because StageLayerFiles takes each
    // class out of linkedLayers as it goes.
    if (kind == WorkspaceKind::ShapefileFolder) {
        if (!table.empty())
            StageLayerFiles(table);
        else
            for (const std::string& linked : std::set<std::string>(linkedLayers))
                StageLayerFiles(linked);
    }
    BeforeWrite();
    QuietErrors quiet;
    OGRLayer* result = dataset->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    if (result)
        dataset->ReleaseResultSet(result);
    if (CPLGetLastErrorType() >= CE_Failure)
        FailGdal("A statement on " + Describe() + " failed");
}

// Returns every row as text, with nullopt for NULL, so a NULL can be told from an empty string. It
// does not call BeforeWrite: reading begins no transaction in a run, and a statement that changes
// data belongs in Exec.
std::vector<std::vector<std::optional<std::string>>> WorkspaceImpl::Query(const std::string& sql)
{
    Settle();
    QuietErrors quiet;
    std::vector<std::vector<std::optional<std::string>>> rows;
    OGRLayer* result = dataset->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    if (CPLGetLastErrorType() >= CE_Failure) {
        // A result set can exist although an error was raised. It is released before the throw,
        // since it is owned by the caller until handed back.
        if (result)
            dataset->ReleaseResultSet(result);
        FailGdal("A query on " + Describe() + " failed");
    }
    if (!result)
        return rows;
    const int count = result->GetLayerDefn()->GetFieldCount();
    OGRFeature* feature = nullptr;
    while ((feature = result->GetNextFeature()) != nullptr) {
        std::vector<std::optional<std::string>> row;
        for (int i = 0; i < count; ++i)
            row.push_back(feature->IsFieldSetAndNotNull(i)
                              ? std::optional<std::string>(feature->GetFieldAsString(i))
                              : std::nullopt);
        rows.push_back(std::move(row));
        // GetNextFeature hands over ownership, so each feature is destroyed once its texts are
        // copied.
        OGRFeature::DestroyFeature(feature);
    }
    // A row the store fails to give ends the fetch as the last row would: the rows read so far
    // are not the answer, and on a server the transaction is aborted besides.
    const bool fetchFailed = CPLGetLastErrorType() >= CE_Failure;
    dataset->ReleaseResultSet(result);
    if (fetchFailed)
        FailGdal("A query on " + Describe() + " failed");
    return rows;
}

// Creates the metadata tables on the first save that needs them; a store with nothing to record
// gets none. For a shapefile folder it throws, and the Save methods call it first, before they
// change anything.
void WorkspaceImpl::EnsureMetadataTables()
{
    if (!HasMetadata())
        Fail(errors::kNotSupported, "The shapefile folder " + Describe() +
                                        " cannot keep feature datasets, aliases, domains, "
                                        "subtypes or relationship classes.");
    if (metadataReady)
        return;
    // In PostgreSQL REAL and INTEGER have four bytes, too few for the coordinates and 64-bit
    // numbers kept here. In SQLite the same words already stand for eight-byte values.
    const std::string real = kind == WorkspaceKind::MultiUserDatabase ? "DOUBLE PRECISION" : "REAL";
    const std::string number = kind == WorkspaceKind::MultiUserDatabase ? "BIGINT" : "INTEGER";
    Exec("CREATE TABLE IF NOT EXISTS qvgdb_datasets (name TEXT PRIMARY KEY, dataset_type " +
         number + ", feature_dataset TEXT, alias TEXT, feature_type " + number +
         ", subtype_field TEXT, default_subtype " + number + ", has_reference " + number +
         ", wkt TEXT, false_x " + real + ", false_y " + real + ", xy_units " + real +
         ", xy_tolerance " + real + ", false_z " + real + ", z_units " + real + ", false_m " +
         real + ", m_units " + real + ", seq " + number + ", versioned " + number +
         ", origin TEXT, destination TEXT, primary_key TEXT, foreign_key TEXT, cardinality " +
         number + ", forward_label TEXT, backward_label TEXT)");
    Exec("CREATE TABLE IF NOT EXISTS qvgdb_fields (table_name TEXT, field_name TEXT, alias TEXT, "
         "field_type " +
         number + ", domain TEXT, field_width " + number + ", field_decimals " + number +
         ", PRIMARY KEY (table_name, field_name))");
    // CREATE TABLE IF NOT EXISTS leaves a table that is there as it is, so an existing one without
    // the two columns needs them added separately.
    KeepFieldDecimals();
    Exec("CREATE TABLE IF NOT EXISTS qvgdb_subtypes (table_name TEXT, code " + number +
         ", name TEXT, PRIMARY KEY (table_name, code))");
    Exec("CREATE TABLE IF NOT EXISTS qvgdb_domains (name TEXT PRIMARY KEY, description TEXT, "
         "domain_type " +
         number + ", field_type " + number + ", min_value " + real + ", max_value " + real +
         ", seq " + number + ")");
    Exec("CREATE TABLE IF NOT EXISTS qvgdb_domain_codes (domain TEXT, seq " + number +
         ", code TEXT, code_is_number " + number + ", name TEXT, PRIMARY KEY (domain, seq))");
    if (kind == WorkspaceKind::PersonalGeodatabase) {
        // Registered under a data type of our own, other tools skip the tables instead of listing
        // them as layers, and the file stays a valid GeoPackage.
        for (const char* table : kMetadataTables)
            Exec(std::string("INSERT INTO gpkg_contents (table_name, data_type, identifier, "
                             "description) SELECT '") +
                 table + "', 'qvgdb_metadata', '" + table +
                 "', 'Geodatabase metadata of the hydrology tools' WHERE NOT EXISTS (SELECT 1 "
                 "FROM gpkg_contents WHERE table_name = '" +
                 table + "')");
    }
    // Set last: when a statement above fails, the next save goes through all of them again. Each
    // of them does nothing where its work is already done.
    metadataReady = true;
}

// One column stands for both. KeepFieldDecimals adds field_decimals after field_width, so when it
// is there the other is too.
bool WorkspaceImpl::HasFieldDecimalsColumns()
{
    return !Query(kind == WorkspaceKind::MultiUserDatabase
                      ? "SELECT 1 FROM information_schema.columns WHERE table_schema = " +
                            Lit(connection.schema) +
                            " AND table_name = 'qvgdb_fields' AND column_name = 'field_decimals'"
                      : "SELECT 1 FROM pragma_table_info('qvgdb_fields') WHERE name = "
                        "'field_decimals'")
                .empty();
}

// Adds the width and decimals columns at most once. The answer is remembered in fieldDecimalsKept,
// which LoadOwnMetadata works out afresh, so an ALTER TABLE undone by a rollback is noticed at the
// next load.
void WorkspaceImpl::KeepFieldDecimals()
{
    if (fieldDecimalsKept)
        return;
    // The table of a store written before it kept them gets them when a field first needs them.
    if (!HasFieldDecimalsColumns()) {
        const std::string number = kind == WorkspaceKind::MultiUserDatabase ? "BIGINT" : "INTEGER";
        Exec("ALTER TABLE qvgdb_fields ADD COLUMN field_width " + number);
        Exec("ALTER TABLE qvgdb_fields ADD COLUMN field_decimals " + number);
    }
    fieldDecimalsKept = true;
}

// Rebuilds the in-memory mirror from the tables. It starts by emptying everything, so a workspace
// without metadata ends with empty lists and not with those of before. Codes are read after the
// domains they are attached to.
void WorkspaceImpl::LoadOwnMetadata()
{
    datasets.clear();
    fieldMeta.clear();
    fieldDecimalsKept = false;
    subtypes.clear();
    domains.clear();
    if (!HasMetadata())
        return;
    const std::string probe =
        kind == WorkspaceKind::MultiUserDatabase
            ? "SELECT 1 FROM information_schema.tables WHERE table_schema = " +
                  Lit(connection.schema) + " AND table_name = 'qvgdb_datasets'"
            : "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'qvgdb_datasets'";
    // Reset before the probe, because a rollback may have taken the tables away;
    // EnsureMetadataTables then creates them again.
    metadataReady = false;
    if (Query(probe).empty())
        return;
    metadataReady = true;
    // Columns are read by position, so the list in the SELECT and the indexes below must change
    // together. Ordering by seq gives the datasets in the order they were created.
    for (const auto& r :
         Query("SELECT name, dataset_type, feature_dataset, alias, feature_type, subtype_field, "
               "default_subtype, has_reference, wkt, false_x, false_y, xy_units, xy_tolerance, "
               "false_z, z_units, false_m, m_units, seq, versioned, origin, destination, "
               "primary_key, foreign_key, cardinality, forward_label, backward_label "
               "FROM qvgdb_datasets ORDER BY seq")) {
        DatasetMeta m;
        m.name = Text(r[0]);
        m.type = static_cast<int>(ToInt(r[1], 5));
        m.featureDataset = Text(r[2]);
        m.alias = Text(r[3]);
        m.featureType = static_cast<int>(ToInt(r[4], 1));
        m.subtypeField = Text(r[5]);
        m.defaultSubtype = static_cast<int>(ToInt(r[6]));
        m.hasReference = ToInt(r[7]) != 0;
        m.wkt = Text(r[8]);
        m.falseX = ToDouble(r[9]);
        m.falseY = ToDouble(r[10]);
        // The fallbacks apply where the column is NULL. A scale falls back to 1 and not to 0, so
        // that it stays usable as a factor or divisor.
        m.xyUnits = ToDouble(r[11], 1);
        m.xyTolerance = ToDouble(r[12], 0.001);
        m.falseZ = ToDouble(r[13]);
        m.zUnits = ToDouble(r[14], 1);
        m.falseM = ToDouble(r[15]);
        m.mUnits = ToDouble(r[16], 1);
        m.seq = ToInt(r[17]);
        m.versioned = ToInt(r[18]) != 0;
        m.origin = Text(r[19]);
        m.destination = Text(r[20]);
        m.primaryKey = Text(r[21]);
        m.foreignKey = Text(r[22]);
        m.cardinality = static_cast<int>(ToInt(r[23], 1));
        m.forwardLabel = Text(r[24]);
        m.backwardLabel = Text(r[25]);
        datasets.push_back(std::move(m));
    }
    // Known before the query is put together: naming a column that the table lacks would make the
    // whole SELECT fail.
    fieldDecimalsKept = HasFieldDecimalsColumns();
    for (const auto& r :
         Query(std::string("SELECT table_name, field_name, alias, field_type, domain") +
               (fieldDecimalsKept ? ", field_width, field_decimals" : "") + " FROM qvgdb_fields")) {
        FieldMeta m{Text(r[2]), static_cast<int>(ToInt(r[3], -1)), Text(r[4])};
        if (fieldDecimalsKept) {
            m.width = static_cast<int>(ToInt(r[5]));
            m.decimals = static_cast<int>(ToInt(r[6]));
        }
        fieldMeta[Upper(Text(r[0]))][Upper(Text(r[1]))] = m;
    }
    for (const auto& r :
         Query("SELECT table_name, code, name FROM qvgdb_subtypes ORDER BY table_name, code"))
        subtypes[Upper(Text(r[0]))].push_back({static_cast<int>(ToInt(r[1])), Text(r[2])});
    for (const auto& r :
         Query("SELECT name, description, domain_type, field_type, min_value, max_value "
               "FROM qvgdb_domains ORDER BY seq")) {
        Domain d;
        d.name = Text(r[0]);
        d.description = Text(r[1]);
        d.type = static_cast<DomainType>(ToInt(r[2], 2));
        d.fieldType = static_cast<FieldType>(ToInt(r[3], 1));
        d.minValue = ToDouble(r[4]);
        d.maxValue = ToDouble(r[5]);
        domains.push_back(std::move(d));
    }
    // A code goes to the domain whose name equals the row's exactly. A row without such a domain
    // is passed over. The order by seq keeps each list of codes as it was saved.
    for (const auto& r : Query("SELECT domain, code, code_is_number, name FROM "
                               "qvgdb_domain_codes ORDER BY domain, seq")) {
        for (Domain& d : domains)
            if (d.name == Text(r[0])) {
                platform::com::Variant code = Text(r[1]);
                if (ToInt(r[2]) != 0) {
                    const double number = ToDouble(r[1]);
                    // Brings a number back as an integer where it is one. "3" becomes the 32-bit
                    // integer 3; "2.5" and "3000000000" stay doubles, the first for its fraction
                    // and the second because the cast to 32 bits would overflow.
                    code = number == std::floor(number) && std::fabs(number) < 2147483647.0
                               ? platform::com::Variant(static_cast<std::int32_t>(number))
                               : platform::com::Variant(number);
                }
                d.codes.push_back({code, Text(r[3])});
            }
    }
}

// Our own tables come first, since LoadNativeDomains adds only the names that are not in the list
// yet. Where both know a domain, our record wins.
void WorkspaceImpl::LoadMetadata()
{
    LoadOwnMetadata();
    if (kind == WorkspaceKind::PersonalGeodatabase)
        LoadNativeDomains();
}

// Finds a record without regard to case, or gives null. The pointer leads into the vector
// `datasets` and becomes invalid as soon as a record is added or removed.
DatasetMeta* WorkspaceImpl::FindMeta(std::string_view name)
{
    for (DatasetMeta& m : datasets)
        if (Upper(m.name) == Upper(name))
            return &m;
    return nullptr;
}

// The cast is harmless, because the other overload changes nothing and the result is const again.
const DatasetMeta* WorkspaceImpl::FindMeta(std::string_view name) const
{
    return const_cast<WorkspaceImpl*>(this)->FindMeta(name);
}

// One above the highest number in use, so a new dataset sorts last: 1, 2, 5 gives 6, and an empty
// list gives 1. Gaps left by deletions are not filled.
std::int64_t WorkspaceImpl::NextSeq() const
{
    std::int64_t seq = 0;
    for (const DatasetMeta& m : datasets)
        seq = std::max(seq, m.seq);
    return seq + 1;
}

// Replaces the whole row by deleting and inserting, which works the same whether the dataset was
// recorded before or not. Numbers go through Num, so origins and scales come back bit for bit. The
// mirror is changed only after both statements went through.
void WorkspaceImpl::SaveDatasetMeta(const DatasetMeta& m)
{
    EnsureMetadataTables();
    Exec("DELETE FROM qvgdb_datasets WHERE name = " + Lit(m.name));
    Exec("INSERT INTO qvgdb_datasets (name, dataset_type, feature_dataset, alias, feature_type, "
         "subtype_field, default_subtype, has_reference, wkt, false_x, false_y, xy_units, "
         "xy_tolerance, false_z, z_units, false_m, m_units, seq, versioned, origin, destination, "
         "primary_key, foreign_key, cardinality, forward_label, backward_label) VALUES (" +
         Lit(m.name) + ", " + Int(m.type) + ", " + Lit(m.featureDataset) + ", " + Lit(m.alias) +
         ", " + Int(m.featureType) + ", " + Lit(m.subtypeField) + ", " + Int(m.defaultSubtype) +
         ", " + Int(m.hasReference ? 1 : 0) + ", " + Lit(m.wkt) + ", " + Num(m.falseX) + ", " +
         Num(m.falseY) + ", " + Num(m.xyUnits) + ", " + Num(m.xyTolerance) + ", " + Num(m.falseZ) +
         ", " + Num(m.zUnits) + ", " + Num(m.falseM) + ", " + Num(m.mUnits) + ", " + Int(m.seq) +
         ", " + Int(m.versioned ? 1 : 0) + ", " + Lit(m.origin) + ", " + Lit(m.destination) + ", " +
         Lit(m.primaryKey) + ", " + Lit(m.foreignKey) + ", " + Int(m.cardinality) + ", " +
         Lit(m.forwardLabel) + ", " + Lit(m.backwardLabel) + ")");
    if (DatasetMeta* existing = FindMeta(m.name))
        *existing = m;
    else
        datasets.push_back(m);
    Touch();
}

// Forgets all that is recorded of a dataset: its row, its fields and its subtypes. When the mirror
// holds nothing of it, no statement is sent, so deleting a plain table does not touch metadata
// tables that may not exist.
void WorkspaceImpl::DeleteDatasetMeta(std::string_view name)
{
    const DatasetMeta* m = FindMeta(name);
    const std::string upper = Upper(name);
    const bool hasRows = m != nullptr || fieldMeta.count(upper) || subtypes.count(upper);
    if (!HasMetadata() || !hasRows)
        return;
    // The SQL compares names exactly, while the caller may use another case: asked for "roads", it
    // deletes the rows of "Roads". The name is copied here because `m` points into the vector that
    // erase_if changes below.
    const std::string stored = m ? m->name : std::string(name);
    Exec("DELETE FROM qvgdb_datasets WHERE name = " + Lit(stored));
    Exec("DELETE FROM qvgdb_fields WHERE table_name = " + Lit(stored));
    Exec("DELETE FROM qvgdb_subtypes WHERE table_name = " + Lit(stored));
    std::erase_if(datasets, [&](const DatasetMeta& d) { return Upper(d.name) == upper; });
    fieldMeta.erase(upper);
    subtypes.erase(upper);
}

// Replaces the record of one field. The width and decimals are written only when the table has the
// columns for them.
void WorkspaceImpl::SaveFieldMeta(const std::string& table, const std::string& field,
                                  const FieldMeta& meta)
{
    EnsureMetadataTables();
    Exec("DELETE FROM qvgdb_fields WHERE table_name = " + Lit(table) +
         " AND field_name = " + Lit(field));
    // A field with decimals is what brings the columns into an older table. Saving one without
    // decimals leaves such a table as it is.
    if (meta.decimals > 0)
        KeepFieldDecimals();
    Exec(std::string("INSERT INTO qvgdb_fields (table_name, field_name, alias, field_type, "
                     "domain") +
         (fieldDecimalsKept ? ", field_width, field_decimals" : "") + ") VALUES (" + Lit(table) +
         ", " + Lit(field) + ", " + Lit(meta.alias) + ", " + Int(meta.type) + ", " +
         Lit(meta.domain) +
         (fieldDecimalsKept ? ", " + Int(meta.width) + ", " + Int(meta.decimals) : "") + ")");
    fieldMeta[Upper(table)][Upper(field)] = meta;
    Touch();
}

// Does nothing for a field that has no record, which also avoids starting a run's transaction for
// nothing.
void WorkspaceImpl::DeleteFieldMeta(const std::string& table, const std::string& field)
{
    auto it = fieldMeta.find(Upper(table));
    if (it == fieldMeta.end() || !it->second.count(Upper(field)))
        return;
    Exec("DELETE FROM qvgdb_fields WHERE table_name = " + Lit(table) +
         " AND field_name = " + Lit(field));
    it->second.erase(Upper(field));
}

// Writes the list as it stands in the mirror, so the caller changes `subtypes` first and calls
// this afterwards. An empty list leaves the table without subtypes in the store.
void WorkspaceImpl::SaveSubtypes(const std::string& table)
{
    EnsureMetadataTables();
    Exec("DELETE FROM qvgdb_subtypes WHERE table_name = " + Lit(table));
    for (const Subtype& s : subtypes[Upper(table)])
        Exec("INSERT INTO qvgdb_subtypes (table_name, code, name) VALUES (" + Lit(table) + ", " +
             Int(s.code) + ", " + Lit(s.name) + ")");
    Touch();
}

// Only inserts: the caller has to make sure that no domain of the name exists. The mirror gets the
// domain last, so it does not list one that the store refused.
void WorkspaceImpl::SaveDomain(const Domain& d)
{
    EnsureMetadataTables();
    const std::int64_t seq = static_cast<std::int64_t>(domains.size()) + 1;
    Exec("INSERT INTO qvgdb_domains (name, description, domain_type, field_type, min_value, "
         "max_value, seq) VALUES (" +
         Lit(d.name) + ", " + Lit(d.description) + ", " + Int(static_cast<int>(d.type)) + ", " +
         Int(static_cast<int>(d.fieldType)) + ", " + Num(d.minValue) + ", " + Num(d.maxValue) +
         ", " + Int(seq) + ")");
    for (std::size_t i = 0; i < d.codes.size(); ++i) {
        // Codes are kept as text with a flag beside them, so that the string "1" and the number 1
        // can be told apart when loaded. The number 3 is saved as "3" with flag 1.
        const bool isNumber = d.codes[i].code.Type() != platform::com::VariantType::String;
        const std::string code =
            isNumber ? FormatNumber(d.codes[i].code.ToDouble()) : d.codes[i].code.ToString();
        Exec("INSERT INTO qvgdb_domain_codes (domain, seq, code, code_is_number, name) VALUES (" +
             Lit(d.name) + ", " + Int(static_cast<std::int64_t>(i)) + ", " + Lit(code) + ", " +
             Int(isNumber ? 1 : 0) + ", " + Lit(d.codes[i].name) + ")");
    }
    if (kind == WorkspaceKind::PersonalGeodatabase)
        AddNativeDomain(d);
    domains.push_back(d);
    Touch();
}

namespace
{

bool IsIntegerType(FieldType type)
{
    return type == FieldType::SmallInteger || type == FieldType::Integer;
}

bool IsRealType(FieldType type) { return type == FieldType::Single || type == FieldType::Double; }

} // namespace

// Maps the domain to GDAL's own kind: small and long integers to integer, single and double to
// real, every other type to string. The finer type survives only in our own table.
void WorkspaceImpl::AddNativeDomain(const Domain& d)
{
    // The GeoPackage keeps the domain in its own constraint tables too, so other tools see it.
    const OGRFieldType type = IsIntegerType(d.fieldType) ? OFTInteger
                              : IsRealType(d.fieldType)  ? OFTReal
                                                         : OFTString;
    std::unique_ptr<OGRFieldDomain> native;
    if (d.type == DomainType::CodedValue) {
        std::vector<OGRCodedValue> values;
        for (const CodedValue& c : d.codes) {
            const bool isNumber = c.code.Type() != platform::com::VariantType::String;
            const std::string code = isNumber ? FormatNumber(c.code.ToDouble()) : c.code.ToString();
            // The domain object frees these strings with CPLFree, so they have to come from GDAL's
            // allocator.
            values.push_back({CPLStrdup(code.c_str()), CPLStrdup(c.name.c_str())});
        }
        native = std::make_unique<OGRCodedFieldDomain>(d.name, d.description, type, OFSTNone,
                                                       std::move(values));
    } else {
        // A range of a type stored as text has no numeric bounds to hand over, so it is kept in
        // our own table alone.
        if (type == OFTString)
            return;
        // OGRField is a union: the member that is set must be the one that belongs to the domain's
        // type, or the bounds are read as something else. Both bounds are passed as inclusive.
        OGRField low{}, high{};
        if (type == OFTInteger) {
            low.Integer = static_cast<int>(d.minValue);
            high.Integer = static_cast<int>(d.maxValue);
        } else {
            low.Real = d.minValue;
            high.Real = d.maxValue;
        }
        native = std::make_unique<OGRRangeFieldDomain>(d.name, d.description, type, OFSTNone, low,
                                                       true, high, true);
    }
    QuietErrors quiet;
    std::string reason;
    // AddFieldDomain writes past Exec, so the run's transaction has to be started here.
    BeforeWrite();
    if (!dataset->AddFieldDomain(std::move(native), reason))
        Fail(errors::kDatabase, "The domain \"" + d.name + "\" cannot be added to " + Describe() +
                                    ": " + (reason.empty() ? CPLGetLastErrorMsg() : reason));
}

// Takes over domains that other programs defined in the GeoPackage. Names already loaded from our
// own tables are skipped, and so are kinds other than coded values and ranges, for which Domain
// has no counterpart here.
void WorkspaceImpl::LoadNativeDomains()
{
    QuietErrors quiet;
    for (const std::string& name : dataset->GetFieldDomainNames()) {
        bool known = false;
        for (const Domain& d : domains)
            known = known || Upper(d.name) == Upper(name);
        const OGRFieldDomain* native = dataset->GetFieldDomain(name);
        if (known || !native)
            continue;
        Domain d;
        d.name = name;
        d.description = native->GetDescription();
        const OGRFieldType type = native->GetFieldType();
        d.fieldType = type == OFTInteger || type == OFTInteger64 ? FieldType::Integer
                      : type == OFTReal                          ? FieldType::Double
                                                                 : FieldType::String;
        if (native->GetDomainType() == OFDT_CODED) {
            d.type = DomainType::CodedValue;
            const auto* coded = static_cast<const OGRCodedFieldDomain*>(native);
            // The array has no length; it ends at the first entry without a code. A value may be
            // null on its own, which is taken as an empty name.
            for (const OGRCodedValue* v = coded->GetEnumeration(); v && v->pszCode; ++v) {
                platform::com::Variant code = std::string(v->pszCode);
                if (d.fieldType != FieldType::String)
                    code = d.fieldType == FieldType::Integer
                               ? platform::com::Variant(static_cast<std::int32_t>(
                                     std::strtol(v->pszCode, nullptr, 10)))
                               : platform::com::Variant(std::strtod(v->pszCode, nullptr));
                d.codes.push_back({code, v->pszValue ? v->pszValue : ""});
            }
        } else if (native->GetDomainType() == OFDT_RANGE) {
            d.type = DomainType::Range;
            const auto* range = static_cast<const OGRRangeFieldDomain*>(native);
            bool inclusive = true;
            const OGRField& low = range->GetMin(inclusive);
            const OGRField& high = range->GetMax(inclusive);
            d.minValue = type == OFTInteger ? low.Integer : low.Real;
            d.maxValue = type == OFTInteger ? high.Integer : high.Real;
        } else {
            continue;
        }
        domains.push_back(std::move(d));
    }
}

// Removes a domain from our tables, from the GeoPackage's own and from the mirror. Names are
// compared exactly, case included, so the caller passes the name as it is stored.
void WorkspaceImpl::DeleteDomainRows(std::string_view name)
{
    Exec("DELETE FROM qvgdb_domains WHERE name = " + Lit(std::string(name)));
    Exec("DELETE FROM qvgdb_domain_codes WHERE domain = " + Lit(std::string(name)));
    // Comes after the two Exec calls, which have already begun the run's transaction where one is
    // due, so this deletion falls into it as well.
    if (kind == WorkspaceKind::PersonalGeodatabase && dataset->GetFieldDomain(std::string(name))) {
        QuietErrors quiet;
        std::string reason;
        if (!dataset->DeleteFieldDomain(std::string(name), reason))
            Fail(errors::kDatabase, "The domain \"" + std::string(name) +
                                        "\" cannot be deleted from " + Describe() + ": " + reason);
    }
    std::erase_if(domains, [&](const Domain& d) { return d.name == name; });
    Touch();
}

// Runs before the row is written and passes it by reference, so an observer may still change it.
// The loop works on a copy of the list, here as in the other notifications: an observer may
// register or remove observers, and the round still goes to those present at its start.
void WorkspaceImpl::NotifyBeforeInsert(const std::string& table, Row& row)
{
    for (IRowObserver* observer : std::vector<IRowObserver*>(insertObservers))
        observer->OnBeforeInsert(table, row);
}

// For writes where the row's values are at hand; the overload without a row tells only which
// object was stored.
void WorkspaceImpl::NotifyStored(const std::string& table, std::int64_t oid, const Row& row)
{
    for (IRowObserver* observer : std::vector<IRowObserver*>(observers))
        observer->OnStoredRow(table, oid, row);
}

void WorkspaceImpl::NotifyStored(const std::string& table, std::int64_t oid)
{
    for (IRowObserver* observer : std::vector<IRowObserver*>(observers))
        observer->OnStored(table, oid);
}

void WorkspaceImpl::NotifyDeleted(const std::string& table, std::int64_t oid)
{
    for (IRowObserver* observer : std::vector<IRowObserver*>(observers))
        observer->OnDeleted(table, oid);
}

// Outside a session and a cursor's transaction a write stands at once, so observers are told that
// it is saved without waiting for the end of a session.
void WorkspaceImpl::NotifyIfSaved()
{
    if (!editing && cursorTransactions == 0)
        NotifyEnded(true);
}

void WorkspaceImpl::NotifyEnded(bool saved)
{
    for (IRowObserver* observer : std::vector<IRowObserver*>(observers))
        observer->OnEditSessionEnded(saved);
}

void WorkspaceImpl::NotifyAborted()
{
    for (IRowObserver* observer : std::vector<IRowObserver*>(observers))
        observer->OnEditOperationAborted();
}

void WorkspaceImpl::NotifyOperation(bool started)
{
    for (IRowObserver* observer : std::vector<IRowObserver*>(observers)) {
        if (started)
            observer->OnEditOperationStarted();
        else
            observer->OnEditOperationStopped();
    }
}

void WorkspaceImpl::NotifySaving()
{
    for (IRowObserver* observer : std::vector<IRowObserver*>(observers))
        observer->OnEditSessionSaving();
}

// Writes the rows that bulk writers still hold back, so that what follows, a commit for one,
// includes them.
void WorkspaceImpl::WriteHeldRows()
{
    // A copy: writing may let observers make or end bulk writes of their own.
    for (BulkRows* held : std::vector<BulkRows*>(heldRows)) {
        // A writer that has left heldRows may no longer exist. Its pointer is compared but not
        // followed until the list confirms it.
        if (std::find(heldRows.begin(), heldRows.end(), held) == heldRows.end())
            continue; // ended meanwhile
        if (held->writeAll)
            held->writeAll();
        else
            held->Write();
    }
}

// Goes over the list itself, not a copy, since copying could throw in a noexcept method. Drop must
// therefore leave heldRows unchanged.
void WorkspaceImpl::DropHeldRows() noexcept
{
    for (BulkRows* held : heldRows)
        held->Drop();
}

// FALSE asks GDAL to refuse where it has no real transactions and not to emulate them. No flag is
// set here: the caller records whether the transaction belongs to a run, a session or a cursor.
void WorkspaceImpl::Begin()
{
    Settle();
    QuietErrors quiet;
    if (dataset->StartTransaction(FALSE) != OGRERR_NONE)
        FailGdal("A transaction cannot be started on " + Describe());
}

// Finishes what was put off and then commits. When that work fails, the transaction is rolled back
// before the error goes on. When the commit itself fails, no rollback is made here and the lists
// are left as they are.
void WorkspaceImpl::Commit()
{
    Settle();
    try {
        BuildDeferredSpatialIndexes();
        WriteTableRecordsIntoTransaction();
    } catch (...) {
        Rollback();
        throw;
    }
    QuietErrors quiet;
    if (dataset->CommitTransaction() != OGRERR_NONE)
        FailGdal("The edits to " + Describe() + " cannot be saved");
    madeInTransaction.clear();
    ForgetLayersMade();
}

// Drops the records that speak of tables made in the transaction, since the tables go with it. The
// driver's result is not looked at, so a failed rollback is not reported.
void WorkspaceImpl::Rollback()
{
    SettleQuietly();
    deferredSpatialIndexes.clear();
    madeInTransaction.clear();
    ForgetLayersMade();
    QuietErrors quiet;
    dataset->RollbackTransaction();
}

// The GeoPackage driver holds back what it notes about each table, such as its extent, until a
// layer is synced. Synced here, these records become part of the transaction, and a failure to
// write them can still undo it.
void WorkspaceImpl::WriteTableRecordsIntoTransaction()
{
    if (kind != WorkspaceKind::PersonalGeodatabase || !dataset)
        return;
    QuietErrors quiet;
    for (int i = 0; i < dataset->GetLayerCount(); ++i)
        if (OGRLayer* layer = dataset->GetLayer(i); layer && layer->SyncToDisk() != OGRERR_NONE)
            FailGdal("The records of \"" + std::string(layer->GetName()) + "\" in " + Describe() +
                     " cannot be written");
}

// Makes SQLite refuse any further write on this connection, while a ROLLBACK is still carried out.
// The setting lasts as long as the connection does, so the store has to be opened again before it
// can be written to.
void WorkspaceImpl::KeepUndoneRecordsUnwritten() noexcept
{
    if (kind != WorkspaceKind::PersonalGeodatabase || !dataset)
        return;
    // On the connection itself: GDAL's ExecuteSQL would write the very records first.
    if (auto* db = static_cast<sqlite3*>(dataset->GetInternalHandle("SQLITE_HANDLE")))
        sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
}

// A shapefile folder can have `editing` set without any transaction behind it, hence the answer
// for it before the flags are looked at.
bool WorkspaceImpl::InTransaction() const
{
    if (kind == WorkspaceKind::ShapefileFolder)
        return false;
    return runTransaction || editing || cursorTransactions > 0;
}

// Creates the spatial indexes that were put off while tables were filled; Commit and
// CommitRunSoFar call it just before they commit. The queries read PostgreSQL's catalogue, so
// entries may come only from a multi-user database.
void WorkspaceImpl::BuildDeferredSpatialIndexes()
{
    // Taken first: a failure below rolls the transaction back, and the tables with it.
    const auto deferred = std::move(deferredSpatialIndexes);
    deferredSpatialIndexes.clear();
    for (const auto& [table, column] : deferred) {
        // An undone operation or a deletion inside the transaction may have taken the table.
        const auto present =
            Query("SELECT 1 FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN "
                  "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = " +
                  Lit(connection.schema) + " AND c.relname = " + Lit(table) +
                  " AND a.attname = " + Lit(column) + " AND NOT a.attisdropped");
        if (present.empty())
            continue;
        // Named as the driver names the index it makes itself, unless the name is taken or
        // the server would cut it short: then the server chooses one that is free.
        const std::string name = table + "_" + column + "_geom_idx";
        // PostgreSQL keeps 63 bytes of a name. The fixed parts take 10, so table and column
        // together may have 53: "roads" and "shape" give "roads_shape_geom_idx" with 20. Tables,
        // indexes and sequences share pg_class, so a name used by any of them counts as taken.
        const bool free =
            name.size() <= 63 && Query("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                       "c.relnamespace WHERE n.nspname = " +
                                       Lit(connection.schema) + " AND c.relname = " + Lit(name))
                                     .empty();
        Exec("CREATE INDEX " + (free ? QuoteIdentifier(name) + " " : "") + "ON " +
             QuoteIdentifier(connection.schema) + "." + QuoteIdentifier(table) + " USING GIST (" +
             QuoteIdentifier(column) + ")");
    }
}

// The gate every write passes. A shapefile folder gets its working folder or is reopened for
// update; a database in a run gets the run's transaction, once. Outside a run it only waits for
// the batch in flight.
void WorkspaceImpl::BeforeWrite()
{
    Settle();
    // Once set it stays set until JoinRun or LeaveRun clears it.
    writtenInRun = writtenInRun || inRun;
    if (kind == WorkspaceKind::ShapefileFolder) {
        PrepareFolderWrite();
        return;
    }
    if (!inRun || runTransaction || !dataset)
        return;
    // Begun at the first write, not at the open: a run that only reads a database holds no
    // transaction that would keep other processes from writing to it.
    Begin();
    runTransaction = true;
}

// Only marks the workspace as part of the run. The transaction comes with the first write, through
// BeforeWrite.
void WorkspaceImpl::JoinRun(bool created)
{
    inRun = true;
    createdInRun = created;
    writtenInRun = false;
    // Counters raised in the store while the run lasts are raised in the run's transaction
    // (ReserveCounterBlock), not on a connection that would wait for the run's locks.
    EnterEditingList();
}

// Resets the state alone: the run's transaction must have been committed or rolled back before,
// because nothing remembers it afterwards.
void WorkspaceImpl::LeaveRun() noexcept
{
    deferredSpatialIndexes.clear();
    madeInTransaction.clear();
    ForgetLayersMade();
    inRun = false;
    runTransaction = false;
    createdInRun = false;
    writtenInRun = false;
    // A session that goes on beyond the run still needs its place in the editing list and its
    // counter locks; they are given up at the session's end instead.
    if (!editing) {
        LeaveEditingList();
        ReleaseCounterLocks();
    }
}

// Discards the sessions left open when the run ends. Marks are kept from the outermost inwards, so
// going back to the first one undoes all the sessions nested in it as well.
void WorkspaceImpl::DiscardRunSessions()
{
    if (sessionMarks.empty())
        return;
    if (kind == WorkspaceKind::ShapefileFolder) {
        std::error_code ec;
        // The files are taken back from the first mark before the folders of the marks are
        // removed; the other way round there would be nothing left to restore.
        RestoreStaging(sessionMarks.front());
        for (const std::string& mark : sessionMarks)
            fs::remove_all(mark, ec);
        for (const std::string& snapshot : snapshots)
            fs::remove_all(snapshot, ec);
        snapshots.clear();
    } else {
        RollbackToSavepoint(sessionMarks.front());
    }
    sessionMarks.clear();
    savepoints.clear();
    editing = false;
    hasEdits = false;
    // The restore and the rollback leave the dataset closed or GDAL's list out of date, so the
    // store is brought in line before observers, who may read it, are told.
    Reopen();
    NotifyEnded(false);
}

// The end of a successful run: a session nobody saved is not part of its result, so it is undone
// before the rest is committed.
void WorkspaceImpl::CommitRun()
{
    DiscardRunSessions();
    CommitRunSoFar();
}

// Commits what the run has written and leaves it, without ending the sessions still open. Their
// names stay in sessionMarks and savepoints, from which ResumeRun sets them again. On a failure
// the run is rolled back before the error is thrown.
void WorkspaceImpl::CommitRunSoFar()
{
    // Has to come before runTransaction is looked at: writing held rows may be the first write of
    // the run and begin the transaction that is then committed.
    try {
        WriteHeldRows();
    } catch (...) {
        RollbackRun();
        throw;
    }
    Settle();
    if (runTransaction) {
        try {
            BuildDeferredSpatialIndexes();
            WriteTableRecordsIntoTransaction();
        } catch (const Error& e) {
            RollbackRun();
            Fail(errors::kDatabase, "The outputs of the run cannot be saved in " + Describe() +
                                        ": " + e.Description());
        }
        QuietErrors quiet;
        if (dataset->CommitTransaction() != OGRERR_NONE) {
            // Copied before the rollback, whose own GDAL calls would replace the message.
            const std::string reason = CPLGetLastErrorMsg();
            RollbackRun();
            Fail(errors::kDatabase,
                 "The outputs of the run cannot be saved in " + Describe() + ": " +
                     (reason.empty() ? "the data source gave no reason" : reason));
        }
    }
    LeaveRun();
    ++generation;
    Invalidate();
}

// Takes part in the run again after CommitRunSoFar. Without open sessions the transaction waits
// for the first write. With them it begins at once, since savepoints need a transaction to stand
// in; undoing a session then goes back to this point and not to before the commit.
void WorkspaceImpl::ResumeRun()
{
    JoinRun(false);
    if (sessionMarks.empty() && savepoints.empty())
        return;
    try {
        Begin();
        runTransaction = true;
        // Outer marks first: undoing an operation keeps its session's mark, discarding a
        // session takes its operations with it.
        for (const std::string& mark : sessionMarks)
            Savepoint(mark);
        for (const std::string& savepoint : savepoints)
            Savepoint(savepoint);
    } catch (...) {
        ForgetRunSessions();
        throw;
    }
}

// Drops the bookkeeping of open sessions without undoing any data, for the case where their marks
// can no longer be used. Observers are told that the session ended unsaved, but only if one was
// open.
void WorkspaceImpl::ForgetRunSessions() noexcept
{
    std::error_code ec;
    // In a database a mark is the name of a savepoint; in a shapefile folder it is the path of a
    // saved copy, and only then is there something to remove on disk.
    for (const std::string& mark : sessionMarks)
        if (kind == WorkspaceKind::ShapefileFolder)
            fs::remove_all(mark, ec);
    for (const std::string& snapshot : snapshots)
        fs::remove_all(snapshot, ec);
    sessionMarks.clear();
    snapshots.clear();
    savepoints.clear();
    if (!editing)
        return;
    editing = false;
    hasEdits = false;
    if (!inRun) {
        LeaveEditingList();
        ReleaseCounterLocks();
    }
    try {
        NotifyEnded(false);
    } catch (...) {
        // an observer's failure changes nothing: the session is over
    }
}

// Returns the store to its state before the run. The order matters: held rows are dropped first,
// then the batch in flight is awaited, then the transaction is undone, and only after that is the
// store opened again.
void WorkspaceImpl::RollbackRun() noexcept
{
    // Even rows the run never began to write must not be written after it.
    DropHeldRows();
    SettleQuietly();
    try {
        // Kept aside, because LeaveRun below clears the flag that decides whether there is
        // anything to reopen. The same holds for createdInRun.
        const bool began = runTransaction;
        sessionMarks.clear();
        savepoints.clear();
        editing = false;
        hasEdits = false;
        if (began) {
            // The driver writes what it recorded of the tables as it rolls back; after a write
            // error SQLite may have ended the transaction already, and those writes would stand.
            KeepUndoneRecordsUnwritten();
            Rollback();
        }
        const bool created = createdInRun;
        LeaveRun();
        if (created) {
            // The file did not exist before the run. The connection stays valid on the removed
            // file, for whoever still holds the workspace.
            std::error_code ec;
            fs::remove(location, ec);
            return;
        }
        if (began) {
            // The connection was set to refuse writes above, so a new one is needed even though
            // the rollback itself is done.
            Reopen();
            NotifyEnded(false);
        }
    } catch (...) {
        // Rolling back never throws: the database keeps what it held before the run.
    }
}

namespace
{

// Whether a file name is one of a shapefile's files (by its extension).
bool IsShapefilePart(const fs::path& file)
{
    // ".QVFIELDS": what the dBASE table cannot keep of the fields (ShapefileFields.h).
    static const std::set<std::string> extensions = {".SHP", ".SHX", ".DBF",     ".PRJ",
                                                     ".CPG", ".QIX", ".SBN",     ".SBX",
                                                     ".QPJ", ".XML", ".QVFIELDS"};
    // Only the last extension counts, in any case: "roads.shp.xml" is taken for its ".XML". A file
    // with an extension outside the set is not listed, copied or removed with a class.
    return extensions.count(Upper(file.extension().string())) > 0;
}

} // namespace

// Gives bare file names, sorted, so that the order does not depend on the file system. Links that
// lead to a file count as files, which the working folder relies on. A folder that cannot be read
// gives an empty list.
std::vector<std::string> WorkspaceImpl::ShapefileFiles(const std::string& folder) const
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file() && IsShapefilePart(entry.path()))
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

// What the session has written: in the working folder a class that was only read is still a link,
// while a changed or new one is a real file.
std::vector<std::string> WorkspaceImpl::StagedFiles() const
{
    std::vector<std::string> files = ShapefileFiles(staging);
    std::error_code ec;
    std::erase_if(files, [&](const std::string& file) {
        return fs::is_symlink(fs::path(staging) / file, ec);
    });
    return files;
}

// Works in both directions, from the working folder to a mark and back. Links are copied as links,
// so a mark costs disk space only for the classes that have been written.
void WorkspaceImpl::CopyFolderFiles(const std::string& from, const std::string& to) const
{
    std::error_code ec;
    fs::create_directories(to, ec);
    // Remembers which classes had been linked up to this mark, so that RestoreStaging can forget
    // the later ones.
    if (from == staging)
        linkedAtMark[to] = LinkedEverLayers();
    for (const std::string& file : ShapefileFiles(from)) {
        const fs::path source = fs::path(from) / file, target = fs::path(to) / file;
        // copy_symlink fails when the target exists, so whatever is there goes first.
        fs::remove(target, ec);
        if (fs::is_symlink(source, ec))
            fs::copy_symlink(source, target, ec);
        else
            ec = sys::CopyFileAnew(source, target);
        if (ec)
            Fail(errors::kIo, "The file \"" + file + "\" of " + Describe() +
                                  " cannot be copied for editing: " + ec.message() + ".");
    }
}

namespace
{

// The upper name of the shapefile a file belongs to ("A.shp", "a.DBF", "A.shp.xml": "A").
std::string LayerOfFile(const std::string& file)
{
    // Of "A.shp.xml" the stem is "A.shp", so a second stem is taken to reach "A". An ".xml" that
    // does not follow ".shp" loses one extension only: "notes.xml" gives "NOTES".
    std::string stem = fs::path(file).stem().string();
    if (Upper(fs::path(file).extension().string()) == ".XML" &&
        Upper(fs::path(stem).extension().string()) == ".SHP")
        stem = fs::path(stem).stem().string();
    return Upper(stem);
}

// Must give the same key as LayerOfFile for the files of the table. "Roads.shp" and "Roads" both
// give "ROADS". Only the two known endings are cut, so a dot inside a name stays; ".shp" alone,
// with nothing before it, is left whole.
std::string LayerOfTable(std::string_view table)
{
    std::string name = Upper(table);
    if (name.size() > 4 && (name.ends_with(".SHP") || name.ends_with(".DBF")))
        name.resize(name.size() - 4);
    return name;
}

// The errors of a write that a close may be the first to report (the buffered end of a file).
bool IsWriteError(int error)
{
    // Narrower than SystemReasonOfWrite: the errors about permissions are left out, as they show
    // when a file is opened and not when it is flushed or closed.
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

} // namespace

void WorkspaceImpl::AwaitWholeSets() const
{
    // In a working folder of its own the workspace holds the folder's lock: nobody replaces.
    if (kind == WorkspaceKind::ShapefileFolder && staging.empty())
        sys::FileSetReplacement::WaitWhileReplacing(location, std::chrono::seconds(10));
}

// Lists the classes from the file names without opening them. A.shp, A.dbf and B.dbf give the
// shape class A and the table B, the second A being recognised as part of the first.
std::vector<std::string> WorkspaceImpl::FolderLayerNames() const
{
    // As the shapefile driver finds them: every ".shp", and every ".dbf" that has none.
    AwaitWholeSets();
    std::set<std::string> shapes, tables;
    for (const std::string& file : VisibleFolderFiles()) {
        const std::string extension = Upper(fs::path(file).extension().string());
        if (extension == ".SHP")
            shapes.insert(fs::path(file).stem().string());
        else if (extension == ".DBF")
            tables.insert(fs::path(file).stem().string());
    }
    std::vector<std::string> names;
    // Inside this loop `kind` is one of the two sets and hides the workspace's member of the same
    // name.
    for (const std::set<std::string>* kind : {&shapes, &tables})
        for (const std::string& name : *kind)
            if ((kind == &shapes || !shapes.contains(name)) && !IsInternalName(name) &&
                !goneLayers.count(Upper(name)))
                names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// Decided by the files alone, so the class need not be opened. One that has only a ".dbf" is a
// table and gives false.
bool WorkspaceImpl::FolderLayerHasShapes(std::string_view name) const
{
    const std::string layer = LayerOfTable(name);
    for (const std::string& file : VisibleFolderFiles())
        if (Upper(fs::path(file).extension().string()) == ".SHP" && LayerOfFile(file) == layer)
            return true;
    return false;
}

// Makes the folder writable in the way the moment asks for. In a run or session the first write
// sets up the working folder; outside both the folder is opened again for update and written
// directly. Later calls return at once.
void WorkspaceImpl::PrepareFolderWrite()
{
    if (kind != WorkspaceKind::ShapefileFolder)
        return;
    // An earlier direct write may have left openForUpdate set when a session begins. The missing
    // working folder still has to be made then, so this is tested before that flag.
    const bool stage = (inRun || editing) && staging.empty();
    if (!stage && openForUpdate)
        return;
    // Set before opening, because OpenStore chooses the mode by it. It is taken back on a failure,
    // so that the next write tries again and does not go to a dataset opened for reading.
    openForUpdate = true;
    try {
        if (stage) {
            StageShapefileFolder(*this, inRun ? "run" : "edit",
                                 inRun ? "for the run" : "for editing");
        } else {
            // The rows are the same: for the cursors open on the folder this is no reopening.
            OpenStore(false);
            Invalidate();
        }
    } catch (...) {
        openForUpdate = false;
        throw;
    }
}

// Closes the folder's files and finds out whether everything reached the disk. As it may not
// throw, the first failure is kept in writeFailure, and CheckStagedFiles raises it before the
// files are used as a result.
void WorkspaceImpl::CloseFolderDataset() noexcept
{
    if (!dataset)
        return;
    // A dataset opened for reading has nothing to flush, so it is closed without any checks.
    if (!openForUpdate) {
        dataset.reset();
        openedLayers.clear();
        layerCache.clear();
        return;
    }
    std::string failure;
    int reason = 0;
    try {
        QuietErrors quiet;
        for (const std::string& name : openedLayers) {
            const std::string upper = Upper(name);
            if (linkedLayers.contains(upper))
                continue; // read only, through the links
            OGRLayer* layer = dataset->GetLayerByName(name.c_str());
            if (!layer)
                continue;
            // Both error states are cleared for each layer: a successful call leaves errno as it
            // was, and an old value would be blamed on this layer.
            CPLErrorReset();
            errno = 0;
            const OGRErr synced = layer->SyncToDisk();
            if (IsWriteError(errno) && !reason)
                reason = errno;
            // The driver flushes without looking at the result: the system's error is the sign.
            if ((synced != OGRERR_NONE || CPLGetLastErrorType() >= CE_Failure ||
                 IsWriteError(errno)) &&
                failure.empty())
                failure = "the files of \"" + name + "\" cannot be written";
            // GetFeatureCount counts only the rows that pass the filters, and a cursor may have
            // left some set. The full count is what CheckStagedFiles compares the closed files
            // with.
            layer->SetAttributeFilter(nullptr);
            layer->SetSpatialFilter(nullptr);
            recordsWritten[upper] = layer->GetFeatureCount(TRUE);
        }
        // Closing writes what the driver still holds: a full disk is often reported only here.
        CPLErrorReset();
        errno = 0;
        dataset.reset();
        if (IsWriteError(errno) && !reason)
            reason = errno;
        if ((CPLGetLastErrorType() >= CE_Failure || IsWriteError(errno)) && failure.empty())
            failure = "its files cannot be written";
    } catch (const std::exception& error) {
        if (failure.empty())
            failure = error.what();
    }
    // Does nothing after a normal close. After an exception above, this is where the files are
    // closed.
    dataset.reset();
    openedLayers.clear();
    layerCache.clear();
    // Only the first failure is kept, as later ones often follow from it. The system's reason
    // comes first, then GDAL's message, then a general sentence.
    if (!failure.empty() && writeFailure.empty()) {
        const std::string gdal = CPLGetLastErrorMsg();
        writeFailure = "The shapefile folder " + Describe() + ": " + failure + " (" +
                       (reason         ? std::system_category().message(reason)
                        : gdal.empty() ? std::string("the data source gave no reason")
                                       : gdal) +
                       ").";
    }
}

// Flushes as CloseFolderDataset does, but keeps the dataset open and throws at once. Layers not
// opened through Layer are not in the set and are covered by FlushCache alone.
void WorkspaceImpl::SyncFolderLayers()
{
    if (!dataset)
        return;
    QuietErrors quiet;
    errno = 0;
    dataset->FlushCache();
    for (const std::string& name : openedLayers) {
        OGRLayer* layer = dataset->GetLayerByName(name.c_str());
        if (!layer)
            continue;
        // The driver flushes without looking at the result: the system's error is the sign.
        if (layer->SyncToDisk() != OGRERR_NONE || IsWriteError(errno)) {
            // Kept in a variable, since the calls that build the message may change errno.
            const int reason = errno;
            if (!IsWriteError(reason))
                FailGdal("The files of \"" + name + "\" in " + Describe() + " cannot be written");
            Fail(errors::kIo, "The files of \"" + name + "\" in " + Describe() +
                                  " cannot be written: " + std::system_category().message(reason) +
                                  ".");
        }
    }
}

// Refuses a working folder whose files are not whole, before they can replace the originals. Links
// are not looked at, since they lead to files the session has not changed.
void WorkspaceImpl::CheckStagedFiles() const
{
    if (!writeFailure.empty())
        Fail(errors::kIo, writeFailure);
    // Groups the files by class: "Roads.shp" and "Roads.dbf" become the entries ".SHP" and ".DBF"
    // under "ROADS". The second map keeps the name as it is spelled on disk, for the message.
    std::map<std::string, std::map<std::string, fs::path>> layers; // upper name, extension
    std::map<std::string, std::string> names;
    for (const std::string& file : StagedFiles()) {
        const std::string layer = LayerOfFile(file);
        layers[layer][Upper(fs::path(file).extension().string())] = fs::path(staging) / file;
        names.emplace(layer, fs::path(file).stem().string());
    }
    for (const auto& [layer, files] : layers) {
        // A class that was not counted at a close since the last restore has no entry. It is then
        // checked without an expected number of records.
        const auto written = recordsWritten.find(layer);
        const std::string fault = ShapefileFault(
            files, written == recordsWritten.end() ? std::nullopt
                                                   : std::optional<std::int64_t>(written->second));
        if (!fault.empty())
            Fail(errors::kIo, "The shapefile folder " + Describe() + ": the files of \"" +
                                  names[layer] + "\" were not written whole (" + fault + ").");
    }
}

// Removes the working folder with its marks and snapshots and forgets everything about it. The
// dataset is left closed, so the caller has to open the store again before using it.
void WorkspaceImpl::DropStaging(bool sessionsGoOn) noexcept
{
    // Closed directly and not through CloseFolderDataset: these files are removed in a moment, so
    // a failed flush does not matter.
    dataset.reset();
    openedLayers.clear();
    layerCache.clear();
    std::error_code ec;
    for (const std::string& mark : sessionMarks)
        fs::remove_all(mark, ec);
    for (const std::string& snapshot : snapshots)
        fs::remove_all(snapshot, ec);
    if (!staging.empty())
        fs::remove_all(staging, ec);
    // When sessions go on, the names of their marks stay listed although the folders behind them
    // are gone.
    if (!sessionsGoOn) {
        sessionMarks.clear();
        snapshots.clear();
    }
    staging.clear();
    linkedLayers.clear();
    linkedFiles.clear();
    linkedAtMark.clear();
    recordsWritten.clear();
    writeFailure.clear();
    openForUpdate = false;
    // Released last, so that another holder of the folder's lock does not meet a working folder
    // that is still being taken down.
    folderLock.reset();
}

// Removes a class from the folder in use and opens the folder again. A file that cannot be removed
// does not stop the others, and the error is thrown only at the end, when the workspace can be
// used again.
void WorkspaceImpl::DeleteFolderLayer(std::string_view name)
{
    PrepareFolderWrite();
    const std::string layer = LayerOfTable(name);
    // Needed even though the links are removed right away: linking enters the class in
    // linkedFiles, and that entry makes VisibleFolderFiles hide the folder's own files of it.
    // Without it the deleted class would show up again.
    LinkLayer(layer);
    CloseFolderDataset();
    // Links and copies alike: the folder's own files stay until the save, which removes them.
    std::string failure;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ActiveFolder(), ec)) {
        const std::string file = entry.path().filename().string();
        if (LayerOfFile(file) != layer || !IsShapefilePart(entry.path()) || entry.is_directory(ec))
            continue;
        std::error_code removed;
        // remove gives false without an error when the file is already gone, which is no failure.
        if (!fs::remove(entry.path(), removed) && removed && failure.empty())
            failure = "The file \"" + file + "\" of " + Describe() +
                      " cannot be removed: " + removed.message() + ".";
    }
    linkedLayers.erase(layer);
    recordsWritten.erase(layer);
    OpenStore(false);
    Invalidate();
    if (!failure.empty())
        Fail(errors::kIo, failure);
}

void WorkspaceImpl::LinkFolderFiles()
{
    // Nothing yet: each class is linked when it is first used (LinkLayer).
    linkedLayers.clear();
    linkedFiles.clear();
    linkedAtMark.clear();
}

// The classes linked at any time since the working folder was made, also those copied or deleted
// since. linkedLayers, by contrast, holds only those that are still links.
std::set<std::string> WorkspaceImpl::LinkedEverLayers() const
{
    std::set<std::string> layers;
    for (const auto& [file, identity] : linkedFiles)
        layers.insert(LayerOfFile(file));
    return layers;
}

// Links the files of one class into the working folder, once. It gives true only when it made a
// link, which tells the caller that the dataset must be opened again to see the class.
bool WorkspaceImpl::LinkLayer(const std::string& layer)
{
    if (staging.empty() || LinkedEverLayers().contains(layer))
        return false;
    std::error_code ec;
    // The target of a relative link is read from the folder the link lies in, so the path has to
    // be absolute.
    const fs::path folder = fs::absolute(location, ec);
    bool linked = false;
    for (const std::string& file : ShapefileFiles(location)) {
        // symlink_status looks at the entry itself and does not follow it. A file the session has
        // made under this name is found and not covered by a link.
        if (LayerOfFile(file) != layer || fs::exists(fs::symlink_status(fs::path(staging) / file)))
            continue;
        const auto identity = sys::IdentityOf(folder / file);
        if (!identity)
            continue;
        fs::create_symlink(folder / file, fs::path(staging) / file, ec);
        if (ec)
            Fail(errors::kIo, "The file \"" + file + "\" of " + Describe() +
                                  " cannot be linked for editing: " + ec.message() + ".");
        linkedFiles.emplace(file, *identity);
        linkedLayers.insert(layer);
        linked = true;
    }
    return linked;
}

// The classes as the session sees them. With A and B in the folder, A linked and then deleted, and
// C newly made, the result has the files of B and C: A is hidden because it was linked once.
std::vector<std::string> WorkspaceImpl::VisibleFolderFiles() const
{
    if (staging.empty())
        return ShapefileFiles(location);
    // The working folder's, and the folder's own files of the classes it has not linked nor made.
    std::vector<std::string> files = ShapefileFiles(staging);
    std::set<std::string> layers = LinkedEverLayers();
    for (const std::string& file : files)
        layers.insert(LayerOfFile(file));
    for (const std::string& file : ShapefileFiles(location))
        if (!layers.contains(LayerOfFile(file)))
            files.push_back(file);
    std::sort(files.begin(), files.end());
    return files;
}

// Puts the working folder back to the state of a mark; the dataset stays closed for the caller to
// reopen. When A was linked at the mark and B only later, the entries of B leave linkedFiles, and
// B can be linked again when it is next used.
void WorkspaceImpl::RestoreStaging(const std::string& mark)
{
    std::error_code ec;
    CloseFolderDataset();
    for (const std::string& file : ShapefileFiles(staging))
        fs::remove(fs::path(staging) / file, ec);
    CopyFolderFiles(mark, staging);
    // What was written since the mark is gone with it: the files are checked as they are now.
    recordsWritten.clear();
    // The classes first linked after the mark are the folder's own again, unlinked.
    if (const auto atMark = linkedAtMark.find(mark); atMark != linkedAtMark.end())
        std::erase_if(linkedFiles, [&](const auto& entry) {
            return !atMark->second.contains(LayerOfFile(entry.first));
        });
    // Worked out from the files, because a class copied since the mark is a link again after the
    // restore.
    linkedLayers.clear();
    for (const std::string& file : ShapefileFiles(staging))
        if (fs::is_symlink(fs::path(staging) / file, ec))
            linkedLayers.insert(LayerOfFile(file));
}

// Turns the links of one class into copies of its own before the first write to it, so that the
// write does not go through the link into the original. It reopens the dataset, so layer pointers
// taken before the call are no longer valid.
void WorkspaceImpl::StageLayerFiles(std::string_view table)
{
    if (kind != WorkspaceKind::ShapefileFolder)
        return;
    PrepareFolderWrite();
    const std::string layer = LayerOfTable(table);
    LinkLayer(layer);
    // Without a working folder writes are meant for the folder itself. A class that is new or
    // already copied has no links left to replace.
    if (staging.empty() || !linkedLayers.contains(layer))
        return;
    CloseFolderDataset(); // no handle of the folder's own files stays open
    std::string failure;
    for (const std::string& file : ShapefileFiles(staging)) {
        const fs::path link = fs::path(staging) / file;
        std::error_code ec;
        if (LayerOfFile(file) != layer || !fs::is_symlink(link, ec))
            continue;
        // Copied under a second name and then renamed over the link, which replaces the link and
        // not the file it leads to. The name thus stands for either the link or a whole copy. The
        // ending is none of a shapefile's, so ShapefileFiles passes over a leftover.
        const fs::path copy = link.string() + ".qvcopy";
        fs::remove(copy, ec);
        ec = sys::CopyFileAnew(fs::read_symlink(link, ec), copy);
        if (!ec)
            fs::rename(copy, link, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(copy, ignored);
            failure = "The file \"" + file + "\" of " + Describe() +
                      " cannot be copied for editing: " + ec.message() + ".";
            break;
        }
    }
    // After a failure the class keeps counting as linked. The next call then copies the files that
    // are still links and skips those already done.
    if (failure.empty())
        linkedLayers.erase(layer);
    goneLayers.clear();
    OpenStore(false);
    Invalidate();
    // Thrown after the reopening, so that the workspace has an open dataset again when the caller
    // handles the error.
    if (!failure.empty())
        Fail(errors::kIo, failure);
}

// Converts a shape to what the layer stores, for instance a single polygon to a multipolygon. The
// result is null when the shape cannot be turned into an OGR geometry.
std::unique_ptr<OGRGeometry> ToLayerGeometry(const geometry::Geometry& shape,
                                             OGRwkbGeometryType layerType)
{
    // Straight to OGR's geometry: through well-known binary it took three copies of every point.
    OGRGeometry* parsed = geometry::GeometryOgr::ToOgr(shape).release();
    if (parsed == nullptr)
        return nullptr;
    // Forcing to the flat type would drop Z and M; the layer's own type keeps them.
    OGRGeometry* forced = OGRGeometryFactory::forceTo(parsed, layerType);
    // Adds or removes the Z values as the layer requires: a flat shape written to a layer with Z
    // gets 0 for each point, and a layer without Z drops them. The same follows for M.
    if (forced->Is3D() != static_cast<OGRBoolean>(wkbHasZ(layerType)))
        forced->set3D(wkbHasZ(layerType));
    if (forced->IsMeasured() != static_cast<OGRBoolean>(wkbHasM(layerType)))
        forced->setMeasured(wkbHasM(layerType));
    // forceTo takes over the geometry passed in and may return another one, so ownership is
    // wrapped again only here, around the final pointer.
    return std::unique_ptr<OGRGeometry>(forced);
}

// Reads a stored shape. A missing or empty one becomes an empty shape of the class's own type, so
// the caller can still tell a polygon class from a point class. The spatial reference is set in
// either case.
geometry::Geometry FromOgrGeometry(const OGRGeometry* g, geometry::GeometryType type,
                                   const std::shared_ptr<const geometry::SpatialReference>& sr)
{
    geometry::Geometry shape;
    if (g != nullptr && !g->IsEmpty()) {
        geometry::QuietCplErrors quiet;
        shape = geometry::GeometryOgr::FromOgrAsStored(*g);
    } else if (type == geometry::GeometryType::Point) {
        shape = geometry::Geometry::FromWkt("POINT EMPTY");
    } else if (type == geometry::GeometryType::Multipoint) {
        shape = geometry::Geometry::MakeMultipoint({});
    } else if (type == geometry::GeometryType::Polyline) {
        shape = geometry::Geometry::MakePolyline({});
    } else if (type == geometry::GeometryType::Polygon) {
        shape = geometry::Geometry::MakePolygon(std::vector<geometry::Path>{});
    }
    shape.SetSpatialReference(sr);
    return shape;
}

} // namespace platform::gdb
