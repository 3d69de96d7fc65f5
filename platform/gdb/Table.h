#pragma once

#include "platform/com/Object.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Domain.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/RowUpdates.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OGRLayer;

namespace platform::gdb
{

class Workspace;
class SelectionSet;
class RelationshipClass;

/// Dataset type codes as the system stores them.
enum class DatasetType {
    Any = 1,
    FeatureDataset = 4,
    FeatureClass = 5,
    Table = 10,
    RelationshipClass = 11,
    RasterDataset = 12,
};

/// A table of a workspace (a feature class is one too). The object holds the dataset's name
/// and reads its schema from the workspace, so several objects of one dataset stay in step.
/// Every method throws platform::Error naming the table on failure.
class Table : public platform::com::Object, public std::enable_shared_from_this<Table>
{
  public:
    ~Table() override;

    const std::string& Name() const noexcept { return m_name; }
    /// The alias, or the name when none was set.
    std::string AliasName() const;
    /// Sets the alias (kept by geodatabases; refused by shapefile folders).
    void SetAliasName(const std::string& alias);
    std::shared_ptr<Workspace> GetWorkspace() const noexcept { return m_workspace; }
    virtual DatasetType Type() const noexcept { return DatasetType::Table; }

    const Fields& GetFields() const;
    int FindField(std::string_view name) const;
    bool HasOID() const;
    std::string OIDFieldName() const;

    /// Adds a field (a String field without a length gets 50); the rows the table has take its
    /// default. Throws when the name is taken or not a plain name. A store that cannot hold the
    /// name keeps the field under one it can (a shapefile: cut to 10 characters, unique in the
    /// class) and finds it by its own name, in this process and any later one.
    void AddField(const Field& field);
    void DeleteField(std::string_view name);
    void RenameField(std::string_view name, const std::string& newName);
    void SetFieldAlias(std::string_view name, const std::string& alias);
    /// Gives the field a domain of the workspace by name ("" removes it).
    void SetFieldDomain(std::string_view name, const std::string& domainName);
    /// An attribute index over the fields (names separated by commas).
    void AddIndex(const std::string& indexName, const std::string& fieldNames, bool unique);

    std::int64_t RowCount(const QueryFilter* filter = nullptr) const;
    std::unique_ptr<Cursor> Search(const QueryFilter* filter = nullptr, bool recycling = false);
    std::unique_ptr<Cursor> Update(const QueryFilter* filter = nullptr, bool recycling = false);
    std::unique_ptr<Cursor> Insert(bool useBuffering = true);
    /// An insert cursor for copies that never read the new rows' object ids back (InsertRow
    /// answers -1 for them): a multi-user database takes the rows in statements of many rows each
    /// on the workspace's own connection, inside what the workspace has open. While a row
    /// observer listens to the workspace, and for the other kinds, rows go in one by one as
    /// Insert's do (with their ids).
    std::unique_ptr<Cursor> BulkInsert();
    /// Stored rows written back in batches by object id, for copies that change many rows;
    /// fields names the only fields written back (none: every field and the shape).
    std::unique_ptr<RowUpdates> BulkUpdate(const std::vector<int>& fields = {});
    /// A new row with the fields' defaults; it is inserted by Store().
    std::shared_ptr<Row> CreateRow();
    /// Throws platform::Error when there is no row with the object id.
    std::shared_ptr<Row> GetRow(std::int64_t oid);
    /// The rows of those object ids that exist, in the order of the ids, read at once (one
    /// statement, not one per row).
    std::vector<std::shared_ptr<Row>> GetRows(const std::vector<std::int64_t>& oids);
    /// Deletes the rows the filter selects (all rows without one); returns how many.
    std::int64_t DeleteRows(const QueryFilter* filter = nullptr);
    /// The object ids of the rows the filter selects, in the filter's order.
    std::vector<std::int64_t> SelectOids(const QueryFilter* filter = nullptr) const;
    SelectionSet Select(const QueryFilter* filter = nullptr);

    /// Subtypes: the field that holds the code ("" when none), the subtypes in code order.
    std::string SubtypeFieldName() const;
    void SetSubtypeFieldName(const std::string& fieldName);
    std::vector<Subtype> Subtypes() const;
    void AddSubtype(int code, const std::string& name);
    int DefaultSubtypeCode() const;
    void SetDefaultSubtypeCode(int code);

    /// The stored relationship classes in which this table is origin or destination.
    std::vector<std::shared_ptr<RelationshipClass>> RelationshipClasses() const;

    bool CanDelete() const;
    /// Deletes the dataset from its workspace; the object is unusable afterwards.
    void Delete();

  protected:
    friend class Workspace;
    friend class Row;
    friend class Cursor;
    friend class SelectionSet;
    friend struct BulkRows;
    friend class RowUpdates;
    Table(std::shared_ptr<Workspace> workspace, std::string name);
    std::shared_ptr<const TableSchema> Schema() const;
    std::vector<std::int64_t> Evaluate(const QueryFilter* filter) const;
    /// The fields a filter's subfields name, per field index (the object id always); empty for
    /// every field. Throws platform::Error naming a subfield the table does not have.
    std::vector<bool> FieldsToRead(const QueryFilter* filter) const;
    /// fields: as FieldsToRead gives them.
    std::shared_ptr<Row> ReadRow(std::int64_t oid, bool mustExist,
                                 const std::vector<bool>& fields = {});
    /// The rows that still exist, in the order of the ids.
    std::vector<std::shared_ptr<Row>> ReadRows(const std::vector<std::int64_t>& oids,
                                               const std::vector<bool>& fields = {});
    /// As ReadRows on a database, from the layer and schema the caller looked up: touches
    /// nothing else of the workspace, so a cursor may run it on a thread of its own.
    std::vector<std::shared_ptr<Row>>
    ReadRowsOfLayer(OGRLayer* layer, const std::shared_ptr<const TableSchema>& schema,
                    const std::vector<std::int64_t>& oids, const std::vector<bool>& fields);

    /// Before an insert: whether observers want to hear of it, and telling them (they may set
    /// the row's values).
    bool HasInsertObservers() const noexcept;
    void PrepareInsert(Row& row);
    std::int64_t WriteRow(const Row& row, bool insert);
    void DeleteRowByOid(std::int64_t oid);
    /// Shapefile folders: writes what is buffered, so other openers of the folder see it.
    void SyncFiles();
    /// Shapefile folders: the default of a field just added into every row (a database gives
    /// the rows it has a new field's default itself).
    void WriteDefaultIntoRows(const std::string& fieldName);

    std::shared_ptr<Workspace> m_workspace;
    std::string m_name;
    mutable std::shared_ptr<const TableSchema> m_lastSchema;
};

} // namespace platform::gdb
