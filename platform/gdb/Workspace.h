#pragma once

#include "platform/com/Object.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Domain.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/RowObserver.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/geometry/SpatialReference.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdb
{

class RelationshipClass;
struct RelationshipClassDef;
class WorkspaceImpl;

/// A dataset as a workspace lists it.
struct DatasetName {
    std::string name;
    DatasetType type = DatasetType::Any;
    std::string featureDataset; ///< "" at the top of the workspace
};

/// Where Workspace::ReserveCounterBlock finds the key of a name: the first row, in object-id
/// order, of `table` whose `nameField`, trimmed, equals one of `names` without regard to case
/// gives its `keyField`, trimmed and in upper case; `fallback` when no row does, its key is
/// blank, or `names` is empty.
struct CounterKeyLookup {
    std::string table;
    std::string nameField;
    std::string keyField;
    std::vector<std::string> names;
    std::string fallback;
};

/// What a reservation with a key look-up did: the key it used, and the counter's new value
/// (nullopt when no row holds the key).
struct CounterBlock {
    std::string key;
    std::optional<std::int64_t> last;
};

/// A workspace: a shapefile folder, a personal geodatabase (GeoPackage) or a multi-user database
/// (a PostgreSQL schema named by a connection file). What the format lacks (feature datasets,
/// aliases, subtypes, domains, relationship classes, feature types, domains of spatial
/// references) lives in tables of ours, prefixed "qvgdb_", inside the same database; a
/// GeoPackage we write stays a plain GeoPackage. Shapefile folders keep no such metadata: they
/// refuse aliases, domains, subtypes and relationship classes, and their feature datasets are
/// their subfolders (listed at the top level), each a shapefile folder of its own that holds the
/// dataset's classes: a class created in one belongs to the subfolder's workspace, and a folder
/// a failed run made goes with the run.
///
/// Editing: an edit session is a database transaction and an edit operation a savepoint. A
/// shapefile folder has no transactions: while it is edited every write goes to copies of its
/// files in a private folder inside it, which replace the originals as one set only when the
/// session is saved, so a failed or discarded session leaves the files as they were (a crash
/// leaves the private folder behind, removed by the next session; the originals stay
/// untouched). Writes outside an edit session go straight to the store.
///
/// Runs: while a run is open (platform::sys::OutputRun), Open and Create give everyone the same
/// workspace for a store, and every write of the run, saved sessions included, waits for the
/// run's end in one transaction (a shapefile folder: in copies of its files): the run's end
/// commits it, a failed, cancelled or killed run leaves the store as it was before the run.
/// Sessions inside a run nest as savepoints.
///
/// Every method throws platform::Error naming the workspace and the dataset on failure.
class Workspace : public platform::com::Object, public std::enable_shared_from_this<Workspace>
{
  public:
    ~Workspace() override;

    /// Opens an existing workspace of the kind WorkspaceKindOfPath gives.
    static std::shared_ptr<Workspace> Open(const std::string& path);
    /// Opens the workspace, creating it (and missing parent folders) when it does not exist;
    /// `existed` tells which. A connection file must exist; its schema is created when missing.
    static std::shared_ptr<Workspace> Create(const std::string& path, bool* existed = nullptr);

    /// The path given at open, normalised (a personal geodatabase's ".gpkg" file).
    const std::string& PathName() const noexcept;
    WorkspaceKind Kind() const noexcept;
    /// The name of the version a multi-user database is reached through: "DEFAULT", the one
    /// version it keeps; "" for files.
    std::string VersionName() const;
    /// The connection of a multi-user database (server, database, user, schema; never a
    /// password); null for files.
    const ConnectionFile* Connection() const noexcept;

    /// Datasets of a type (Any for all) in a stable order: creation order for datasets we
    /// created, then the others by name. featureDataset "" lists the top level (feature
    /// datasets, classes and tables outside them), a name lists that feature dataset's members,
    /// "*" lists everything including the members of every feature dataset.
    std::vector<DatasetName> Datasets(DatasetType type, std::string_view featureDataset = "") const;
    /// The first dataset of the type whose name matches (HasSameBaseName), searching like
    /// Datasets(type, featureDataset).
    std::optional<DatasetName> FindDataset(std::string_view name, DatasetType type,
                                           std::string_view featureDataset = "*") const;
    bool Exists(std::string_view name, DatasetType type = DatasetType::Any) const;

    std::shared_ptr<Table> OpenTable(std::string_view name);
    std::shared_ptr<FeatureClass> OpenFeatureClass(std::string_view name);

    void CreateFeatureDataset(const std::string& name, const geometry::SpatialReference& sr);
    /// The spatial reference of a feature dataset.
    std::shared_ptr<const geometry::SpatialReference>
    FeatureDatasetSpatialReference(std::string_view name) const;

    /// Creates a feature class from fields that include one Geometry field (its name is the
    /// shape field; its definition gives the type, Z, M and spatial reference; inside a feature
    /// dataset the dataset's reference is used) and at most one OID field ("OBJECTID" when none).
    std::shared_ptr<FeatureClass> CreateFeatureClass(const std::string& name, const Fields& fields,
                                                     FeatureType featureType = FeatureType::Simple,
                                                     const std::string& featureDataset = "",
                                                     const std::string& aliasName = "");
    /// Creates a table from fields (an OID field "OBJECTID" is added when none is given).
    std::shared_ptr<Table> CreateTable(const std::string& name, const Fields& fields,
                                       const std::string& aliasName = "");
    /// Deletes a feature dataset (with its members), class, table or relationship class.
    void DeleteDataset(std::string_view name);

    std::vector<Domain> Domains() const;
    std::optional<Domain> FindDomain(std::string_view name) const;
    /// Throws when a domain of that name exists or the domain is malformed.
    void AddDomain(const Domain& domain);
    void DeleteDomain(std::string_view name);
    /// Adds every domain of the other workspace that this one lacks; returns how many.
    int CopyDomainsFrom(const Workspace& source);

    std::shared_ptr<RelationshipClass> CreateRelationshipClass(const RelationshipClassDef& def);
    std::shared_ptr<RelationshipClass> OpenRelationshipClass(std::string_view name);

    bool IsBeingEdited() const noexcept;
    /// Makes this workspace, opened before the open run began, the run's workspace of its store
    /// as if it had been opened in the run: what it writes from now on waits for the run's end,
    /// and whoever opens the store while the run lasts gets this workspace. For a workspace kept
    /// across runs (a server's, one run per request). Nothing without an open run or when it
    /// takes part already. Throws while it is being edited, when it takes part in a run that is
    /// suspended, or when the run holds another workspace of the store.
    void TakePartInRun();
    /// Starts an edit session (a transaction). Undo is not offered; withUndo is accepted.
    void StartEditing(bool withUndo = false);
    /// Ends the session, saving (commit) or discarding everything since StartEditing.
    void StopEditing(bool saveEdits);
    /// Edit operations nest as savepoints; each needs an edit session.
    void StartEditOperation();
    void StopEditOperation(const std::string& name = "");
    void AbortEditOperation();
    bool IsInEditOperation() const noexcept;
    /// True when the session has written something not saved yet.
    bool HasEdits() const noexcept;
    /// The names of the operations stopped in this session, in order.
    const std::vector<std::string>& OperationNames() const noexcept;

    /// Registration as versioned: a marker kept by multi-user databases; files do nothing and
    /// report false.
    bool IsRegisteredAsVersioned(std::string_view dataset) const;
    void RegisterAsVersioned(std::string_view dataset, bool versioned);

    /// Registers an observer of the writes to every table of the workspace (see IRowObserver);
    /// with beforeInserts it also hears of every insert before it is written. Registering one
    /// again only adds beforeInserts. The workspace keeps no ownership.
    void AddRowObserver(IRowObserver& observer, bool beforeInserts = false);
    void RemoveRowObserver(IRowObserver& observer) noexcept;

    /// Raises the counter of the one row of `table` whose `keyField` holds `key` (compared
    /// without regard to case) by n, atomically, and gives the counter's new value `last`: the
    /// identifiers last - n + 1 to last are the caller's alone. Table and field names are
    /// resolved against the tables (plain names only); values are bound, never pasted into
    /// SQL. Gives nullopt, changing nothing, when no row holds the key. Throws
    /// platform::Error, changing nothing, when n is not above 0, two rows hold the key, the
    /// counter is Null or not a whole number, the block would pass `limit`, or the store stays
    /// busy for `busyTimeout` (the message names the file or database).
    ///
    /// A GeoPackage is raised on a connection of its own (BEGIN IMMEDIATE, one UPDATE ...
    /// RETURNING), except while this process edits the file, through this object or another:
    /// then it is raised inside that session, whose end keeps or undoes it. A multi-user
    /// database is always raised on a connection of its own and committed at once, so no edit
    /// session ever holds the row. A shapefile folder is raised under the lock of the table's
    /// file (sys::FileLock); while this process edits the folder, in the session's working copy,
    /// with the lock held until the session ends (no other process raises a counter of the
    /// table meanwhile).
    std::optional<std::int64_t>
    ReserveCounterBlock(std::string_view table, std::string_view keyField, std::string_view key,
                        std::string_view counterField, std::int64_t n,
                        std::chrono::milliseconds busyTimeout = std::chrono::seconds(10),
                        std::int64_t limit = 2147483647);
    /// The same with the key looked up in the same transaction, so that the look-up never
    /// waits for the writers apart from the reservation itself (see CounterKeyLookup).
    ///
    /// A shapefile folder's counters are one set for the folder and its feature datasets (see
    /// KeeperOfTable): its counter goes on above the same key's counter in the tables of that
    /// name its feature datasets kept of their own before.
    CounterBlock
    ReserveCounterBlock(std::string_view table, std::string_view keyField,
                        const CounterKeyLookup& lookup, std::string_view counterField,
                        std::int64_t n,
                        std::chrono::milliseconds busyTimeout = std::chrono::seconds(10),
                        std::int64_t limit = 2147483647);

    /// The workspace that keeps the table of the name for this one. A shapefile folder's feature
    /// datasets are folders of their own, yet what a folder keeps for everything in it (counter
    /// tables, say) is one: a shapefile folder inside a folder that holds the table gets that
    /// folder's workspace (the outermost of such folders, one inside the other); every other
    /// workspace gets itself.
    std::shared_ptr<Workspace> KeeperOfTable(std::string_view table);

    /// Private to the module.
    WorkspaceImpl& Impl() const noexcept { return *m_impl; }

  private:
    explicit Workspace(std::unique_ptr<WorkspaceImpl> impl);
    static std::shared_ptr<Workspace> OpenInRun(const std::string& path, bool create,
                                                bool* existed);
    std::shared_ptr<Table> OpenDataset(std::string_view name, bool featureClass);

    std::unique_ptr<WorkspaceImpl> m_impl;
};

/// Starts an edit session and discards it on destruction unless Save() was called: a run that
/// throws leaves the data as it was.
class EditSession
{
  public:
    explicit EditSession(std::shared_ptr<Workspace> workspace, bool withUndo = false);
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;
    void Save();
    void Discard();

  private:
    std::shared_ptr<Workspace> m_workspace;
    bool m_open = true;
};

/// An edit operation that is aborted on destruction unless Stop() was called.
class EditOperation
{
  public:
    explicit EditOperation(std::shared_ptr<Workspace> workspace);
    ~EditOperation();
    EditOperation(const EditOperation&) = delete;
    EditOperation& operator=(const EditOperation&) = delete;
    void Stop(const std::string& name = "");
    void Abort();

  private:
    std::shared_ptr<Workspace> m_workspace;
    bool m_open = true;
};

} // namespace platform::gdb
