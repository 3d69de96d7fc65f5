/*
 * Opens or creates a store of one of three kinds (shapefile folder, GeoPackage file, PostgreSQL
 * database) and manages its datasets, fields, domains, relationship classes and edit sessions
 * through GDAL. The state lives in one WorkspaceImpl, which the helpers here receive directly.
 * Datasets come from the store's layers joined with metadata records, and creation runs its
 * checks, then makes the layer, its fields and its records. Sessions and operations use
 * transactions and savepoints in a database, and copies of a working folder for shapefiles.
 * Operations need an open session, and they close innermost first.
 */
#include "platform/gdb/Workspace.h"

#include "platform/com/Error.h"
#include "platform/gdb/FolderDatasets.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/RunWorkspace.h"
#include "platform/gdb/ShapefileFields.h"
#include "platform/gdb/SqlText.h"
#include "platform/gdb/WorkspaceImpl.h"
#include "platform/sys/FileSetReplacement.h"
#include "platform/sys/OutputRun.h"

#include <algorithm>
#include <cpl_conv.h>
#include <cstdlib>
#include <filesystem>
#include <ogr_spatialref.h>
#include <set>

namespace platform::gdb
{

namespace fs = std::filesystem;

namespace
{

// Shapefiles get the single-part type and the other stores the multi-part one. A geometry type
// without a case stays wkbUnknown, possibly with a Z or M modifier on it, which is why
// CreateDataset flattens the result before it refuses it.
OGRwkbGeometryType LayerType(geometry::GeometryType type, bool hasZ, bool hasM, WorkspaceKind kind)
{
    OGRwkbGeometryType base = wkbUnknown;
    const bool shapefile = kind == WorkspaceKind::ShapefileFolder;
    switch (type) {
    case geometry::GeometryType::Point:
        base = wkbPoint;
        break;
    case geometry::GeometryType::Multipoint:
        base = wkbMultiPoint;
        break;
    case geometry::GeometryType::Polyline:
        base = shapefile ? wkbLineString : wkbMultiLineString;
        break;
    case geometry::GeometryType::Polygon:
        base = shapefile ? wkbPolygon : wkbMultiPolygon;
        break;
    default:
        break;
    }
    return OGR_GT_SetModifier(base, hasZ, hasM);
}

// Copies into the record what ReferenceOf later reads back. A value added to one of the two has to
// be added to the other, or a feature dataset's reference comes back different from the one it was
// given.
void ApplyReference(DatasetMeta& meta, const geometry::SpatialReference& sr)
{
    meta.hasReference = true;
    meta.wkt = sr.Wkt();
    meta.falseX = sr.FalseOriginX();
    meta.falseY = sr.FalseOriginY();
    meta.xyUnits = sr.XYUnits();
    meta.xyTolerance = sr.XYTolerance();
    meta.falseZ = sr.ZPrecision().falseOrigin;
    meta.zUnits = sr.ZPrecision().units;
    meta.falseM = sr.MPrecision().falseOrigin;
    meta.mUnits = sr.MPrecision().units;
}

// The coordinate system a new layer is created with. Where a store can say "no coordinate
// system" in so many words, it is told so: a GeoPackage gets its undefined Cartesian system
// (srs_id -1) instead of its undefined geographic one (srs_id 0), which other programs take for
// longitudes and latitudes. Shapefiles (no projection file) and PostGIS (SRID 0) say it by
// having none.
std::unique_ptr<OGRSpatialReference> LayerReference(const geometry::SpatialReference& sr,
                                                    WorkspaceKind kind)
{
    // The traditional order puts x or longitude first, even for systems whose authority defines
    // latitude first, so coordinates are not swapped on their way through GDAL.
    auto srs = std::make_unique<OGRSpatialReference>();
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (!sr.Wkt().empty()) {
        if (srs->SetFromUserInput(sr.Wkt().c_str()) != OGRERR_NONE)
            throw platform::Error(errors::kInvalidArgument, "platform.gdb.Workspace",
                                  "The coordinate system \"" + sr.Name() +
                                      "\" cannot be given to a new dataset.");
        return srs;
    }
    // A null result is a valid answer here: CreateDataset passes it on and the layer is made
    // without a coordinate system.
    if (kind != WorkspaceKind::PersonalGeodatabase)
        return nullptr;
    srs->SetLocalCS(kUndefinedCartesian);
    srs->SetLinearUnits(SRS_UL_METER, 1.0);
    return srs;
}

// Builds a new object from the record on each call, the counterpart of ApplyReference. The
// coordinate system comes from the WKT, while origins, units and tolerance are set afterwards from
// their own fields because the WKT does not carry them.
std::shared_ptr<const geometry::SpatialReference> ReferenceOf(const DatasetMeta& meta)
{
    geometry::SpatialReference sr = geometry::SpatialReference::FromWkt(meta.wkt);
    sr.SetFalseOriginAndUnits(meta.falseX, meta.falseY, meta.xyUnits);
    sr.SetXYTolerance(meta.xyTolerance);
    sr.SetZPrecision({meta.falseZ, meta.zUnits});
    sr.SetMPrecision({meta.falseM, meta.mUnits});
    return std::make_shared<const geometry::SpatialReference>(std::move(sr));
}

} // namespace

// Gives code outside the unnamed namespace access to ReferenceOf.
std::shared_ptr<const geometry::SpatialReference> MetaReference(const DatasetMeta& meta)
{
    return ReferenceOf(meta);
}

Workspace::Workspace(std::unique_ptr<WorkspaceImpl> impl) : m_impl(std::move(impl)) {}

Workspace::~Workspace()
{
    // The editing list and the counter locks are given up whether or not a session is open, so a
    // workspace that goes away does not keep others from the counters.
    if (m_impl) {
        m_impl->LeaveEditingList();
        m_impl->ReleaseCounterLocks();
    }
    if (m_impl && m_impl->editing) {
        // An unfinished session is discarded, as the host does when a workspace goes away.
        if (m_impl->kind == WorkspaceKind::ShapefileFolder) {
            // The dataset closes first, so that GDAL neither holds files open in the working
            // folder nor writes into it while it is being removed.
            m_impl->dataset.reset();
            std::error_code ec;
            // The error_code form is used because a destructor must not throw. The snapshots need
            // their own removal: they lie beside the working folder under names made from its
            // path, not inside it.
            fs::remove_all(m_impl->staging, ec);
            for (const std::string& snapshot : m_impl->snapshots)
                fs::remove_all(snapshot, ec);
        } else if (m_impl->dataset) {
            m_impl->Rollback();
        }
    }
}

namespace
{

// Builds the state behind a workspace in a fixed order: kind and location, recovery, opening,
// metadata. For folders and files the answer for existed is taken before OpenStore, which may
// create them; for a database it is known only once the store is open. The pointer may be null
// when the caller does not ask.
std::unique_ptr<WorkspaceImpl> MakeWorkspace(const std::string& path, bool create, bool* existed)
{
    auto impl = std::make_unique<WorkspaceImpl>();
    impl->kind = WorkspaceKindOfPath(path);
    switch (impl->kind) {
    case WorkspaceKind::ShapefileFolder:
        impl->pathName = NormalisePath(path);
        impl->location = impl->pathName;
        if (existed)
            *existed = fs::is_directory(impl->location);
        break;
    case WorkspaceKind::PersonalGeodatabase:
        impl->pathName = PersonalGeodatabaseFile(path);
        impl->location = impl->pathName;
        if (existed)
            *existed = fs::exists(impl->location);
        break;
    case WorkspaceKind::MultiUserDatabase:
        impl->pathName = NormalisePath(path);
        impl->location = impl->pathName;
        // Read before OpenStore runs, since the path of a multi-user database names a connection
        // file and not the data itself.
        impl->connection = ConnectionFile::Read(impl->pathName);
        break;
    }
    if (impl->location.empty())
        throw platform::Error(errors::kInvalidArgument, "platform.gdb.Workspace",
                              "A workspace needs a path; the path is empty.");
    // What a killed run or session left halfway is never read as it is.
    if (impl->kind == WorkspaceKind::ShapefileFolder && fs::is_directory(impl->location))
        RecoverShapefileFolder(impl->location);
    // Comes after the recovery above, so the store is opened on files that have already been put
    // in order.
    impl->OpenStore(create);
    if (existed && impl->kind == WorkspaceKind::MultiUserDatabase)
        *existed = impl->schemaExisted;
    // Needs the open store, as the records on datasets, fields and domains are read from it.
    impl->LoadMetadata();
    return impl;
}

} // namespace

// Outside a run each call gives a workspace of its own. Inside a run, calls whose paths have the
// same key share one workspace, so that everyone in the run writes through the same transaction or
// working folder and sees the others' changes.
std::shared_ptr<Workspace> Workspace::OpenInRun(const std::string& path, bool create, bool* existed)
{
    sys::OutputRun* run = sys::OutputRun::Current();
    if (!run)
        return std::shared_ptr<Workspace>(new Workspace(MakeWorkspace(path, create, existed)));
    // Workspaces are matched by this key rather than by the path as given, and the same key is
    // used by TakePartInRun.
    const std::string key = RunKeyOf(path);
    if (const auto joined =
            run->Find<RunWorkspace>([&](const RunWorkspace& part) { return part.Key() == key; })) {
        // A store that has already joined is there by definition, even if this very run created it
        // a moment ago.
        if (existed)
            *existed = true;
        return joined->Get();
    }
    std::error_code ec;
    // Has to be asked before MakeWorkspace, which may create the file; afterwards a new store
    // could not be told from an old one.
    const bool fileWasThere = fs::exists(key, ec);
    auto workspace =
        std::shared_ptr<Workspace>(new Workspace(MakeWorkspace(path, create, existed)));
    WorkspaceImpl& w = workspace->Impl();
    // A shapefile folder gets its working folder when the run first writes into it.
    // A file or folder the run made goes again when the run fails.
    w.JoinRun(w.kind != WorkspaceKind::MultiUserDatabase && !fileWasThere);
    // Listed with the run only after JoinRun has succeeded, so a failure there leaves no
    // half-joined entry for a later call to find. The run's entry shares ownership of the
    // workspace.
    run->Join(std::make_shared<RunWorkspace>(key, workspace));
    return workspace;
}

// Brings a workspace that was opened earlier into the current run. It does nothing without a run
// or when this same workspace has already joined. It refuses when the run already uses another
// workspace for the store, because two writers would each hold changes the other cannot see.
void Workspace::TakePartInRun()
{
    sys::OutputRun* run = sys::OutputRun::Current();
    if (!run)
        return;
    WorkspaceImpl& w = *m_impl;
    const std::string key = RunKeyOf(w.pathName);
    if (const auto joined =
            run->Find<RunWorkspace>([&](const RunWorkspace& part) { return part.Key() == key; })) {
        // Compares the objects, not the paths: a second workspace on the same store has the same
        // key and must still be refused.
        if (joined->Get().get() == this)
            return;
        w.Fail(errors::kInvalidArgument,
               "The workspace " + w.Describe() +
                   " cannot take part in the run: the run writes the store through another "
                   "workspace.");
    }
    // The search above found no entry in the current run, so a workspace marked as being in a run
    // belongs to a different one.
    if (w.inRun)
        w.Fail(errors::kInvalidArgument,
               "The workspace " + w.Describe() + " takes part in another run, which is suspended.");
    if (w.editing)
        w.Fail(errors::kInvalidArgument,
               "The workspace " + w.Describe() +
                   " is being edited: it cannot take part in a run halfway through a session.");
    // Rows held back belong to no run: they go in before the run's writes begin.
    w.WriteHeldRows();
    // False says that the run did not make this store, so a failed run undoes its writes but does
    // not take the store itself away. OpenInRun passes true for a file or folder that was not
    // there before.
    w.JoinRun(false);
    // Works because workspaces are held by shared_ptr from the moment OpenInRun makes them;
    // shared_from_this would throw on one that is not.
    run->Join(std::make_shared<RunWorkspace>(key, shared_from_this()));
}

std::shared_ptr<Workspace> Workspace::Open(const std::string& path)
{
    return OpenInRun(path, false, nullptr);
}

// Shares the path of Open, with creation allowed. Through existed the caller learns whether the
// store was already there; null means the answer is not wanted.
std::shared_ptr<Workspace> Workspace::Create(const std::string& path, bool* existed)
{
    return OpenInRun(path, true, existed);
}

const std::string& Workspace::PathName() const noexcept { return m_impl->pathName; }

WorkspaceKind Workspace::Kind() const noexcept { return m_impl->kind; }

std::string Workspace::VersionName() const
{
    // A multi-user database keeps one version, its default: versioning here is a marker only.
    return m_impl->kind == WorkspaceKind::MultiUserDatabase ? "DEFAULT" : std::string();
}

// Null for stores without a connection. The pointer leads into the workspace's own state and must
// not be kept longer than the workspace.
const ConnectionFile* Workspace::Connection() const noexcept
{
    return m_impl->kind == WorkspaceKind::MultiUserDatabase ? &m_impl->connection : nullptr;
}

// Gathers entries from the layers, from metadata records without a layer, and from the files and
// subfolders of a shapefile folder, then sorts and filters them. For featureDataset, "*" accepts
// every entry, while an empty text accepts just those that stand outside a feature dataset.
std::vector<DatasetName> Workspace::Datasets(DatasetType type,
                                             std::string_view featureDataset) const
{
    WorkspaceImpl& w = *m_impl;
    struct Entry {
        DatasetName name;
        std::int64_t seq;
    };
    std::vector<Entry> entries;
    std::set<std::string> seen;
    for (const std::string& layerName : w.LayerNames()) {
        // A shapefile folder's classes are told apart by their files, none of them opened.
        OGRLayer* layer = w.kind == WorkspaceKind::ShapefileFolder
                              ? nullptr
                              : w.dataset->GetLayerByName(layerName.c_str());
        // A layer counts as a feature class when it has a geometry field. One that GDAL cannot
        // give by name counts as a table.
        const bool spatial = w.kind == WorkspaceKind::ShapefileFolder
                                 ? w.FolderLayerHasShapes(layerName)
                                 : layer && layer->GetLayerDefn()->GetGeomFieldCount() > 0;
        // A layer may have no record. It is then listed as outside any feature dataset, and the
        // largest possible sequence number puts it behind the recorded ones.
        const DatasetMeta* meta = w.FindMeta(layerName);
        entries.push_back({{layerName, spatial ? DatasetType::FeatureClass : DatasetType::Table,
                            meta ? meta->featureDataset : ""},
                           meta ? meta->seq : std::numeric_limits<std::int64_t>::max()});
        seen.insert(Upper(layerName));
    }
    // Feature datasets (4) and relationship classes (11) exist as records alone, so the layer loop
    // cannot find them. The stored numbers are cast straight to DatasetType, which ties the
    // enumerators to values already saved in stores. The test against seen keeps a name that is
    // also a layer from being listed twice.
    for (const DatasetMeta& meta : w.datasets)
        if ((meta.type == 4 || meta.type == 11) && !seen.count(Upper(meta.name)))
            entries.push_back(
                {{meta.name, static_cast<DatasetType>(meta.type), meta.featureDataset}, meta.seq});
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        // With an error code a folder that cannot be opened yields an empty range here instead of
        // an exception.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(w.location, ec))
            if (entry.is_regular_file() && Upper(entry.path().extension().string()) == ".TIF")
                entries.push_back({{entry.path().stem().string(), DatasetType::RasterDataset, ""},
                                   std::numeric_limits<std::int64_t>::max()});
        // Their classes are listed by the subfolders' own workspaces.
        for (const std::string& folder : FolderFeatureDatasets(w))
            entries.push_back({{folder, DatasetType::FeatureDataset, ""},
                               std::numeric_limits<std::int64_t>::max()});
    }
    // Recorded datasets come in the order of their creation; the rest share one sequence number
    // and are ordered by name, ignoring case. With sequence numbers 5, 2 and none, the order is 2,
    // 5, none.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.seq != b.seq)
            return a.seq < b.seq;
        return Upper(a.name.name) < Upper(b.name.name);
    });
    std::vector<DatasetName> result;
    for (const Entry& e : entries) {
        if (type != DatasetType::Any && e.name.type != type)
            continue;
        if (featureDataset != "*" && Upper(e.name.featureDataset) != Upper(featureDataset))
            continue;
        result.push_back(e.name);
    }
    return result;
}

