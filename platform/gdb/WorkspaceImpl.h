// Private to platform/gdb: the state behind a Workspace, shared by the module's classes.
#pragma once

#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Domain.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/RowObserver.h"
#include "platform/gdb/StoreLockWait.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/sys/FileIdentity.h"
#include "platform/sys/FileLock.h"

#include <cerrno>
#include <cstdint>
#include <future>
#include <gdal_priv.h>
#include <map>
#include <memory>
#include <ogrsf_frmts.h>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdb
{

struct BulkRows;

/// What our metadata table keeps of a dataset.
struct DatasetMeta {
    std::string name;
    int type = 5;
    std::string featureDataset;
    std::string alias;
    int featureType = 1;
    std::string subtypeField;
    int defaultSubtype = 0;
    bool hasReference = false;
    std::string wkt;
    double falseX = 0, falseY = 0, xyUnits = 1, xyTolerance = 0.001;
    double falseZ = 0, zUnits = 1, falseM = 0, mUnits = 1;
    std::int64_t seq = 0;
    bool versioned = false;
    // relationship classes
    std::string origin, destination, primaryKey, foreignKey, forwardLabel, backwardLabel;
    int cardinality = 1;
};

struct FieldMeta {
    std::string alias;
    int type = -1; // our field type code when OGR's type does not tell it
    std::string domain;
    // A number's width and decimals where the store keeps none (a GeoPackage's REAL): 0 when
    // it keeps them itself or the field was declared without decimals.
    int width = 0;
    int decimals = 0;
};

enum class FieldSourceKind { Oid, Shape, Attribute };

struct FieldSource {
    FieldSourceKind kind = FieldSourceKind::Attribute;
    int ogrIndex = -1;
    // The name the store keeps the field under, which SQL and our metadata name: the field's own
    // name unless the store cannot hold that (a shapefile's dBASE table keeps 10 characters).
    std::string column;
    // A dBASE table keeps an empty text as no value: a text field that needs a value reads
    // such a cell as the empty text it was written as.
    bool blankIsEmptyText = false;
};

/// The schema of a table as read from OGR and our metadata.
struct TableSchema {
    std::string name; // the layer's name
    bool isFeatureClass = false;
    Fields fields;
    std::vector<FieldSource> sources;
    int oidIndex = -1;
    int shapeIndex = -1;
    geometry::GeometryType shapeType = geometry::GeometryType::Null;
    bool hasZ = false, hasM = false;
    OGRwkbGeometryType layerType = wkbNone;
    std::shared_ptr<const geometry::SpatialReference> spatialReference;
    FeatureType featureType = FeatureType::Simple;
    std::string featureDataset;
    std::string alias;
    std::string oidColumnSql; // the object id in where clauses of this backend
};

/// The columns of a table's fields for WhereClause::ToSql (the shape has none).
ColumnResolver ResolverOf(const TableSchema& schema, WorkspaceKind kind);

class WorkspaceImpl
{
  public:
    WorkspaceKind kind = WorkspaceKind::ShapefileFolder;
    std::string pathName; // as reported
    std::string location; // folder, file
    ConnectionFile connection;
    // GeoPackage: the connection's waits for other programs' locks; made before the dataset, so
    // that it outlives the statements the dataset runs as it closes.
    std::unique_ptr<StoreLockWait> lockWait;
    GDALDatasetUniquePtr dataset;
    std::uint64_t generation = 1;

    bool editing = false;
    bool hasEdits = false;
    std::vector<std::string> savepoints;
    int savepointCounter = 0;
    std::vector<std::string> operationNames;
    // For each open edit operation, how many names were recorded when it began: aborting it
    // forgets the names of the operations it held.
    std::vector<std::size_t> operationNameMarks;
    std::string staging; // shapefile editing: folder of working copies
    // Shapefile editing: the layers (upper names) whose files in the staging folder are still
    // links to the folder's own: a layer's files are copied only when it is first written
    // (StageLayerFiles), so that a run or session that reads a large folder copies nothing.
    std::set<std::string> linkedLayers;
    // Shapefile folder: the lock of the folder (sys::FileLock::AcquireFolder), taken when a run
    // or session makes its working folder, before it writes anything, and held until its files
    // are in place or dropped: two runs that write into one folder take turns. A run that only
    // reads takes none.
    std::optional<sys::FileLock> folderLock;
    // Shapefile folder: the folder's files as they were when they were linked into the working
    // folder (the lock taken): a save removes only those of them that the working folder no
    // longer holds, and only while they are still those files.
    std::map<std::string, sys::FileIdentity> linkedFiles;
    // Shapefile folder: the classes linked (upper names) when each mark of a session or
    // operation was copied: undoing to the mark unlinks those linked since.
    mutable std::map<std::string, std::set<std::string>> linkedAtMark;
    // Shapefile folder: the dataset is open for writing. Until something is written it is open
    // for reading only, so that a folder the user may not write can be read.
    bool openForUpdate = false;
    // Shapefile folder: the layers GDAL opened in the dataset (its names): only they are synced
    // and checked when it closes, and the folder's other classes are never opened at all.
    mutable std::set<std::string> openedLayers;
    // Shapefile folder: how many records each written layer (upper name) held when its files
    // were last closed, and the first failure to write them: a save checks the files against
    // them before anything is put in place.
    std::map<std::string, std::int64_t> recordsWritten;
    std::string writeFailure;
    // The open run (platform::sys::OutputRun) this workspace takes part in: its writes wait for
    // the run's end in the run's transaction, begun at the first write (a shapefile folder's in
    // the run's copy of its files, the staging folder). Edit sessions inside the run nest: each
    // is a savepoint (a snapshot of the staging folder) in sessionMarks.
    bool inRun = false;
    bool runTransaction = false;
    bool createdInRun = false; // the run made the file (or the shapefile folder)
    bool writtenInRun = false; // a write went to the run since it was joined (BeforeWrite)
    std::vector<std::string> sessionMarks;
    std::vector<std::string> snapshots; // shapefile edit operations
    int cursorTransactions = 0;         // insert cursors holding a transaction of their own
    bool metadataReady = false;         // our metadata tables exist
    bool fieldDecimalsKept = false;     // qvgdb_fields has the columns of FieldMeta's decimals
    bool schemaExisted = true;          // multi-user database: the schema was there at Create
    std::set<std::string> goneLayers;   // upper names GDAL still lists after an undone creation
    // Multi-user database: spatial tables made inside the open transaction, and their shape
    // column. Their index is built just before that transaction commits: the server keeping it
    // up row by row during a bulk load costs many times the load. Until then a spatial filter
    // scans the table, with the same result.
    std::vector<std::pair<std::string, std::string>> deferredSpatialIndexes;
    // Multi-user database: the tables made inside the open transaction (upper names), which no
    // other connection sees until it commits.
    std::set<std::string> madeInTransaction;
    // Database kinds: the tables made through the driver inside the open transaction, in order
    // (upper names), and how many of them each savepoint of the transaction came after. Undoing
    // a savepoint deletes the tables made since through the driver before rolling back, so that
    // the driver forgets them: a table the rollback alone took stays in the driver's list, and
    // it then refuses to make that table again and writes its records of it at the commit.
    std::vector<std::string> layersMade;
    std::map<std::string, std::size_t> layersMadeBefore; // by savepoint name
    // Database kinds: the tables deleted inside the open transaction (upper names): one made
    // again in it replaces what stood before, and is not new.
    std::set<std::string> deletedInTransaction;

    // The rows bulk insert cursors and bulk updates hold back, not yet written: they belong to
    // the session or run they came in, so they are written into it before it is saved or a
    // session or operation begins inside it, and dropped when it is discarded.
    std::vector<BulkRows*> heldRows;
    void WriteHeldRows();
    void DropHeldRows() noexcept;

    std::vector<IRowObserver*> observers;
    std::vector<IRowObserver*> insertObservers; // those that hear of inserts beforehand too

    // ReserveCounterBlock: its own connection to the store, made on first use (a sqlite3 or
    // PGconn handle), and while a shapefile folder is edited the locks of the counter tables
    // raised in the session (by upper-case table name).
    std::shared_ptr<void> counterConnection;
    std::map<std::string, sys::FileLock> counterLocks;

    std::vector<DatasetMeta> datasets;
    // Shapefile folder: the references its feature datasets (subfolders) were made with, by
    // upper name; a folder keeps no metadata, so they last as long as the object.
    std::map<std::string, std::shared_ptr<const geometry::SpatialReference>>
        folderDatasetReferences;
    std::map<std::string, std::map<std::string, FieldMeta>> fieldMeta; // upper table, upper field
    std::map<std::string, std::vector<Subtype>> subtypes;              // upper table
    std::vector<Domain> domains;
    std::map<std::string, std::shared_ptr<const TableSchema>> schemas; // upper name
    mutable std::map<std::string, OGRLayer*> layerCache;               // upper name
    // Multi-user database: a batch of new rows the server is still taking, sent on a thread of
    // its own so that the next batch is made meanwhile. It uses the workspace's one connection:
    // everything else that reaches the connection waits for it first (Settle). Declared after
    // the dataset, so that it is waited for before the connection closes.
    mutable std::future<void> inFlight;

    std::string Describe() const;
    /// Waits for the batch in flight, if any, and throws its failure.
    void Settle() const;
    /// Waits for the batch in flight, if any, forgetting its failure (for paths that roll back).
    void SettleQuietly() const noexcept;
    [[noreturn]] void Fail(std::int32_t number, const std::string& description) const;
    /// Throws with GDAL's last message appended.
    [[noreturn]] void FailGdal(const std::string& what) const;
    /// For a GeoPackage's "database is locked": " (the file is locked by another program:
    /// process <pid> (<command>))", naming who holds it when the system tells; "" otherwise.
    std::string LockOf(const std::string& reason) const;

    SqlDialect Dialect() const;
    bool HasMetadata() const { return kind != WorkspaceKind::ShapefileFolder; }
    void OpenStore(bool create);
    void Reopen();
    /// After an edit operation was undone: the layers whose tables no longer exist.
    void ForgetUndoneLayers();
    /// Sets a savepoint in the open transaction (see layersMade).
    void Savepoint(const std::string& name);
    /// Undoes and ends a savepoint; the tables made since are gone for the driver too.
    void RollbackToSavepoint(const std::string& name);
    /// The transaction ended: no table is made in it any more.
    void ForgetLayersMade() noexcept;
    /// The folder OGR works on now (the staging copy while a shapefile folder is edited).
    std::string ActiveFolder() const { return staging.empty() ? location : staging; }

    /// The layer's real name for a name (owner-qualified, ".shp", any case); nullopt if none.
    std::optional<std::string> LayerName(std::string_view name) const;
    OGRLayer* Layer(std::string_view name) const;
    std::vector<std::string> LayerNames() const;

    /// table: the one shapefile a statement on a shapefile folder writes ("": any of them).
    void Exec(const std::string& sql, std::string_view table = {});
    std::vector<std::vector<std::optional<std::string>>> Query(const std::string& sql);

    void EnsureMetadataTables();
    bool HasFieldDecimalsColumns();
    /// qvgdb_fields gets the columns of FieldMeta's width and decimals if it lacks them.
    void KeepFieldDecimals();
    void LoadMetadata();
    void LoadOwnMetadata();
    /// GeoPackage field domains written by other tools, as our domains.
    void LoadNativeDomains();
    void AddNativeDomain(const Domain& domain);
    DatasetMeta* FindMeta(std::string_view name);
    const DatasetMeta* FindMeta(std::string_view name) const;
    void SaveDatasetMeta(const DatasetMeta& meta);
    void DeleteDatasetMeta(std::string_view name);
    void SaveFieldMeta(const std::string& table, const std::string& field, const FieldMeta& meta);
    void DeleteFieldMeta(const std::string& table, const std::string& field);
    void SaveSubtypes(const std::string& table);
    void SaveDomain(const Domain& domain);
    void DeleteDomainRows(std::string_view name);
    std::int64_t NextSeq() const;

    std::shared_ptr<const TableSchema> Schema(std::string_view name);
    void Invalidate()
    {
        schemas.clear();
        layerCache.clear();
    }
    void Touch()
    {
        if (editing)
            hasEdits = true;
    }

    // Observers; each call works on a copy, so an observer may remove itself.
    /// Before an insert; the observers may set the row's values.
    void NotifyBeforeInsert(const std::string& table, Row& row);
    void NotifyStored(const std::string& table, std::int64_t oid, const Row& row);
    /// A row stored where only its object id is at hand: the observers read it back.
    void NotifyStored(const std::string& table, std::int64_t oid);
    void NotifyDeleted(const std::string& table, std::int64_t oid);
    /// After a write: a write outside every transaction is saved at once.
    void NotifyIfSaved();
    void NotifyEnded(bool saved);
    void NotifyAborted();
    void NotifyOperation(bool started);
    void NotifySaving();

    /// What the process's edit sessions are known by: files and folders by their real path
    /// ("" for multi-user databases, whose counters never join a session).
    std::string StoreIdentity() const;
    /// Kept in a list of the process while a session of a file or folder is open, so that
    /// ReserveCounterBlock on any object of the same store works inside that session.
    void EnterEditingList();
    void LeaveEditingList() noexcept;
    /// Lets the counter tables of a shapefile folder session go (nothing when none is held).
    void ReleaseCounterLocks() noexcept;

    /// Whether writes now go into a transaction that a later commit ends (not autocommitted).
    bool InTransaction() const;
    /// Builds the spatial indexes deferred in the open transaction, of the tables still there.
    void BuildDeferredSpatialIndexes();

    // Edit sessions
    void Begin();
    /// Builds the deferred spatial indexes and commits; on a failure rolls back and throws.
    void Commit();
    void Rollback();
    /// A GeoPackage's driver keeps what it records of its tables (their extents, the time of
    /// their last change) and writes it when it syncs or closes: written into the open
    /// transaction here, it is committed with the rows, or rolled back with them.
    void WriteTableRecordsIntoTransaction();
    /// Before a rollback that the connection's closing follows: what the driver still holds of
    /// the undone writes is never written, not while it rolls back, not when the connection
    /// closes (a GeoPackage's connection takes no write until it is opened anew).
    void KeepUndoneRecordsUnwritten() noexcept;
    /// Before anything is written: a workspace of a run begins the run's transaction.
    void BeforeWrite();
    /// Takes part in the open run from now on (see inRun); created: the file was made now.
    void JoinRun(bool created);
    /// Ends the run's part: a database commits or rolls back the run's transaction (unfinished
    /// sessions are discarded first); the staging folder of a shapefile folder is left to the
    /// caller. Commit throws platform::Error, after rolling back, when the commit fails.
    void CommitRun();
    /// At a checkpoint: commits the run's transaction, the edits of open sessions with it, and
    /// leaves the run until ResumeRun; the sessions stay open.
    void CommitRunSoFar();
    /// Takes part in the run again after a checkpoint; open sessions go on in a new transaction.
    void ResumeRun();
    /// Ends the sessions still open inside the run without touching the data (their marks are
    /// gone with a transaction or a checkpoint that failed).
    void ForgetRunSessions() noexcept;
    void RollbackRun() noexcept;
    /// No longer part of the run (its transaction ended): the counters it held are free.
    void LeaveRun() noexcept;
    /// Throws away the edit sessions still open inside the run.
    void DiscardRunSessions();
    // Shapefile folders
    /// Before a shapefile folder is written: inside a run or session its working folder is made
    /// (the folder locked, StageShapefileFolder) and the dataset is opened for writing. Nothing
    /// happens for other kinds or when that was done already.
    void PrepareFolderWrite();
    /// Closes the dataset of a shapefile folder, writing every layer it wrote to its files and
    /// noting how many records each holds and the first failure to write them (writeFailure).
    void CloseFolderDataset() noexcept;
    /// Writes what the layers GDAL opened in a shapefile folder's dataset hold to their files,
    /// which stay open (before the working folder is copied for a session's mark).
    void SyncFolderLayers();
    /// The names of the classes in the folder GDAL works on, listed from its files without
    /// opening any of them.
    std::vector<std::string> FolderLayerNames() const;
    /// Waits while another process is halfway through replacing a set of files of the shapefile
    /// folder read directly (no working folder), so that no class is read half replaced.
    void AwaitWholeSets() const;
    /// Links the files of a class (upper name) of the folder into the working folder, unless it
    /// was linked or there is no working folder; whether anything was linked.
    bool LinkLayer(const std::string& layer);
    /// The classes (upper names) linked into the working folder since it was made.
    std::set<std::string> LinkedEverLayers() const;
    /// The shapefile files the workspace sees: the folder's, or in a working folder its own and
    /// those of the folder's classes it has not linked or made.
    std::vector<std::string> VisibleFolderFiles() const;
    /// Whether a shapefile folder's layer has shapes (a ".shp"), not only a table (".dbf").
    bool FolderLayerHasShapes(std::string_view name) const;
    /// Checks the files of every layer written in the working folder (closed, with
    /// CloseFolderDataset): the first failure to write them, or files that do not agree with
    /// each other or with the records written, throw platform::Error naming the layer.
    void CheckStagedFiles() const;
    /// Throws away the working folder of a shapefile folder (with the marks and snapshots of its
    /// sessions) and lets the folder's lock go; the workspace is left closed. sessionsGoOn: the
    /// sessions stay open past a checkpoint, and their marks are made anew when the run goes on.
    void DropStaging(bool sessionsGoOn = false) noexcept;
    /// Removes the files of a layer of the folder GDAL works on (the working folder's links or
    /// copies inside a run or session); the workspace opens the folder again.
    void DeleteFolderLayer(std::string_view name);
    /// The files of the folder's shapefiles, links to them included.
    std::vector<std::string> ShapefileFiles(const std::string& folder) const;
    /// The staging folder's files that were written (no links): those a save puts in place.
    std::vector<std::string> StagedFiles() const;
    /// Copies the folder's shapefile files, links as links (marks and snapshots of a staging
    /// folder).
    void CopyFolderFiles(const std::string& from, const std::string& to) const;
    /// Puts a link to each of the folder's shapefile files into the staging folder.
    void LinkFolderFiles();
    /// The staging folder as the mark or snapshot holds it; the workspace opens it again.
    void RestoreStaging(const std::string& mark);
    /// Before the files of a shapefile in the staging folder are written: the links to the
    /// folder's own are replaced by copies, and the workspace opens the folder again (for its
    /// cursors no reopening: the rows are the same). Every layer pointer taken before is gone.
    /// Nothing happens for other kinds, outside a session or run, or for a layer already copied.
    void StageLayerFiles(std::string_view table);
};

/// The value a number field keeps of a double: in a GeoPackage, whose REAL keeps every digit,
/// rounded to the decimals it was declared with as a shapefile's and a database's number field
/// round it, so that every store holds the same value.
double StoredDouble(const WorkspaceImpl& w, const Field& field, double value);

std::string Upper(std::string_view text);
std::string FormatNumber(double value);
/// The system's reason of a failed write worth telling the user (a full disk, a folder that may
/// not be written: "No space left on device"), "" for any other error number.
std::string SystemReasonOfWrite(int error);
/// GDAL's vector driver whose files end ".shp", found by its extension rather than its name;
/// nullptr when this GDAL has none.
GDALDriver* ShapefileDriver();

} // namespace platform::gdb