// Takes the first match in the order of Datasets, so with several candidates the one created
// earliest wins. The result is a copy in the store's own spelling, which callers use for what
// follows.
std::optional<DatasetName> Workspace::FindDataset(std::string_view name, DatasetType type,
                                                  std::string_view featureDataset) const
{
    for (const DatasetName& d : Datasets(type, featureDataset))
        if (HasSameBaseName(d.name, name))
            return d;
    return std::nullopt;
}

// Looks inside feature datasets as well, because "*" lifts that filter.
bool Workspace::Exists(std::string_view name, DatasetType type) const
{
    return FindDataset(name, type, "*").has_value();
}

// The schema decides which object is made, not the flag: a feature class opened as a table is
// still a FeatureClass behind the Table pointer. The flag merely refuses tables where a feature
// class is required. The object gets the schema's spelling of the name.
std::shared_ptr<Table> Workspace::OpenDataset(std::string_view name, bool featureClass)
{
    auto schema = m_impl->Schema(name);
    if (featureClass && !schema->isFeatureClass)
        m_impl->Fail(errors::kInvalidArgument, "The dataset \"" + schema->name + "\" of " +
                                                   m_impl->Describe() +
                                                   " is a table, not a feature class.");
    if (schema->isFeatureClass)
        return std::shared_ptr<FeatureClass>(new FeatureClass(shared_from_this(), schema->name));
    return std::shared_ptr<Table>(new Table(shared_from_this(), schema->name));
}

std::shared_ptr<Table> Workspace::OpenTable(std::string_view name)
{
    return OpenDataset(name, false);
}

std::shared_ptr<FeatureClass> Workspace::OpenFeatureClass(std::string_view name)
{
    // The static cast holds because OpenDataset has already refused a plain table when the flag is
    // true.
    return std::static_pointer_cast<FeatureClass>(OpenDataset(name, true));
}

namespace
{

// Checks the form of the name first, then whether it is taken. Datasets of every type share one
// set of names, so a table cannot have the name of a feature dataset, a relationship class or, in
// a folder, a raster. Case is ignored: "Roads" blocks "ROADS".
void CheckNewName(const WorkspaceImpl& w, const Workspace& ws, const std::string& name)
{
    if (const std::string refusal = DatasetNameRefusal(w.kind, name, w.Describe());
        !refusal.empty())
        w.Fail(errors::kInvalidArgument, refusal);
    for (const DatasetName& d : ws.Datasets(DatasetType::Any, "*"))
        if (Upper(d.name) == Upper(name))
            w.Fail(errors::kInvalidArgument,
                   "A dataset named \"" + d.name + "\" already exists in " + w.Describe() + ".");
}

} // namespace

// In a shapefile folder the work goes to the folder helper, as a feature dataset there is a
// subfolder. In the other stores it is a metadata record alone, and no layer is made for it.
void Workspace::CreateFeatureDataset(const std::string& name, const geometry::SpatialReference& sr)
{
    WorkspaceImpl& w = *m_impl;
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        CreateFolderFeatureDataset(w, name, sr);
        return;
    }
    CheckNewName(w, *this, name);
    DatasetMeta meta;
    meta.name = name;
    // This number is what Datasets, FeatureDatasetSpatialReference and CreateDataset look for when
    // they need a feature dataset.
    meta.type = 4;
    meta.seq = w.NextSeq();
    ApplyReference(meta, sr);
    w.SaveDatasetMeta(meta);
}

std::shared_ptr<const geometry::SpatialReference>
Workspace::FeatureDatasetSpatialReference(std::string_view name) const
{
    if (m_impl->kind == WorkspaceKind::ShapefileFolder)
        return FolderFeatureDatasetReference(*m_impl, name);
    const DatasetMeta* meta = m_impl->FindMeta(name);
    // The type is tested too, since FindMeta also knows feature classes and relationship classes,
    // and one of those must not pass for a feature dataset.
    if (!meta || meta->type != 4)
        m_impl->Fail(errors::kNotFound, "The feature dataset \"" + std::string(name) +
                                            "\" does not exist in " + m_impl->Describe() + ".");
    return ReferenceOf(*meta);
}

namespace
{

// column: the name the store keeps the field under (its own, or one a shapefile can hold).
void FillFieldDefn(const WorkspaceImpl& w, const std::string& table, const Field& field,
                   const std::string& column, OGRFieldDefn& defn)
{
    // Turns a field into the definition the store is asked to create. Whatever the store cannot
    // hold is refused here, before anything is written; what it can hold only in part is completed
    // by CreateOgrField with records beside the table.
    const bool shapefile = w.kind == WorkspaceKind::ShapefileFolder;
    defn.SetName(column.c_str());
    switch (field.type) {
    case FieldType::SmallInteger:
        // A short integer is an ordinary integer with a subtype, and it gets a width just when the
        // field was declared with a precision.
        defn.SetType(OFTInteger);
        defn.SetSubType(OFSTInt16);
        if (field.precision > 0)
            defn.SetWidth(field.precision);
        break;
    case FieldType::Integer:
        defn.SetType(OFTInteger);
        // A long integer without a width holds any 32-bit value: a shapefile's number takes 11
        // digits for -2147483648 (GDAL's own 9 would stop at 999,999,999). The others take no
        // width whatever the field was declared with: with one a database's column would be a
        // decimal number (numeric(8,0)) that stops at 100,000,000.
        if (shapefile)
            defn.SetWidth(field.precision > 0 ? std::min(field.precision, 11) : 11);
        break;
    case FieldType::Single:
    case FieldType::Double:
        defn.SetType(OFTReal);
        // The subtype marks the narrower 32-bit type. Both kinds share the width rules that
        // follow: precision 10 with scale 3 gives a width of 10 with 3 decimals in each store.
        if (field.type == FieldType::Single)
            defn.SetSubType(OFSTFloat32);
        // A database keeps a double without decimals as FLOAT8 whatever its width, while
        // GDAL's driver writes a value of a field that has a width with as many decimals as
        // its precision: such a width would round every value the session writes.
        if (field.precision > 0 &&
            (field.scale > 0 || w.kind != WorkspaceKind::MultiUserDatabase)) {
            defn.SetWidth(field.precision);
            defn.SetPrecision(field.scale);
        } else if (shapefile) {
            // A dBASE number is stored as text of a fixed width, so a double declared without a
            // precision still needs explicit numbers here. The other stores have a real floating
            // type and take none.
            defn.SetWidth(24);
            defn.SetPrecision(15);
        }
        break;
    case FieldType::String:
    case FieldType::GUID:
    case FieldType::GlobalID:
        defn.SetType(OFTString);
        // A text without a width holds any length the store allows: a shapefile's 254
        // characters, the others' without a limit.
        if (field.type != FieldType::String)
            defn.SetWidth(38);
        else if (field.length > 0)
            defn.SetWidth(field.length);
        else if (shapefile)
            defn.SetWidth(254);
        // Tested after the width is set, so it catches a declared length: 254 passes and 255 is
        // refused. The defaults of 38 and 254 stay within the limit.
        if (shapefile && defn.GetWidth() > 254)
            w.Fail(errors::kInvalidArgument, "The text field \"" + field.name + "\" of \"" + table +
                                                 "\" is wider than the 254 characters "
                                                 "a shapefile allows.");
        break;
    case FieldType::Date:
        // A shapefile's date has no time of day, so only the other stores are asked for a date
        // with a time.
        defn.SetType(shapefile ? OFTDate : OFTDateTime);
        break;
    case FieldType::Blob:
        if (shapefile)
            w.Fail(errors::kNotSupported, "The shapefile \"" + table +
                                              "\" cannot hold the binary field \"" + field.name +
                                              "\".");
        defn.SetType(OFTBinary);
        break;
    default:
        w.Fail(errors::kNotSupported, "The field \"" + field.name + "\" of \"" + table +
                                          "\" has a type this workspace cannot store.");
    }
    defn.SetNullable(field.nullable);
    // GeoPackage fields carry the domain in GDAL's own definition. This comes in addition to the
    // record that CreateOgrField saves for the field.
    if (w.kind == WorkspaceKind::PersonalGeodatabase && !field.domainName.empty())
        defn.SetDomainName(field.domainName);
    // Written as an SQL literal into the column's definition. A shapefile has no place for it, so
    // CreateOgrField keeps that default beside the table.
    if (!field.defaultValue.IsEmpty() && !field.defaultValue.IsNull() && !shapefile) {
        defn.SetDefault(DefaultLiteral(field.defaultValue).c_str());
    }
}

} // namespace

// Makes sure that a column just added or renamed has exactly the name it was given, whatever the
// driver made of it. For "NextDownID" stored as "nextdownid" it issues a rename in the database
// and then corrects the driver's own record. Other stores, and names that already match, are left
// alone.
void KeepGivenColumnName(WorkspaceImpl& w, OGRLayer& layer, int ogrIndex, const std::string& table,
                         const std::string& name)
{
    if (w.kind != WorkspaceKind::MultiUserDatabase)
        return;
    OGRFieldDefn* column = layer.GetLayerDefn()->GetFieldDefn(ogrIndex);
    if (!column || column->GetNameRef() == name)
        return;
    // GDAL's driver folds the names of the columns it adds to, or renames in, a table it did not
    // make on this connection to lower case, whatever it was told at the table's creation: then
    // "NextDownID" in SQL finds nothing. The column takes back its name, on the same connection
    // (in the same transaction), and the driver's record of it follows.
    w.Exec("ALTER TABLE " + QuoteIdentifier(w.connection.schema) + "." +
           QuoteIdentifier(layer.GetName()) + " RENAME COLUMN " +
           QuoteIdentifier(column->GetNameRef()) + " TO " + QuoteIdentifier(name));
    // Comes after the SQL, which still needs the old name from the driver's record. The comparison
    // that follows catches a driver that keeps its own spelling, as later statements would then
    // address a column that is gone.
    column->SetName(name.c_str());
    if (column->GetNameRef() != name)
        w.Fail(errors::kNotSupported, "The field \"" + name + "\" of \"" + table +
                                          "\" was renamed by the database, and GDAL keeps "
                                          "the name it gave it.");
}