namespace platform::gdb
{

/// Sets a quiet CPL error handler for its lifetime, so GDAL failures reach us as return codes
/// and CPLGetLastErrorMsg() instead of the console. The system's last error is cleared with
/// GDAL's, so that what a failure leaves in errno is the failure's own.
class QuietErrors
{
  public:
    QuietErrors()
    {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
        errno = 0;
    }
    ~QuietErrors() { CPLPopErrorHandler(); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
};

/// Converts our geometry into the OGR geometry a layer of the given type stores.
std::unique_ptr<OGRGeometry> ToLayerGeometry(const geometry::Geometry& shape,
                                             OGRwkbGeometryType layerType);
geometry::Geometry FromOgrGeometry(const OGRGeometry* geometry, geometry::GeometryType type,
                                   const std::shared_ptr<const geometry::SpatialReference>& sr);

} // namespace platform::gdb

namespace platform::gdb
{

std::shared_ptr<const geometry::SpatialReference> MetaReference(const DatasetMeta& meta);

/// The names GDAL gives a GeoPackage's two "no coordinate system" entries (srs_id -1 and 0).
inline constexpr const char* kUndefinedCartesian = "Undefined Cartesian SRS";
inline constexpr const char* kUndefinedGeographic = "Undefined geographic SRS";
/// The reference of a layer as OGR reads it: unknown when it has none or one of the two above.
std::shared_ptr<const geometry::SpatialReference> LayerSpatialReference(OGRLayer& layer);
/// After the driver added or renamed a column of a multi-user database's table: the column
/// bears the name given.
void KeepGivenColumnName(WorkspaceImpl& w, OGRLayer& layer, int ogrIndex, const std::string& table,
                         const std::string& name);
/// Adds a field to an OGR layer and records what OGR cannot keep of it.
void CreateOgrField(WorkspaceImpl& w, OGRLayer& layer, const std::string& table,
                    const Field& field);

} // namespace platform::gdb