// Adds one attribute field in three steps: choose the column name, create the column, then keep
// beside the table what the column cannot hold. A shapefile keeps that through KeepField, the
// other stores through SaveFieldMeta. Refusals of the name, the default and the type come before
// the column is made, so they leave the table as it was.
void CreateOgrField(WorkspaceImpl& w, OGRLayer& layer, const std::string& table, const Field& field)
{
    // Every name the system gives is plain, at most 63 characters: as many as a server's
    // identifier holds (63 bytes) and a GeoPackage's any. A shapefile's dBASE table holds 10: a
    // longer name is kept beside it, and the field found by it (ShapefileFields.h).
    if (!IsPlainIdentifier(field.name))
        w.Fail(errors::kInvalidArgument, "The field name \"" + field.name + "\" of \"" + table +
                                             "\" is not valid: use letters, digits and "
                                             "underscores, starting with a letter, at most 63.");
    const bool shapefile = w.kind == WorkspaceKind::ShapefileFolder;
    std::string column = field.name;
    if (shapefile) {
        // The names already in the table are collected so that the short name can be chosen with
        // them in view: two long names may begin with the same ten characters.
        std::vector<std::string> columns;
        for (int i = 0; i < layer.GetLayerDefn()->GetFieldCount(); ++i)
            columns.emplace_back(layer.GetLayerDefn()->GetFieldDefn(i)->GetNameRef());
        column = DbaseColumnName(field.name, columns);
    }
    if (shapefile && !field.defaultValue.IsEmpty() && !field.defaultValue.IsNull() &&
        field.defaultValue.Type() == platform::com::VariantType::String &&
        field.defaultValue.ToString().find_first_of("\t\r\n") != std::string::npos)
        w.Fail(errors::kNotSupported, "The shapefile \"" + table +
                                          "\" cannot keep the default of the field \"" +
                                          field.name + "\": it holds a tab or a line break.");
    OGRFieldDefn defn("", OFTString);
    FillFieldDefn(w, table, field, column, defn);
    {
        QuietErrors quiet;
        w.BeforeWrite();
        // FALSE forbids the driver to approximate: a field it cannot store as defined is an error,
        // not a column of a slightly different type.
        if (layer.CreateField(&defn, FALSE) != OGRERR_NONE)
            w.FailGdal("The field \"" + field.name + "\" cannot be added to \"" + table + "\"");
    }
    // A new field is appended, so the last index is the one just made. It is found by index
    // because the driver may have given it another name than the one asked for.
    const int made = layer.GetLayerDefn()->GetFieldCount() - 1;
    KeepGivenColumnName(w, layer, made, table, column);
    if (shapefile) {
        // What the dBASE table cannot keep: the name, the default, that a value is needed.
        KeptField kept;
        // Read back from the layer instead of reusing the requested name, so that the record is
        // tied to the column as it really exists.
        kept.column = layer.GetLayerDefn()->GetFieldDefn(made)->GetNameRef();
        if (kept.column != field.name)
            kept.name = field.name;
        kept.required = !field.nullable;
        if (!field.defaultValue.IsNull())
            kept.defaultValue = field.defaultValue;
        KeepField(w, layer.GetName(), kept);
    }
    // Both types are stored as text of width 38, so the column alone could not be told from a
    // plain string when the table is opened again.
    const bool typeNeedsMeta = field.type == FieldType::GUID || field.type == FieldType::GlobalID;
    // A GeoPackage's REAL keeps no decimals: they are kept beside it, and values are rounded to
    // them as they are stored (StoredDouble).
    const bool decimalsNeedMeta =
        w.kind == WorkspaceKind::PersonalGeodatabase &&
        (field.type == FieldType::Double || field.type == FieldType::Single) &&
        field.precision > 0 && field.scale > 0;
    // A record is written just when there is something the column does not say by itself. In it,
    // -1 leaves the type to the column, and a precision of 0 means that no decimals are recorded.
    if (w.HasMetadata() && (!field.aliasName.empty() || !field.domainName.empty() ||
                            typeNeedsMeta || decimalsNeedMeta))
        w.SaveFieldMeta(table, column,
                        {field.aliasName, typeNeedsMeta ? static_cast<int>(field.type) : -1,
                         field.domainName, decimalsNeedMeta ? field.precision : 0,
                         decimalsNeedMeta ? field.scale : 0});
}

namespace
{

// The common path behind CreateFeatureClass and CreateTable. The checks of names, shape, feature
// dataset and alias run before the layer is made, so that a refusal there leaves no trace. Then
// come the layer, the attribute fields and the metadata, and the dataset is opened anew from the
// store, which gives the caller the schema as stored rather than as requested.
std::shared_ptr<Table> CreateDataset(Workspace& ws, WorkspaceImpl& w, const std::string& givenName,
                                     const Fields& fields, bool spatial, FeatureType featureType,
                                     const std::string& featureDataset, const std::string& alias)
{
    // Callers name shapefiles with or without their extension.
    std::string name = givenName;
    // "roads.shp" becomes "roads", and case does not matter. The size test leaves a name that is
    // nothing but the extension as it is, so the result cannot become empty.
    if (w.kind == WorkspaceKind::ShapefileFolder && name.size() > 4 &&
        (Upper(name.substr(name.size() - 4)) == ".SHP" ||
         Upper(name.substr(name.size() - 4)) == ".DBF"))
        name.resize(name.size() - 4);
    // A folder's feature dataset is a folder of its own, with names of its own.
    if (!featureDataset.empty() && w.kind == WorkspaceKind::ShapefileFolder) {
        if (!spatial)
            w.Fail(errors::kInvalidArgument,
                   "The table \"" + name + "\" cannot be created in a feature dataset.");
        return CreateFolderFeatureClass(w, name, fields, featureType, featureDataset, alias);
    }
    CheckNewName(w, ws, name);
    // Used when the caller's fields include no object-id field; otherwise that field's name
    // replaces it.
    std::string oidName = "OBJECTID";
    const Field* shape = nullptr;
    for (const Field& f : fields) {
        if (f.type == FieldType::OID)
            oidName = f.name;
        if (f.type == FieldType::Geometry) {
            if (shape)
                w.Fail(errors::kInvalidArgument,
                       "The feature class \"" + name + "\" can have one shape field only.");
            shape = &f;
        }
    }
    // The later steps read shape->geometryDef without testing it again, so this check has to stay
    // ahead of them.
    if (spatial && (!shape || !shape->geometryDef))
        w.Fail(errors::kInvalidArgument, "The feature class \"" + name +
                                             "\" needs a shape field with a geometry definition.");
    if (!spatial && shape)
        w.Fail(errors::kInvalidArgument, "The table \"" + name + "\" cannot have a shape field.");
    if (!IsPlainIdentifier(oidName))
        w.Fail(errors::kInvalidArgument,
               "The object-id field name \"" + oidName + "\" of \"" + name + "\" is not valid.");
    // A feature dataset must be recorded already, and it takes feature classes only. MetaReference
    // below relies on this check when it uses the record without testing for null.
    if (!featureDataset.empty()) {
        const DatasetMeta* fd = w.FindMeta(featureDataset);
        if (!fd || fd->type != 4)
            w.Fail(errors::kNotFound, "The feature dataset \"" + featureDataset +
                                          "\" does not exist in " + w.Describe() + ".");
        if (!spatial)
            w.Fail(errors::kInvalidArgument,
                   "The table \"" + name + "\" cannot be created in a feature dataset.");
    }
    if (!alias.empty() && !w.HasMetadata())
        w.Fail(errors::kNotSupported, "The shapefile folder " + w.Describe() +
                                          " cannot keep the alias of \"" + name + "\".");

    // The feature dataset's reference wins over the one in the shape field, so all classes in it
    // share one coordinate system. Without a feature dataset the field's own is used, and failing
    // that the unknown one.
    std::shared_ptr<const geometry::SpatialReference> sr;
    if (spatial) {
        sr = !featureDataset.empty() ? MetaReference(*w.FindMeta(featureDataset))
             : shape->geometryDef->spatialReference
                 ? shape->geometryDef->spatialReference
                 : std::make_shared<const geometry::SpatialReference>(
                       geometry::SpatialReference::Unknown());
    }
    std::vector<std::string> options;
    if (w.kind != WorkspaceKind::ShapefileFolder) {
        // The object id and the shape are made by the driver along with the layer, so their names
        // travel as options and not as fields.
        options.push_back("FID=" + oidName);
        if (spatial)
            options.push_back("GEOMETRY_NAME=" + shape->name);
    }
    // Made inside a transaction, the table is filled before anyone else sees it: its index is
    // built once, before the commit, rather than kept up row by row.
    w.BeforeWrite();
    // Decided once, so that the creation option below and the list of deferred indexes agree: a
    // table made with SPATIAL_INDEX=NONE must be on that list or it would stay without an index.
    const bool deferIndex =
        w.kind == WorkspaceKind::MultiUserDatabase && spatial && w.InTransaction();
    if (w.kind == WorkspaceKind::MultiUserDatabase) {
        // Keeps the driver from turning the names into lower case when it creates the table.
        options.push_back("LAUNDER=NO");
        if (spatial)
            options.push_back(deferIndex ? "SPATIAL_INDEX=NONE" : "SPATIAL_INDEX=GIST");
    }
    if (w.kind == WorkspaceKind::PersonalGeodatabase && spatial)
        options.push_back("SPATIAL_INDEX=YES");
    // Registers a table without geometry as attribute data in the GeoPackage's own contents table,
    // so that other programs find it.
    if (w.kind == WorkspaceKind::PersonalGeodatabase && !spatial)
        options.push_back("ASPATIAL_VARIANT=GPKG_ATTRIBUTES");
    // GDAL expects a list of C strings that ends with a null pointer. The pointers lead into the
    // strings of options, so options must not change or go away until CreateLayer has returned.
    std::vector<char*> optionPointers;
    for (std::string& o : options)
        optionPointers.push_back(o.data());
    optionPointers.push_back(nullptr);

    const std::unique_ptr<OGRSpatialReference> layerSr =
        spatial ? LayerReference(*sr, w.kind) : nullptr;
    const OGRwkbGeometryType type =
        spatial ? LayerType(shape->geometryDef->geometryType, shape->geometryDef->hasZ,
                            shape->geometryDef->hasM, w.kind)
                : wkbNone;
    // The comparison is made on the flattened type because a Z or M modifier would otherwise hide
    // an unknown base type.
    if (spatial && wkbFlatten(type) == wkbUnknown)
        w.Fail(errors::kInvalidArgument, "The feature class \"" + name +
                                             "\" needs a point, multipoint, polyline or "
                                             "polygon shape type.");
    // The layer belongs to the dataset, so it is not deleted here, and the pointer must not be
    // used after the dataset is closed.
    OGRLayer* layer = nullptr;
    {
        QuietErrors quiet;
        // Rows stored one by one must learn their object id, which COPY does not report.
        CPLConfigOptionSetter noCopy("PG_USE_COPY", "NO", false);
        w.BeforeWrite();
        layer = w.dataset->CreateLayer(name.c_str(), layerSr.get(), type, optionPointers.data());
        if (!layer)
            w.FailGdal("The dataset \"" + name + "\" cannot be created in " + w.Describe());
    }
    // Written out and checked with the layers opened, before the folder's dataset closes.
    if (w.kind == WorkspaceKind::ShapefileFolder)
        w.openedLayers.insert(layer->GetName());
    // Two notes with different uses: this one covers just the multi-user database, while
    // layersMade below records new layers for any store that has a transaction open.
    if (w.kind == WorkspaceKind::MultiUserDatabase && w.InTransaction())
        w.madeInTransaction.insert(Upper(name));
    if (w.InTransaction())
        w.layersMade.push_back(Upper(name));
    // A table of this name that an undone edit took is gone; this one is listed again.
    w.goneLayers.erase(Upper(name));
    // A class deleted and made again in the same transaction is indexed once.
    if (deferIndex &&
        std::find(w.deferredSpatialIndexes.begin(), w.deferredSpatialIndexes.end(),
                  std::make_pair(name, shape->name)) == w.deferredSpatialIndexes.end())
        w.deferredSpatialIndexes.emplace_back(name, shape->name);
    w.Touch();
    // Object id and shape are left out because CreateLayer has already made them through its
    // options. In a shapefile each call sees the columns made so far, so the order of the fields
    // influences the short names.
    for (const Field& f : fields)
        if (f.type != FieldType::OID && f.type != FieldType::Geometry)
            CreateOgrField(w, *layer, name, f);
    if (w.HasMetadata()) {
        DatasetMeta meta;
        meta.name = name;
        // Feature classes are recorded with 5 and tables with 10. Datasets does not list these
        // records by themselves: it finds such datasets through their layers and takes only the
        // order and the feature dataset from here.
        meta.type = spatial ? 5 : 10;
        meta.featureDataset = featureDataset;
        meta.alias = alias;
        meta.featureType = static_cast<int>(featureType);
        meta.seq = w.NextSeq();
        // Tables have no reference, so their record keeps the defaults.
        if (sr)
            ApplyReference(meta, *sr);
        w.SaveDatasetMeta(meta);
        // The aliases of these two fields are saved here since CreateOgrField, which handles those
        // of the others, is not called for them.
        for (const Field& f : fields)
            if ((f.type == FieldType::OID || f.type == FieldType::Geometry) && !f.aliasName.empty())
                w.SaveFieldMeta(name, f.name, {f.aliasName, -1, ""});
    }
    {
        QuietErrors quiet;
        // Lets the driver carry out what it may still hold back for the new layer before the
        // dataset is opened by name.
        layer->SyncToDisk();
    }
    w.Invalidate();
    return spatial ? ws.OpenFeatureClass(name) : ws.OpenTable(name);
}

} // namespace

// Passes spatial as true, which makes CreateDataset refuse fields without a usable shape
// definition; the cast to FeatureClass rests on that.
std::shared_ptr<FeatureClass> Workspace::CreateFeatureClass(const std::string& name,
                                                            const Fields& fields,
                                                            FeatureType featureType,
                                                            const std::string& featureDataset,
                                                            const std::string& aliasName)
{
    return std::static_pointer_cast<FeatureClass>(
        CreateDataset(*this, *m_impl, name, fields, true, featureType, featureDataset, aliasName));
}

// Passes an empty feature dataset, since tables are refused in one.
std::shared_ptr<Table> Workspace::CreateTable(const std::string& name, const Fields& fields,
                                              const std::string& aliasName)
{
    return CreateDataset(*this, *m_impl, name, fields, false, FeatureType::Simple, "", aliasName);
}

// Looks the dataset up among all types and then acts by its type: a relationship class is just a
// record, a raster is refused, and a table or feature class loses its layer, its record and the
// relationship classes that refer to it. The spelling found in the store is used from then on, not
// the caller's.
void Workspace::DeleteDataset(std::string_view name)
{
    WorkspaceImpl& w = *m_impl;
    const auto found = FindDataset(name, DatasetType::Any, "*");
    if (!found)
        w.Fail(errors::kNotFound,
               "The dataset \"" + std::string(name) + "\" does not exist in " + w.Describe() + ".");
    if (found->type == DatasetType::FeatureDataset && w.kind == WorkspaceKind::ShapefileFolder)
        w.Fail(errors::kNotSupported, "The feature dataset \"" + found->name + "\" of " +
                                          w.Describe() +
                                          " is a folder: its classes are deleted one by one.");
    if (found->type == DatasetType::FeatureDataset) {
        for (const DatasetName& member : Datasets(DatasetType::Any, found->name))
            DeleteDataset(member.name);
        w.DeleteDatasetMeta(found->name);
        w.Touch();
        return;
    }
    // There is no layer behind a relationship class, so the two tables it joins stay untouched.
    if (found->type == DatasetType::RelationshipClass) {
        w.DeleteDatasetMeta(found->name);
        w.Touch();
        return;
    }
    if (found->type == DatasetType::RasterDataset)
        w.Fail(errors::kNotSupported, "The raster dataset \"" + found->name +
                                          "\" is deleted through its raster workspace.");
    w.Settle();
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        // The folder's own files stay until the save.
        w.DeleteFolderLayer(found->name);
        w.Touch();
        return;
    }
    // DeleteLayer takes an index, so the layer is searched by position. The loop ends at the first
    // match because deleting shifts the indexes of the layers that follow.
    for (int i = 0; i < w.dataset->GetLayerCount(); ++i) {
        if (Upper(w.dataset->GetLayer(i)->GetName()) == Upper(found->name)) {
            const std::string layerName = w.dataset->GetLayer(i)->GetName();
            QuietErrors quiet;
            w.BeforeWrite();
            // The driver removes a shapefile's links as it would its files, and the folder's
            // own files stay until the save.
            if (w.dataset->DeleteLayer(i) != OGRERR_NONE)
                w.FailGdal("The dataset \"" + found->name + "\" cannot be deleted from " +
                           w.Describe());
            if (w.kind == WorkspaceKind::ShapefileFolder)
                ForgetKeptFields(w, layerName);
            w.linkedLayers.erase(Upper(found->name));
            // Noted just while a transaction is open, when a rollback can still bring the table
            // back.
            if (w.InTransaction())
                w.deletedInTransaction.insert(Upper(found->name));
            break;
        }
    }
    w.Touch();
    // The record goes after the layer, so a deletion that the driver refuses leaves the metadata
    // as it was.
    w.DeleteDatasetMeta(found->name);
    // Relationship classes of the deleted table go with it.
    std::vector<std::string> relationships;
    for (const DatasetMeta& m : w.datasets)
        if (m.type == 11 &&
            (Upper(m.origin) == Upper(found->name) || Upper(m.destination) == Upper(found->name)))
            relationships.push_back(m.name);
    // Done in a second pass over collected names, so that the list of records is not changed while
    // it is being walked.
    for (const std::string& r : relationships)
        w.DeleteDatasetMeta(r);
    w.Invalidate();
}

// Gives a copy, which stays as it is when domains are added or deleted later.
std::vector<Domain> Workspace::Domains() const { return m_impl->domains; }

// Ignores case, so "Status" and "STATUS" count as one domain here, in AddDomain and in
// CopyDomainsFrom.
std::optional<Domain> Workspace::FindDomain(std::string_view name) const
{
    for (const Domain& d : m_impl->domains)
        if (Upper(d.name) == Upper(name))
            return d;
    return std::nullopt;
}

void Workspace::AddDomain(const Domain& domain)
{
    WorkspaceImpl& w = *m_impl;
    // A zero character is refused along with the empty name, because the name would end there
    // wherever it is handled as a C string.
    if (domain.name.empty() || domain.name.find('\0') != std::string::npos)
        w.Fail(errors::kInvalidArgument, "A domain needs a name.");
    if (FindDomain(domain.name))
        w.Fail(errors::kInvalidArgument,
               "The domain \"" + domain.name + "\" already exists in " + w.Describe() + ".");
    // Equal bounds are allowed, so 5 to 5 is a valid range. Written as a negation, the test also
    // refuses bounds that cannot be ordered, such as NaN.
    if (domain.type == DomainType::Range && !(domain.minValue <= domain.maxValue))
        w.Fail(errors::kInvalidArgument,
               "The range domain \"" + domain.name + "\" has its minimum above its maximum.");
    // Compares each code with the ones before it, so every pair is seen once: for three codes the
    // pairs are 1-0, 2-0 and 2-1.
    for (std::size_t i = 0; i < domain.codes.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (domain.codes[i].code == domain.codes[j].code)
                w.Fail(errors::kInvalidArgument, "The coded-value domain \"" + domain.name +
                                                     "\" has the code " +
                                                     domain.codes[i].code.ToString() + " twice.");
    w.SaveDomain(domain);
}

// A domain in use cannot go, or the fields that name it would refer to nothing. The field records
// are searched ignoring case, and the first field found is named in the message.
void Workspace::DeleteDomain(std::string_view name)
{
    const auto domain = FindDomain(name);
    if (!domain)
        m_impl->Fail(errors::kNotFound, "The domain \"" + std::string(name) +
                                            "\" does not exist in " + m_impl->Describe() + ".");
    for (const auto& [table, fields] : m_impl->fieldMeta)
        for (const auto& [field, meta] : fields)
            if (Upper(meta.domain) == Upper(name))
                m_impl->Fail(errors::kInvalidArgument, "The domain \"" + domain->name +
                                                           "\" is used by the field \"" + field +
                                                           "\" of \"" + table + "\".");
    m_impl->DeleteDomainRows(domain->name);
}

// A domain whose name is already here is skipped even if its content differs, so existing fields
// keep the values they rely on. If the source has A, B and C and this workspace has b, two are
// copied. An error from AddDomain ends the copying, and the domains added before it are not taken
// back here.
int Workspace::CopyDomainsFrom(const Workspace& source)
{
    int copied = 0;
    for (const Domain& d : source.Domains())
        if (!FindDomain(d.name)) {
            AddDomain(d);
            ++copied;
        }
    return copied;
}

// Checks everything the record will refer to (both tables, both key fields and the feature
// dataset) before the record is saved, since OpenRelationshipClass later depends on them. Nothing
// but metadata is written.
std::shared_ptr<RelationshipClass>
Workspace::CreateRelationshipClass(const RelationshipClassDef& def)
{
    WorkspaceImpl& w = *m_impl;
    if (!w.HasMetadata())
        w.Fail(errors::kNotSupported, "The shapefile folder " + w.Describe() +
                                          " cannot keep the relationship class \"" + def.name +
                                          "\".");
    CheckNewName(w, *this, def.name);
    auto origin = OpenTable(def.originClassName);
    auto destination = OpenTable(def.destinationClassName);
    // A negative index means that there is no such field. The primary key is looked up in the
    // origin and the foreign key in the destination.
    if (origin->FindField(def.originPrimaryKey) < 0)
        w.Fail(errors::kNotFound, "The key field \"" + def.originPrimaryKey +
                                      "\" is not a field of \"" + origin->Name() + "\".");
    if (destination->FindField(def.originForeignKey) < 0)
        w.Fail(errors::kNotFound, "The key field \"" + def.originForeignKey +
                                      "\" is not a field of \"" + destination->Name() + "\".");
    if (!def.featureDataset.empty()) {
        const DatasetMeta* fd = w.FindMeta(def.featureDataset);
        if (!fd || fd->type != 4)
            w.Fail(errors::kNotFound, "The feature dataset \"" + def.featureDataset +
                                          "\" does not exist in " + w.Describe() + ".");
    }
    DatasetMeta meta;
    meta.name = def.name;
    meta.type = 11;
    meta.featureDataset = def.featureDataset;
    meta.seq = w.NextSeq();
    // Takes the names from the opened tables, so the record holds the store's spelling.
    // DeleteDataset compares these names to find the relationship classes of a deleted table.
    meta.origin = origin->Name();
    meta.destination = destination->Name();
    meta.primaryKey = def.originPrimaryKey;
    meta.foreignKey = def.originForeignKey;
    meta.cardinality = static_cast<int>(def.cardinality);
    meta.forwardLabel = def.forwardPathLabel;
    meta.backwardLabel = def.backwardPathLabel;
    w.SaveDatasetMeta(meta);
    return OpenRelationshipClass(def.name);
}

// Rebuilds the definition from the record and opens both tables again. The search goes over the
// records directly and accepts type 11 alone, so a table with the same base name is passed over;
// among several matches the last one is taken.
std::shared_ptr<RelationshipClass> Workspace::OpenRelationshipClass(std::string_view name)
{
    const DatasetMeta* meta = nullptr;
    for (const DatasetMeta& m : m_impl->datasets)
        if (m.type == 11 && HasSameBaseName(m.name, name))
            meta = &m;
    if (!meta)
        m_impl->Fail(errors::kNotFound, "The relationship class \"" + std::string(name) +
                                            "\" does not exist in " + m_impl->Describe() + ".");
    RelationshipClassDef def;
    def.name = meta->name;
    def.originClassName = meta->origin;
    def.destinationClassName = meta->destination;
    def.originPrimaryKey = meta->primaryKey;
    def.originForeignKey = meta->foreignKey;
    def.cardinality = static_cast<RelCardinality>(meta->cardinality);
    def.forwardPathLabel = meta->forwardLabel;
    def.backwardPathLabel = meta->backwardLabel;
    def.featureDataset = meta->featureDataset;
    // By now the definition holds copies of all it needs, so the pointer into the list of records
    // is no longer used while the tables are opened.
    auto origin = OpenTable(def.originClassName);
    auto destination = OpenTable(def.destinationClassName);
    return std::shared_ptr<RelationshipClass>(
        new RelationshipClass(std::move(def), std::move(origin), std::move(destination)));
}

bool Workspace::IsBeingEdited() const noexcept { return m_impl->editing; }

// Savepoints mark operations in a database and snapshots mark them in a shapefile folder. A
// workspace fills one of the two lists, according to its kind.
bool Workspace::IsInEditOperation() const noexcept
{
    return !m_impl->savepoints.empty() || !m_impl->snapshots.empty();
}

bool Workspace::HasEdits() const noexcept { return m_impl->editing && m_impl->hasEdits; }

const std::vector<std::string>& Workspace::OperationNames() const noexcept
{
    return m_impl->operationNames;
}

namespace
{

// Inside a run, sessions nest (everyone who opens the store shares one workspace): a session is a
// savepoint of the run's transaction, or a snapshot of the run's copies of a shapefile folder.
// Copies the working folder of a shapefile folder to a mark of a session or operation; a copy
// that failed (a full disk) leaves nothing behind.
void CopyMark(WorkspaceImpl& w, const std::string& mark)
{
    try {
        w.CopyFolderFiles(w.staging, mark);
    } catch (...) {
        // The cleanup reports through an error code, so a failure of its own cannot take the place
        // of the error that is passed on to the caller.
        std::error_code ec;
        fs::remove_all(mark, ec);
        throw;
    }
}

// Opens one more session inside the run by pushing a mark that StopRunSession can return to. The
// marks form a stack, so sessions have to end in the reverse of the order in which they began.
void StartRunSession(WorkspaceImpl& w)
{
    // Rows held back so far belong to the run, not to the session.
    w.WriteHeldRows();
    std::string mark;
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        // A session writes: the run's working folder is made now, if it was not yet.
        w.PrepareFolderWrite();
        // Numbered by depth: the first session's copy ends in "-s1" and one opened inside it in
        // "-s2". A number is free again once its session has ended and its copy is removed.
        mark = w.staging + "-s" + std::to_string(w.sessionMarks.size() + 1);
        // Layers may still hold changes that are not in the files; without this step the copy
        // would miss them, and returning to it would lose edits made before the session.
        w.SyncFolderLayers();
        CopyMark(w, mark);
    } else {
        // The counter only grows and is shared with the edit operations, so no two savepoints of
        // this workspace have the same number.
        mark = "qvgdb_session_" + std::to_string(++w.savepointCounter);
        w.Savepoint(mark);
    }
    w.sessionMarks.push_back(mark);
    // The outermost session alone resets the state. A nested one must leave the names and open
    // operations of the session around it in place.
    if (!w.editing) {
        w.editing = true;
        w.hasEdits = false;
        w.operationNames.clear();
        w.operationNameMarks.clear();
        w.savepoints.clear();
    }
}

// Ends the innermost session of a run. Saving drops its mark and leaves the edits as part of the
// run, whose own end decides whether they last. Discarding goes back to the mark.
void StopRunSession(WorkspaceImpl& w, bool saveEdits)
{
    const std::string mark = w.sessionMarks.back();
    w.sessionMarks.pop_back();
    std::error_code ec;
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        // The working folder is restored from the copy first, and the copy is removed after that.
        // The store is then reopened because the files have changed under the open layers.
        if (!saveEdits)
            w.RestoreStaging(mark);
        fs::remove_all(mark, ec);
        if (!saveEdits)
            w.Reopen();
    } else if (saveEdits) {
        // Releasing a savepoint keeps the changes made since it within the surrounding
        // transaction. Nothing is committed at this point.
        w.Exec("RELEASE SAVEPOINT " + mark);
        w.layersMadeBefore.erase(mark);
    } else {
        w.RollbackToSavepoint(mark);
        // The metadata tables were rolled back with everything else, so the records in memory have
        // to be read again to match.
        w.LoadMetadata();
    }
    ++w.generation;
    w.Invalidate();
    // With two sessions open, ending the inner one leaves one mark and the workspace stays in
    // editing; ending the outer one empties the stack and clears what is left of its operations.
    if (w.sessionMarks.empty()) {
        w.editing = false;
        w.savepoints.clear();
        for (const std::string& snapshot : w.snapshots)
            fs::remove_all(snapshot, ec);
        w.snapshots.clear();
    }
}

} // namespace

// Begins a session. In a run it nests as a mark, while outside a run a second session is refused.
// A shapefile folder is copied to a working folder, and a database begins a transaction. The
// withUndo flag has no influence: edit operations are available either way.
void Workspace::StartEditing(bool withUndo)
{
    (void)withUndo;
    WorkspaceImpl& w = *m_impl;
    if (w.inRun) {
        // An insert cursor with rows still to be flushed would have them end up on the wrong side
        // of the session's start.
        if (w.cursorTransactions > 0)
            w.Fail(errors::kInvalidArgument,
                   "The workspace " + w.Describe() + " has an insert cursor that was not flushed.");
        StartRunSession(w);
        return;
    }
    if (w.editing)
        w.Fail(errors::kInvalidArgument,
               "The workspace " + w.Describe() + " is already being edited.");
    if (w.cursorTransactions > 0)
        w.Fail(errors::kInvalidArgument,
               "The workspace " + w.Describe() + " has an insert cursor that was not flushed.");
    // Rows held back from before belong outside the session. If they were written later,
    // discarding the session would lose them as well.
    w.WriteHeldRows();
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        // The working copies hold the same rows under the same ids: for the cursors open on the
        // folder, the session's start is no reopening.
        const std::uint64_t generation = w.generation;
        StageShapefileFolder(w, "edit", "for editing");
        w.generation = generation;
    } else {
        w.Begin();
    }
    // Set after the working folder or the transaction is in place, so an error there leaves the
    // workspace outside a session.
    w.editing = true;
    w.hasEdits = false;
    w.operationNames.clear();
    w.operationNameMarks.clear();
    w.savepoints.clear();
    w.EnterEditingList();
}

// Ends the session by saving or discarding it and tells the observers how it ended. Saving first
// writes held rows and lets observers add their own changes. A folder then puts its working copies
// in place, while a database commits. When discarding, the working copies are dropped or the
// transaction is rolled back.
void Workspace::StopEditing(bool saveEdits)
{
    WorkspaceImpl& w = *m_impl;
    if (!w.editing)
        w.Fail(errors::kInvalidArgument, "The workspace " + w.Describe() + " is not being edited.");
    if (saveEdits) {
        // Rows held back and what the observers write now are saved with the session; a failure
        // discards it all.
        try {
            w.WriteHeldRows();
            w.NotifySaving();
        } catch (...) {
            // Calls itself with false, which skips this block, so it goes one level deep. The
            // caller gets the original error, and by then the session has been discarded.
            StopEditing(false);
            throw;
        }
    }
    // Once the session is over (the store holds what it kept), its counters are free for
    // others again; a session that could not be ended keeps them, and so does a run, whose
    // transaction holds them until it ends.
    struct LeaveList {
        WorkspaceImpl& w;
        // Runs on every way out, exceptions included, and looks at the state as it is then: in a
        // run, or with the session still open, the locks are kept.
        ~LeaveList()
        {
            if (!w.editing && !w.inRun) {
                w.LeaveEditingList();
                w.ReleaseCounterLocks();
            }
        }
    } leave{w};
    if (w.inRun) {
        StopRunSession(w, saveEdits);
        w.hasEdits = false;
        w.NotifyEnded(saveEdits);
        return;
    }
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        if (saveEdits) {
            // Datasets deleted in the session go; every working copy replaces its original, as
            // one set: a failure puts the old set back.
            try {
                PutStagedFilesInPlace(w)->Settle();
            } catch (...) {
                // The save has failed, so the session ends as a discarded one: the working copies
                // go, the folder is opened again as it was, the observers are told that nothing
                // was saved, and the caller gets the error.
                w.DropStaging();
                w.editing = false;
                w.hasEdits = false;
                w.Reopen();
                w.NotifyEnded(false);
                throw;
            }
        }
        // Reached after saving and after discarding. When saving, the working copies have already
        // taken the place of the originals; when discarding, dropping them is what undoes the
        // edits.
        w.DropStaging();
        w.editing = false;
        w.Reopen();
    } else {
        // The savepoints live inside the transaction and end with it, so their names must not be
        // used after the commit or rollback.
        w.savepoints.clear();
        w.editing = false;
        if (saveEdits) {
            w.Commit();
            // A changed generation tells cursors that the store they were opened on has moved on,
            // as the start of a session takes care not to do.
            ++w.generation;
            w.Invalidate();
        } else {
            // GDAL keeps layer and schema state of its own: the old connection rolls back and
            // closes without writing any of it, and a fresh one forgets what the rollback undid.
            w.KeepUndoneRecordsUnwritten();
            w.Rollback();
            w.Reopen();
        }
    }
    w.hasEdits = false;
    w.NotifyEnded(saveEdits);
}

// Marks a point within the session that AbortEditOperation can return to: a copy of the working
// folder for shapefiles, a savepoint for a database. Operations may be nested, and each one adds
// an entry to the stack of marks.
void Workspace::StartEditOperation()
{
    WorkspaceImpl& w = *m_impl;
    if (!w.editing)
        w.Fail(errors::kInvalidArgument, "An edit operation needs an edit session; " +
                                             w.Describe() + " is not being edited.");
    // Rows held back so far stand or fall with the session, not with this operation.
    w.WriteHeldRows();
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        const std::string snapshot = w.staging + "-op" + std::to_string(w.snapshots.size() + 1);
        // Brings the files up to date with the open layers before the copy, for otherwise aborting
        // would also lose edits from before the operation.
        w.SyncFolderLayers();
        CopyMark(w, snapshot);
        w.snapshots.push_back(snapshot);
        // Remembers how many names are recorded at the start. If two operations have been
        // completed, the mark is 2, and aborting cuts the list back to two names.
        w.operationNameMarks.push_back(w.operationNames.size());
        w.NotifyOperation(true);
        return;
    }
    const std::string name = "qvgdb_op_" + std::to_string(++w.savepointCounter);
    w.Savepoint(name);
    // Recorded after the savepoint exists, so a failure in setting it leaves no name behind to
    // roll back to.
    w.savepoints.push_back(name);
    w.operationNameMarks.push_back(w.operationNames.size());
    w.NotifyOperation(true);
}

// Completes the innermost operation and keeps its edits. The mark it could have returned to is
// dropped, and the name is added to the list that OperationNames gives out. Whether the edits last
// is still up to the session.
void Workspace::StopEditOperation(const std::string& name)
{
    WorkspaceImpl& w = *m_impl;
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        if (w.snapshots.empty())
            w.Fail(errors::kInvalidArgument, "No edit operation is open on " + w.Describe() + ".");
        std::error_code ec;
        fs::remove_all(w.snapshots.back(), ec);
        w.snapshots.pop_back();
    } else {
        if (w.savepoints.empty())
            w.Fail(errors::kInvalidArgument, "No edit operation is open on " + w.Describe() + ".");
        w.Exec("RELEASE SAVEPOINT " + w.savepoints.back());
        // Goes with the savepoint: the note of which layers were made before it is of use only for
        // rolling back to it.
        w.layersMadeBefore.erase(w.savepoints.back());
        w.savepoints.pop_back();
    }
    if (!w.operationNameMarks.empty())
        w.operationNameMarks.pop_back();
    // Added after the mark is gone, so an operation nested in another puts its name ahead of the
    // outer one's. If the outer one is aborted, the inner name is dropped as well.
    w.operationNames.push_back(name);
    w.NotifyOperation(false);
}

namespace
{

// The names recorded inside an aborted operation went with its edits.
void ForgetNamesOfAbortedOperation(WorkspaceImpl& w)
{
    if (w.operationNameMarks.empty())
        return;
    // Suppose one name is recorded when the operation starts, so the mark is 1, and a nested
    // operation then adds a second. Aborting cuts the list back to one name. The comparison keeps
    // resize from filling the list with empty names if it is already shorter.
    const std::size_t mark = w.operationNameMarks.back();
    w.operationNameMarks.pop_back();
    if (mark < w.operationNames.size())
        w.operationNames.resize(mark);
}

} // namespace

// Undoes the innermost operation and leaves the session open. A folder is restored from its
// snapshot and reopened; a database rolls back to the savepoint and reads its metadata again. The
// observers are told last, when the store already shows the earlier state.
void Workspace::AbortEditOperation()
{
    WorkspaceImpl& w = *m_impl;
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        if (w.snapshots.empty())
            w.Fail(errors::kInvalidArgument, "No edit operation is open on " + w.Describe() + ".");
        std::error_code ec;
        const std::string snapshot = w.snapshots.back();
        w.snapshots.pop_back();
        // The snapshot is removed after the restoring, which needs its files.
        w.RestoreStaging(snapshot);
        fs::remove_all(snapshot, ec);
        ForgetNamesOfAbortedOperation(w);
        w.Reopen();
        w.NotifyAborted();
        return;
    }
    if (w.savepoints.empty())
        w.Fail(errors::kInvalidArgument, "No edit operation is open on " + w.Describe() + ".");
    // Copied, not referenced, because the next line removes the string from the list.
    const std::string savepoint = w.savepoints.back();
    w.savepoints.pop_back();
    w.RollbackToSavepoint(savepoint);
    ForgetNamesOfAbortedOperation(w);
    ++w.generation;
    w.LoadMetadata();
    w.NotifyAborted();
}

// Observers are kept as plain pointers and are not owned, so each must be removed before it is
// destroyed. Adding one twice has no effect, which means it is called once per event. With
// beforeInserts it joins a second list in addition to the general one, and this also works for an
// observer added earlier without the flag.
void Workspace::AddRowObserver(IRowObserver& observer, bool beforeInserts)
{
    auto& all = m_impl->observers;
    if (std::find(all.begin(), all.end(), &observer) == all.end())
        all.push_back(&observer);
    auto& early = m_impl->insertObservers;
    if (beforeInserts && std::find(early.begin(), early.end(), &observer) == early.end())
        early.push_back(&observer);
}

// Takes the observer out of both lists, however it was added. One that was not added is ignored,
// so an observer's destructor can call this without checking.
void Workspace::RemoveRowObserver(IRowObserver& observer) noexcept
{
    auto& all = m_impl->observers;
    all.erase(std::remove(all.begin(), all.end(), &observer), all.end());
    auto& early = m_impl->insertObservers;
    early.erase(std::remove(early.begin(), early.end(), &observer), early.end());
}

// False for other kinds of store, and also for a dataset that has no record.
bool Workspace::IsRegisteredAsVersioned(std::string_view dataset) const
{
    if (m_impl->kind != WorkspaceKind::MultiUserDatabase)
        return false;
    const DatasetMeta* meta = m_impl->FindMeta(dataset);
    return meta && meta->versioned;
}

// Sets or clears a mark in the dataset's record; the data is not touched. Stores other than the
// multi-user database ignore the call without an error, even for an unknown dataset.
void Workspace::RegisterAsVersioned(std::string_view dataset, bool versioned)
{
    WorkspaceImpl& w = *m_impl;
    if (w.kind != WorkspaceKind::MultiUserDatabase)
        return;
    const auto found = FindDataset(dataset, DatasetType::Any, "*");
    if (!found)
        w.Fail(errors::kNotFound, "The dataset \"" + std::string(dataset) +
                                      "\" does not exist in " + w.Describe() + ".");
    DatasetMeta meta;
    // Starts from a copy of the existing record, so that saving it does not wipe out the alias,
    // the reference and the rest. A dataset without a record gets a new one, whose sequence number
    // also gives it a place among the recorded datasets.
    if (const DatasetMeta* existing = w.FindMeta(found->name))
        meta = *existing;
    else {
        meta.name = found->name;
        meta.type = static_cast<int>(found->type);
        meta.seq = w.NextSeq();
    }
    meta.versioned = versioned;
    w.SaveDatasetMeta(meta);
}

// Ties a session to a scope: it starts here and is discarded at the end unless Save or Discard ran
// first. If StartEditing throws, no object exists and the destructor does not run, so a session
// that was already open is left alone.
EditSession::EditSession(std::shared_ptr<Workspace> workspace, bool withUndo)
    : m_workspace(std::move(workspace))
{
    m_workspace->StartEditing(withUndo);
}

EditSession::~EditSession()
{
    // Both tests are needed: m_open says that this object has not ended its session, and the
    // workspace says whether a session is still there to end. Ending one that is gone would raise
    // an error.
    if (m_open && m_workspace->IsBeingEdited()) {
        try {
            m_workspace->StopEditing(false);
        } catch (const platform::Error&) {
            // The session is gone either way; a destructor must not throw.
        }
    }
}

void EditSession::Save()
{
    // Cleared before the call, so when saving fails the destructor does not try to end the session
    // a second time; the caller sees the error from the save.
    m_open = false;
    m_workspace->StopEditing(true);
}

void EditSession::Discard()
{
    m_open = false;
    m_workspace->StopEditing(false);
}

// Does for an operation what EditSession does for a session: it is aborted at the end of the scope
// unless Stop or Abort ran first. It has to go away before the session it belongs to ends, which
// declaring it after the EditSession ensures.
EditOperation::EditOperation(std::shared_ptr<Workspace> workspace)
    : m_workspace(std::move(workspace))
{
    m_workspace->StartEditOperation();
}

EditOperation::~EditOperation()
{
    // If the session ended earlier and took its operations with it, there is nothing left to
    // abort.
    if (m_open && m_workspace->IsInEditOperation()) {
        try {
            m_workspace->AbortEditOperation();
        } catch (const platform::Error&) {
            // Stopping the session without saving undoes it anyway.
        }
    }
}

void EditOperation::Stop(const std::string& name)
{
    // Cleared first, as in EditSession: if stopping fails, the destructor leaves the operation to
    // the session instead of aborting it.
    m_open = false;
    m_workspace->StopEditOperation(name);
}

void EditOperation::Abort()
{
    m_open = false;
    m_workspace->AbortEditOperation();
}

} // namespace platform::gdb
