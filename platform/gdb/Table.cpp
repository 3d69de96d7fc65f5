/*
 * Implements a table over a GDAL layer: its schema, its field and subtype changes, its queries and
 * the reading and writing of its rows. WorkspaceImpl::Schema joins the layer's definition with the
 * stored metadata into a cached TableSchema, whose fields and sources run in parallel and tie a
 * field to its OGR column. A query first becomes a list of object ids in Evaluate; cursors take
 * that list, and rows are read by id and built in RowAccess::FromFeature. Methods that change the
 * fields must call Invalidate afterwards, or the cached schema would go on describing the old
 * columns.
 */
#include "platform/gdb/Table.h"

#include "platform/com/DateTime.h"
#include "platform/com/Error.h"
#include "platform/gdb/BulkRows.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/SelectionSet.h"
#include "platform/gdb/ShapefileFields.h"
#include "platform/gdb/SqlText.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"

#include <algorithm>
#include <cmath>
#include <cpl_conv.h>
#include <cstring>
#include <map>
#include <ogr_spatialref.h>
#include <optional>
#include <set>

namespace platform::gdb
{

using platform::com::Variant;

// Builds rows from OGR features; a friend of Row.
struct RowAccess {
    static std::shared_ptr<Row> FromFeature(std::shared_ptr<Table> table,
                                            const std::shared_ptr<const TableSchema>& schema,
                                            OGRFeature& feature,
                                            const std::vector<bool>& fields = {});
};

namespace
{

// The OGR subtype picks the narrower type: a 16-bit or boolean integer becomes SmallInteger and a
// 32-bit real becomes Single. Kinds without a case of their own, lists among them, become String
// and are later read as GDAL's text for them.
FieldType FromOgrType(const OGRFieldDefn& defn)
{
    switch (defn.GetType()) {
    case OFTInteger:
        return defn.GetSubType() == OFSTInt16 || defn.GetSubType() == OFSTBoolean
                   ? FieldType::SmallInteger
                   : FieldType::Integer;
    case OFTInteger64:
        // Other programs make their whole numbers 64 bits wide (a GeoPackage's INTEGER, a
        // PostgreSQL bigint): they are long integers here. A value that does not fit one reads
        // as a Double, which every conversion to a long integer refuses, as setting one does.
        return FieldType::Integer;
    case OFTReal:
        return defn.GetSubType() == OFSTFloat32 ? FieldType::Single : FieldType::Double;
    case OFTDate:
    case OFTDateTime:
    case OFTTime:
        return FieldType::Date;
    case OFTBinary:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

// A column without a default gives an Empty value, which CreateRow takes as nothing to fill in.
Variant DefaultFromSql(const char* text)
{
    return text == nullptr ? Variant() : DefaultFromLiteral(text);
}

// Flattening drops the Z and M marks, so a point with heights still matches wkbPoint. Single and
// multiple parts share one shape type; a layer of mixed or unknown geometry gives Null.
geometry::GeometryType FromLayerType(OGRwkbGeometryType type)
{
    switch (wkbFlatten(type)) {
    case wkbPoint:
        return geometry::GeometryType::Point;
    case wkbMultiPoint:
        return geometry::GeometryType::Multipoint;
    case wkbLineString:
    case wkbMultiLineString:
        return geometry::GeometryType::Polyline;
    case wkbPolygon:
    case wkbMultiPolygon:
        return geometry::GeometryType::Polygon;
    default:
        return geometry::GeometryType::Null;
    }
}

// Clears a layer's filters however the reading ends.
class LayerFilterReset
{
  public:
    explicit LayerFilterReset(OGRLayer* layer) : m_layer(layer) {}
    // The layer belongs to the dataset and outlives the reading. A filter left on it would hide
    // rows from the next reader, and ignored fields would look unset, so this runs on a return and
    // on an exception alike.
    ~LayerFilterReset()
    {
        QuietErrors quiet;
        m_layer->SetAttributeFilter(nullptr);
        m_layer->SetSpatialFilter(nullptr);
        m_layer->SetIgnoredFields(nullptr);
        m_layer->ResetReading();
    }
    LayerFilterReset(const LayerFilterReset&) = delete;
    LayerFilterReset& operator=(const LayerFilterReset&) = delete;

  private:
    OGRLayer* m_layer;
};

// Leaves the fields a search did not ask for (and the shape, unless asked for) unread.
void IgnoreUnread(OGRLayer& layer, const TableSchema& schema, const std::vector<bool>& fields)
{
    // The fields vector needs one entry for each schema field. The setting stays on the layer, so
    // callers hold a LayerFilterReset before calling this. An object id needs no entry in the
    // list, because the feature carries it apart from its columns.
    const OGRFeatureDefn* defn = layer.GetLayerDefn();
    std::vector<std::string> names;
    for (int i = 0; i < schema.fields.Count(); ++i) {
        if (fields[static_cast<std::size_t>(i)])
            continue;
        const FieldSource& source = schema.sources[static_cast<std::size_t>(i)];
        // OGR_GEOMETRY is GDAL's special name for the shape in a list of ignored fields.
        if (source.kind == FieldSourceKind::Shape)
            names.emplace_back("OGR_GEOMETRY");
        else if (source.kind == FieldSourceKind::Attribute)
            names.emplace_back(defn->GetFieldDefn(source.ogrIndex)->GetNameRef());
    }
    // The pointers are taken once names is complete: a string added later could move the others
    // and leave the pointers dangling.
    std::vector<const char*> list;
    for (const auto& n : names)
        list.push_back(n.c_str());
    // GDAL finds the end of the list by its null pointer.
    list.push_back(nullptr);
    layer.SetIgnoredFields(list.data());
}

// A value that is not Null into the feature's field f, as the field's type stores it.
void SetFeatureValue(const WorkspaceImpl& w, OGRFeature& feature, int f, const Field& field,
                     const Variant& value)
{
    // Whole numbers go in as 64 bits and reals pass through StoredDouble first. Blobs must not
    // come here, since the default branch would store them as text; WriteRow deals with them
    // before it calls this.
    switch (field.type) {
    case FieldType::SmallInteger:
    case FieldType::Integer:
        feature.SetField(f, static_cast<GIntBig>(value.ToLong()));
        break;
    case FieldType::Single:
    case FieldType::Double:
        feature.SetField(f, StoredDouble(w, field, value.ToDouble()));
        break;
    case FieldType::Date: {
        const auto civil = platform::com::ToCivil(value.ToDate());
        // The closing 0 is GDAL's flag for an unknown time zone, so the civil time is stored as it
        // stands.
        feature.SetField(f, civil.year, civil.month, civil.day, civil.hour, civil.minute,
                         static_cast<float>(civil.second), 0);
        break;
    }
    default:
        feature.SetField(f, value.ToString().c_str());
        break;
    }
}

} // namespace

ColumnResolver ResolverOf(const TableSchema& schema, WorkspaceKind kind)
{
    (void)kind;
    // The resolver keeps a reference to the schema, so the schema must outlive it. Evaluate and
    // RowCount hold the shared pointer while they use the resolver.
    return [&schema](std::string_view name) -> std::optional<ColumnRef> {
        const int index = schema.fields.FindField(name);
        if (index < 0)
            return std::nullopt;
        const Field& field = schema.fields[index];
        switch (schema.sources[static_cast<std::size_t>(index)].kind) {
        case FieldSourceKind::Oid:
            return ColumnRef{schema.oidColumnSql, FieldType::OID};
        // A shape has no place in a where clause, so its name resolves to nothing, as an unknown
        // name does.
        case FieldSourceKind::Shape:
            return std::nullopt;
        default:
            // SQL needs the column as stored, which can differ from the field's name where a
            // shapefile's given name was kept.
            return ColumnRef{
                QuoteIdentifier(schema.sources[static_cast<std::size_t>(index)].column),
                field.type};
        }
    };
}

std::shared_ptr<const geometry::SpatialReference> LayerSpatialReference(OGRLayer& layer)
{
    const OGRSpatialReference* srs = layer.GetSpatialRef();
    const char* name = srs ? srs->GetName() : nullptr;
    // A missing reference and the two placeholder names for an undefined one all read as Unknown,
    // so callers need not know the placeholders.
    if (!srs || (name && (std::string_view(name) == kUndefinedCartesian ||
                          std::string_view(name) == kUndefinedGeographic)))
        return std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::Unknown());
    char* wkt = nullptr;
    srs->exportToWkt(&wkt);
    // The text is copied before CPLFree releases the buffer that exportToWkt allocated; a failed
    // export leaves a null pointer and gives an empty text.
    const std::string text = wkt ? wkt : "";
    CPLFree(wkt);
    return std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromWkt(text));
}

std::shared_ptr<const TableSchema> WorkspaceImpl::Schema(std::string_view name)
{
    // The cache is asked twice: first under the name as given, then under the layer's own name
    // once LayerName has found it. The second try saves building a schema again when the same
    // layer was first asked for under another spelling.
    if (auto it = schemas.find(Upper(name)); it != schemas.end())
        return it->second;
    const auto layerName = LayerName(name);
    if (!layerName)
        Fail(errors::kNotFound,
             "The dataset \"" + std::string(name) + "\" does not exist in " + Describe() + ".");
    const std::string key = Upper(*layerName);
    if (auto it = schemas.find(key); it != schemas.end())
        return it->second;

    OGRLayer* layer = Layer(*layerName);
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    auto schema = std::make_shared<TableSchema>();
    schema->name = *layerName;
    const DatasetMeta* meta = FindMeta(*layerName);
    const auto metaFields = fieldMeta.find(key);
    // Metadata is keyed by the upper-case column; a null result means that nothing is recorded for
    // it.
    auto fieldInfo = [&](const std::string& field) -> const FieldMeta* {
        if (metaFields == fieldMeta.end())
            return nullptr;
        auto it = metaFields->second.find(Upper(field));
        return it == metaFields->second.end() ? nullptr : &it->second;
    };

    // A layer without a named id column, such as a shapefile, shows its ids under the name FID.
    std::string oidName = layer->GetFIDColumn();
    if (oidName.empty())
        oidName = "FID";
    Field oid = Field::MakeOid(oidName);
    if (const FieldMeta* fm = fieldInfo(oidName))
        oid.aliasName = fm->alias;
    schema->fields.Add(oid);
    // An entry goes into sources for each one added to fields, in the same order, because the rest
    // of the code uses one index for both. The object id takes index 0 and has no OGR column,
    // hence the -1.
    schema->sources.push_back({FieldSourceKind::Oid, -1, oidName});
    schema->oidIndex = 0;
    // FID is a special word of GDAL's own SQL in a shapefile folder and stands unquoted; elsewhere
    // the id is a real column.
    schema->oidColumnSql =
        kind == WorkspaceKind::ShapefileFolder ? "FID" : QuoteIdentifier(oidName);

    if (defn->GetGeomFieldCount() > 0) {
        OGRGeomFieldDefn* geomDefn = defn->GetGeomFieldDefn(0);
        schema->isFeatureClass = true;
        schema->layerType = geomDefn->GetType();
        schema->shapeType = FromLayerType(schema->layerType);
        schema->hasZ = wkbHasZ(schema->layerType);
        schema->hasM = wkbHasM(schema->layerType);
        // A reference recorded in the metadata wins over the one the layer reports.
        schema->spatialReference =
            meta && meta->hasReference ? MetaReference(*meta) : LayerSpatialReference(*layer);
        std::string shapeName = geomDefn->GetNameRef();
        if (shapeName.empty())
            shapeName = "Shape";
        Field shape = Field::MakeShape(schema->shapeType, schema->hasZ, schema->hasM,
                                       schema->spatialReference, shapeName);
        if (const FieldMeta* fm = fieldInfo(shapeName))
            shape.aliasName = fm->alias;
        schema->fields.Add(shape);
        schema->sources.push_back({FieldSourceKind::Shape, -1, shapeName});
        // The shape directly follows the object id, so attributes start at index 2 in a feature
        // class and at index 1 in a plain table.
        schema->shapeIndex = 1;
    }
    // A shapefile's fields as they were given, where its dBASE table cannot keep that.
    std::map<std::string, KeptField> kept; // by upper column
    if (kind == WorkspaceKind::ShapefileFolder)
        for (KeptField& k : KeptFieldsOf(*this, *layerName))
            kept[Upper(k.column)] = std::move(k);
    // All columns are gathered before the main loop, so that a given name can be compared with
    // columns that come later too.
    std::set<std::string> columns;
    for (int i = 0; i < defn->GetFieldCount(); ++i)
        columns.insert(Upper(defn->GetFieldDefn(i)->GetNameRef()));
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        const OGRFieldDefn* f = defn->GetFieldDefn(i);
        Field field;
        field.name = f->GetNameRef();
        field.type = FromOgrType(*f);
        // OGR has one width for every type; here it is a text's length but a number's precision,
        // and dates and blobs take neither.
        if (field.type == FieldType::String)
            field.length = f->GetWidth();
        else if (field.type != FieldType::Date && field.type != FieldType::Blob) {
            field.precision = f->GetWidth();
            field.scale = f->GetPrecision();
        }
        field.nullable = f->IsNullable();
        field.defaultValue = DefaultFromSql(f->GetDefault());
        field.domainName = f->GetDomainName();
        // Metadata goes over what the layer reports. The alias is taken as it is, a recorded
        // domain replaces the layer's, and an empty one leaves the layer's standing.
        if (const FieldMeta* fm = fieldInfo(field.name)) {
            field.aliasName = fm->alias;
            if (!fm->domain.empty() || field.domainName.empty())
                field.domainName = fm->domain;
            if (fm->type >= 0)
                field.type = static_cast<FieldType>(fm->type);
            // The recorded width and decimals fill in where the layer reports no scale. With 10
            // and 2 recorded and a scale of 0 reported, the field gets precision 10 and scale 2; a
            // scale that the layer does report is kept.
            if (fm->decimals > 0 && field.scale == 0) {
                field.precision = fm->width;
                field.scale = fm->decimals;
            }
        }
        // The stored column is remembered here because the field's name may be replaced just
        // below, while metadata and SQL still need the column.
        const std::string column = field.name;
        if (const auto k = kept.find(Upper(column)); k != kept.end()) {
            field.nullable = !k->second.required;
            if (!k->second.defaultValue.IsEmpty())
                field.defaultValue = k->second.defaultValue;
            // A name another column bears, or another field was given, is not taken.
            const std::string& given = k->second.name;
            if (!given.empty() && !columns.count(Upper(given)) &&
                schema->fields.FindField(given) < 0)
                field.name = given;
        }
        // A column named like a field already taken, the object id for instance, is left out. The
        // source keeps the OGR index i, so leaving one out does not shift the columns after it.
        if (schema->fields.FindField(field.name) >= 0)
            continue;
        // For a required text field of a shapefile, a blank is read as an empty text instead of
        // Null; FromFeature acts on this flag.
        const bool blankIsEmptyText = kind == WorkspaceKind::ShapefileFolder &&
                                      field.type == FieldType::String && !field.nullable;
        schema->fields.Add(field);
        schema->sources.push_back({FieldSourceKind::Attribute, i, column, blankIsEmptyText});
    }
    if (meta) {
        schema->featureType = static_cast<FeatureType>(meta->featureType);
        schema->featureDataset = meta->featureDataset;
        schema->alias = meta->alias;
    }
    // Stored under the layer's own name and the name asked for, so that either spelling is found
    // at the first lookup next time.
    schemas[key] = schema;
    schemas[Upper(name)] = schema;
    return schema;
}

Table::Table(std::shared_ptr<Workspace> workspace, std::string name)
    : m_workspace(std::move(workspace)), m_name(std::move(name))
{
}

Table::~Table() = default;

std::shared_ptr<const TableSchema> Table::Schema() const
{
    // Asked of the workspace at each call and not kept, so a change of fields made through another
    // Table object shows here as soon as the cache is dropped.
    return m_workspace->Impl().Schema(m_name);
}

std::string Table::AliasName() const
{
    const std::string alias = Schema()->alias;
    return alias.empty() ? m_name : alias;
}

namespace
{

DatasetMeta MetaFor(WorkspaceImpl& w, const Table& table)
{
    // Gives a copy of the record, or a new one with its own sequence number. Callers change one
    // property and save the whole, so the other properties must come from here or they would be
    // lost.
    if (const DatasetMeta* m = w.FindMeta(table.Name()))
        return *m;
    DatasetMeta meta;
    meta.name = table.Name();
    meta.type = static_cast<int>(table.Type());
    meta.seq = w.NextSeq();
    return meta;
}

} // namespace

void Table::SetAliasName(const std::string& alias)
{
    WorkspaceImpl& w = m_workspace->Impl();
    // A store without metadata has nowhere to put the alias, so the call fails instead of dropping
    // it silently.
    if (!w.HasMetadata())
        w.Fail(errors::kNotSupported, "The shapefile folder " + w.Describe() +
                                          " cannot keep the alias of \"" + m_name + "\".");
    DatasetMeta meta = MetaFor(w, *this);
    meta.alias = alias;
    w.SaveDatasetMeta(meta);
    w.Invalidate();
}

const Fields& Table::GetFields() const
{
    // Kept here so the reference stays valid after the workspace drops a changed schema.
    m_lastSchema = Schema();
    return m_lastSchema->fields;
}

int Table::FindField(std::string_view name) const { return Schema()->fields.FindField(name); }

bool Table::HasOID() const { return Schema()->oidIndex >= 0; }

std::string Table::OIDFieldName() const
{
    auto schema = Schema();
    return schema->fields[schema->oidIndex].name;
}

void Table::AddField(const Field& field)
{
    WorkspaceImpl& w = m_workspace->Impl();
    // The checks all come before the files are staged, so a refused field leaves the layer
    // untouched.
    if (field.type == FieldType::OID || field.type == FieldType::Geometry)
        w.Fail(errors::kInvalidArgument, "The field \"" + field.name + "\" cannot be added to \"" +
                                             m_name +
                                             "\": a class has one object-id and one "
                                             "shape field, made with the class.");
    if (FindField(field.name) >= 0)
        w.Fail(errors::kInvalidArgument,
               "The field \"" + field.name + "\" already exists in \"" + m_name + "\".");
    if (!field.domainName.empty() && !m_workspace->FindDomain(field.domainName))
        w.Fail(errors::kNotFound,
               "The domain \"" + field.domainName + "\" does not exist in " + w.Describe() + ".");
    w.StageLayerFiles(m_name);
    CreateOgrField(w, *w.Layer(m_name), m_name, field);
    w.Touch();
    // This must come before the defaults are written: WriteDefaultIntoRows asks for the schema
    // again and has to find the new field in it.
    w.Invalidate();
    if (w.kind == WorkspaceKind::ShapefileFolder && !field.defaultValue.IsEmpty() &&
        !field.defaultValue.IsNull())
        WriteDefaultIntoRows(field.name);
}

void Table::WriteDefaultIntoRows(const std::string& fieldName)
{
    // A database gives the rows it has a new field's default; a shapefile's are written here.
    WorkspaceImpl& w = m_workspace->Impl();
    const auto schema = Schema();
    const int index = schema->fields.FindField(fieldName);
    const Field& field = schema->fields[index];
    const int f = schema->sources[static_cast<std::size_t>(index)].ogrIndex;
    OGRLayer* layer = w.Layer(m_name);
    QuietErrors quiet;
    LayerFilterReset reset(layer);
    layer->ResetReading();
    // All rows are read before the first is written, because writing to a layer while reading it
    // can disturb the reading. The whole table is in memory meanwhile.
    std::vector<std::unique_ptr<OGRFeature>> features;
    for (OGRFeature* raw = nullptr; (raw = layer->GetNextFeature()) != nullptr;)
        features.emplace_back(raw);
    // GetNextFeature gives null at the end and after a failure alike; the last error tells the two
    // apart. Checking here means that nothing has been written when the reading failed.
    if (CPLGetLastErrorType() >= CE_Failure)
        w.FailGdal("The rows of \"" + m_name + "\" cannot be read");
    w.BeforeWrite();
    for (const auto& feature : features) {
        // The features were read whole and go back whole, so setting the one field leaves the
        // others as they were.
        SetFeatureValue(w, *feature, f, field, field.defaultValue);
        if (layer->SetFeature(feature.get()) != OGRERR_NONE)
            w.FailGdal("The default of the field \"" + field.name + "\" cannot be written into \"" +
                       m_name + "\"");
    }
    SyncFiles();
}

namespace
{

int AttributeIndex(const TableSchema& schema, WorkspaceImpl& w, std::string_view name,
                   const std::string& table)
{
    // Finds a field that may be changed. The object id and the shape are refused, so an index
    // returned here leads to a source with a real OGR column.
    const int index = schema.fields.FindField(name);
    if (index < 0)
        w.Fail(errors::kNotFound,
               "The field \"" + std::string(name) + "\" is not a field of \"" + table + "\".");
    const FieldSource& source = schema.sources[static_cast<std::size_t>(index)];
    if (source.kind != FieldSourceKind::Attribute)
        w.Fail(errors::kInvalidArgument, "The field \"" + schema.fields[index].name + "\" of \"" +
                                             table + "\" is required and cannot be changed.");
    return index;
}

} // namespace

void Table::DeleteField(std::string_view name)
{
    WorkspaceImpl& w = m_workspace->Impl();
    auto schema = Schema();
    const int index = AttributeIndex(*schema, w, name, m_name);
    const std::string fieldName = schema->fields[index].name;
    // The field's name serves the messages and the subtype check, the column serves the metadata.
    // Both are copied, although the held schema would stay alive in any case.
    const std::string column = schema->sources[static_cast<std::size_t>(index)].column;
    // The names are compared in upper case, so a different spelling does not get past the check.
    if (Upper(SubtypeFieldName()) == Upper(fieldName))
        w.Fail(errors::kInvalidArgument, "The field \"" + fieldName + "\" of \"" + m_name +
                                             "\" holds the subtypes and cannot be deleted.");
    {
        w.StageLayerFiles(m_name);
        QuietErrors quiet;
        w.BeforeWrite();
        // GDAL counts attribute columns alone, so the schema index will not do: in a feature class
        // the field at index 2 can be OGR column 0.
        if (w.Layer(m_name)->DeleteField(
                schema->sources[static_cast<std::size_t>(index)].ogrIndex) != OGRERR_NONE)
            w.FailGdal("The field \"" + fieldName + "\" cannot be deleted from \"" + m_name + "\"");
    }
    w.Touch();
    if (w.kind == WorkspaceKind::ShapefileFolder)
        ForgetKeptField(w, schema->name, column);
    if (w.HasMetadata())
        w.DeleteFieldMeta(m_name, column);
    // The OGR indexes of the columns after the deleted one have moved down by one, so the old
    // schema would point at the wrong columns.
    w.Invalidate();
}

void Table::RenameField(std::string_view name, const std::string& newName)
{
    WorkspaceImpl& w = m_workspace->Impl();
    auto schema = Schema();
    const int index = AttributeIndex(*schema, w, name, m_name);
    const std::string oldName = schema->fields[index].name;
    const std::string oldColumn = schema->sources[static_cast<std::size_t>(index)].column;
    if (FindField(newName) >= 0)
        w.Fail(errors::kInvalidArgument,
               "The field \"" + newName + "\" already exists in \"" + m_name + "\".");
    if (!IsPlainIdentifier(newName))
        w.Fail(errors::kInvalidArgument,
               "The field name \"" + newName + "\" of \"" + m_name + "\" is not valid.");
    const bool shapefile = w.kind == WorkspaceKind::ShapefileFolder;
    // In a database the column takes the new name as it is; for a shapefile it is replaced below
    // by a name that dBASE can hold.
    std::string newColumn = newName;
    {
        w.StageLayerFiles(m_name);
        OGRLayer* layer = w.Layer(m_name);
        const int ogrIndex = schema->sources[static_cast<std::size_t>(index)].ogrIndex;
        if (shapefile) {
            // The field's own column is left out of the list, so that its present name does not
            // count as taken.
            std::vector<std::string> others;
            for (int i = 0; i < layer->GetLayerDefn()->GetFieldCount(); ++i)
                if (i != ogrIndex)
                    others.emplace_back(layer->GetLayerDefn()->GetFieldDefn(i)->GetNameRef());
            newColumn = DbaseColumnName(newName, others);
        }
        // Works on a copy of the definition, and the flag tells GDAL to alter nothing but the
        // name.
        OGRFieldDefn defn(layer->GetLayerDefn()->GetFieldDefn(ogrIndex));
        defn.SetName(newColumn.c_str());
        QuietErrors quiet;
        w.BeforeWrite();
        if (layer->AlterFieldDefn(ogrIndex, &defn, ALTER_NAME_FLAG) != OGRERR_NONE)
            w.FailGdal("The field \"" + oldName + "\" of \"" + m_name + "\" cannot be renamed");
        KeepGivenColumnName(w, *layer, ogrIndex, m_name, newColumn);
    }
    w.Touch();
    // The kept record follows the column and also stores the full new name, from which Schema
    // gives the field its name again.
    if (shapefile)
        RenameKeptField(w, schema->name, oldColumn, newColumn, newName);
    if (w.HasMetadata()) {
        auto tableMeta = w.fieldMeta.find(Upper(m_name));
        if (tableMeta != w.fieldMeta.end()) {
            auto it = tableMeta->second.find(Upper(oldColumn));
            if (it != tableMeta->second.end()) {
                // A copy is needed: DeleteFieldMeta removes the record under the old column, and a
                // reference into the map would not survive that. The same record is then saved
                // under the new column.
                const FieldMeta meta = it->second;
                w.DeleteFieldMeta(m_name, oldColumn);
                w.SaveFieldMeta(m_name, newColumn, meta);
            }
        }
        // The metadata names the subtype field by its name, so it has to follow the renaming, or
        // the table would point to a field that is gone.
        if (Upper(SubtypeFieldName()) == Upper(oldName)) {
            DatasetMeta meta = MetaFor(w, *this);
            meta.subtypeField = newName;
            w.SaveDatasetMeta(meta);
        }
    }
    w.Invalidate();
}

namespace
{

FieldMeta CurrentFieldMeta(WorkspaceImpl& w, const std::string& table, const std::string& field)
{
    // Gives a blank record when nothing is stored, so that callers can set one property and save.
    // What is already recorded comes back whole and is not lost in the saving.
    auto t = w.fieldMeta.find(Upper(table));
    if (t != w.fieldMeta.end()) {
        auto f = t->second.find(Upper(field));
        if (f != t->second.end())
            return f->second;
    }
    return {};
}

} // namespace

void Table::SetFieldAlias(std::string_view name, const std::string& alias)
{
    WorkspaceImpl& w = m_workspace->Impl();
    // Uses FindField and not AttributeIndex, so the object id and the shape can have an alias too;
    // Schema looks one up for both.
    const int index = FindField(name);
    if (index < 0)
        w.Fail(errors::kNotFound,
               "The field \"" + std::string(name) + "\" is not a field of \"" + m_name + "\".");
    if (!w.HasMetadata())
        w.Fail(errors::kNotSupported,
               "The shapefile folder " + w.Describe() + " cannot keep field aliases.");
    const std::string field = Schema()->sources[static_cast<std::size_t>(index)].column;
    FieldMeta meta = CurrentFieldMeta(w, m_name, field);
    meta.alias = alias;
    w.SaveFieldMeta(m_name, field, meta);
    w.Invalidate();
}

void Table::SetFieldDomain(std::string_view name, const std::string& domainName)
{
    WorkspaceImpl& w = m_workspace->Impl();
    auto schema = Schema();
    const int index = AttributeIndex(*schema, w, name, m_name);
    if (!w.HasMetadata())
        w.Fail(errors::kNotSupported,
               "The shapefile folder " + w.Describe() + " cannot keep attribute domains.");
    // An empty name takes the domain off the field and needs no lookup.
    if (!domainName.empty()) {
        const auto domain = m_workspace->FindDomain(domainName);
        if (!domain)
            w.Fail(errors::kNotFound,
                   "The domain \"" + domainName + "\" does not exist in " + w.Describe() + ".");
    }
    const std::string field = schema->sources[static_cast<std::size_t>(index)].column;
    // A personal geodatabase keeps the domain in the layer's definition as well as in the
    // metadata. Both must change: Schema falls back to the layer's domain when the metadata names
    // none, so clearing the metadata alone would leave the old domain in force.
    if (w.kind == WorkspaceKind::PersonalGeodatabase) {
        OGRLayer* layer = w.Layer(m_name);
        const int ogrIndex = schema->sources[static_cast<std::size_t>(index)].ogrIndex;
        OGRFieldDefn defn(layer->GetLayerDefn()->GetFieldDefn(ogrIndex));
        defn.SetDomainName(domainName);
        QuietErrors quiet;
        w.BeforeWrite();
        if (layer->AlterFieldDefn(ogrIndex, &defn, ALTER_DOMAIN_FLAG) != OGRERR_NONE)
            w.FailGdal("The domain of the field \"" + field + "\" of \"" + m_name +
                       "\" cannot be set");
    }
    FieldMeta meta = CurrentFieldMeta(w, m_name, field);
    meta.domain = domainName;
    w.SaveFieldMeta(m_name, field, meta);
    w.Invalidate();
}

void Table::AddIndex(const std::string& indexName, const std::string& fieldNames, bool unique)
{
    WorkspaceImpl& w = m_workspace->Impl();
    if (!IsPlainIdentifier(indexName))
        w.Fail(errors::kInvalidArgument,
               "The index name \"" + indexName + "\" of \"" + m_name + "\" is not valid.");
    auto schema = Schema();
    std::vector<std::string> columns;
    std::size_t start = 0;
    // Walks a comma-separated list: "CODE, NAME" gives CODE and then NAME with its leading blank
    // cut off. The loop ends at the name that has no comma after it.
    while (start <= fieldNames.size()) {
        const auto comma = fieldNames.find(',', start);
        std::string name = fieldNames.substr(start, comma == std::string::npos ? std::string::npos
                                                                               : comma - start);
        // A name of blanks alone becomes empty without a special case: the first erase clears it,
        // and in the second npos + 1 wraps round to 0.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        const int index = AttributeIndex(*schema, w, name, m_name);
        // The index is made on stored columns, so given names are translated before any SQL is
        // built.
        columns.push_back(schema->sources[static_cast<std::size_t>(index)].column);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        // Refused before any statement runs, because the shapefile form of the statement below
        // takes a single column and has no word for unique.
        if (columns.size() != 1 || unique)
            w.Fail(errors::kNotSupported,
                   "The shapefile \"" + m_name + "\" can index one field at a time, not uniquely.");
        // This is GDAL's own form of the statement, which has no place for an index name;
        // indexName is checked but not used here.
        w.Exec("CREATE INDEX ON " + QuoteIdentifier(m_name) + " USING " +
                   QuoteIdentifier(columns[0]),
               m_name);
        return;
    }
    // For a unique index i on T over two fields this builds CREATE UNIQUE INDEX "i" ON "T"
    // ("CODE", "NAME").
    std::string sql = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                      QuoteIdentifier(indexName) + " ON " + QuoteIdentifier(m_name) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + QuoteIdentifier(columns[i]);
    w.Exec(sql + ")");
    w.Touch();
}

namespace
{

// The ids of a multi-user database's table that the where clause (in the server's SQL) selects,
// in the order the server reads them, as GDAL's layer would list them.
std::vector<std::int64_t> DatabaseIds(WorkspaceImpl& w, const TableSchema& schema,
                                      const std::string& where, const std::string& clauseText)
{
    const std::string sql = "SELECT " + schema.oidColumnSql + " FROM " +
                            QuoteIdentifier(schema.name) + (where.empty() ? "" : " WHERE " + where);
    QuietErrors quiet;
    OGRLayer* result = w.dataset->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    // A failed statement can give a null result or leave an error beside a result. A result that
    // did arrive must still be handed back to the dataset before the error leaves this function.
    if (CPLGetLastErrorType() >= CE_Failure || !result) {
        if (result)
            w.dataset->ReleaseResultSet(result);
        w.FailGdal("The where clause \"" + clauseText + "\" cannot be applied to \"" + schema.name +
                   "\"");
    }
    std::vector<std::int64_t> oids;
    OGRFeature* feature = nullptr;
    while ((feature = result->GetNextFeature()) != nullptr) {
        oids.push_back(feature->GetFieldAsInteger64(0));
        OGRFeature::DestroyFeature(feature);
    }
    // The error state is read before the result set is released, since the release is a GDAL call
    // of its own and could change it.
    const bool failed = CPLGetLastErrorType() >= CE_Failure;
    w.dataset->ReleaseResultSet(result);
    if (failed)
        w.FailGdal("The rows of \"" + schema.name + "\" cannot be read");
    return oids;
}

// Rows without an order of their own come in the order of their object ids, whatever order
// the store reads them in: a server reads its table's pages as they lie, which changes as rows
// are updated, and an index chosen for a where clause reads in its own order. The same data
// then give the same identifiers and pairs in every store.
std::vector<std::int64_t> InOidOrder(std::vector<std::int64_t> oids)
{
    // The linear check saves the sort when the store has already read the ids in order.
    if (!std::is_sorted(oids.begin(), oids.end()))
        std::sort(oids.begin(), oids.end());
    return oids;
}

} // namespace

std::vector<std::int64_t> Table::Evaluate(const QueryFilter* filter) const
{
    WorkspaceImpl& w = m_workspace->Impl();
    auto schema = Schema();
    OGRLayer* layer = w.Layer(m_name);
    std::string sql;
    // Finds the ids of the rows that a filter selects, in their final order. The filter is checked
    // in full first; then either the server lists the ids or the layer is read with as few columns
    // as possible, tested row by row and sorted. A null filter acts as an empty where clause and
    // selects all rows.
    const WhereClause clause = WhereClause::Parse(filter ? filter->whereClause : "");
    sql = clause.ToSql(w.Dialect(), ResolverOf(*schema, w.kind), m_name);
    const bool spatial = filter && filter->geometry.has_value();
    std::unique_ptr<OGRGeometry> query;
    geometry::Envelope queryEnvelope;
    if (spatial) {
        if (!schema->isFeatureClass)
            w.Fail(errors::kInvalidArgument,
                   "The table \"" + m_name + "\" has no shape for a spatial filter.");
        // Naming the shape field is optional, but a name that leads to another field is an error
        // and is not ignored.
        if (!filter->geometryField.empty() &&
            schema->fields.FindField(filter->geometryField) != schema->shapeIndex)
            w.Fail(errors::kNotFound, "The spatial filter's field \"" + filter->geometryField +
                                          "\" is not the shape field of \"" + m_name + "\".");
        if (filter->spatialRel == SpatialRelation::Undefined)
            w.Fail(errors::kInvalidArgument,
                   "The spatial filter on \"" + m_name + "\" has no relation.");
        // An empty search shape meets nothing, so the answer is known without reading a row. The
        // sort field below is not checked in this case.
        if (filter->geometry->IsEmpty())
            return {};
        queryEnvelope = filter->geometry->GetEnvelope();
        const auto wkb = filter->geometry->ToWkb();
        OGRGeometry* parsed = nullptr;
        OGRGeometryFactory::createFromWkb(wkb.data(), nullptr, &parsed, wkb.size());
        query.reset(parsed);
    }
    int orderIndex = -1;
    if (filter && !filter->orderByField.empty()) {
        orderIndex = schema->fields.FindField(filter->orderByField);
        // Sorting by the object id is allowed, since it is a field other than the shape; its key
        // is taken from the feature's id later on.
        if (orderIndex < 0 || orderIndex == schema->shapeIndex)
            w.Fail(errors::kNotFound, "The sort field \"" + filter->orderByField +
                                          "\" is not an attribute of \"" + m_name + "\".");
    }

    // GDAL's driver of a multi-user database reads every column and the shape of each row,
    // ignored or not: without a spatial test or a sort, the server lists the ids alone.
    if (w.kind == WorkspaceKind::MultiUserDatabase && !spatial && orderIndex < 0)
        return InOidOrder(DatabaseIds(w, *schema, sql, clause.Text()));

    QuietErrors quiet;
    LayerFilterReset reset(layer);
    // An empty clause sets no filter at all. When GDAL refuses the clause, the error quotes it as
    // the caller wrote it, not as translated SQL.
    if (!sql.empty() && layer->SetAttributeFilter(sql.c_str()) != OGRERR_NONE)
        w.FailGdal("The where clause \"" + clause.Text() + "\" cannot be applied to \"" + m_name +
                   "\"");
    const bool envelopeOnly =
        spatial && (filter->spatialRel == SpatialRelation::EnvelopeIntersects ||
                    filter->spatialRel == SpatialRelation::IndexIntersects);
    // The rectangle is a first sieve for the exact tests below. Each of those relations needs the
    // two shapes to meet, so a row outside the rectangle could not pass. For the envelope
    // relations the loop does the whole comparison itself.
    if (spatial && !envelopeOnly)
        layer->SetSpatialFilterRect(queryEnvelope.xMin, queryEnvelope.yMin, queryEnvelope.xMax,
                                    queryEnvelope.yMax);
    // Read only what the filter needs: the object ids, the shape for a spatial test, the sort key.
    std::vector<std::string> ignored;
    const OGRFeatureDefn* defn = layer->GetLayerDefn();
    // Stays -1 both without a sort and for a sort by object id, which has no OGR column.
    const int orderOgr =
        orderIndex >= 0 ? schema->sources[static_cast<std::size_t>(orderIndex)].ogrIndex : -1;
    // GDAL's own SQL evaluates the where clause on the features read, so its fields must be read.
    std::vector<int> needed{orderOgr};
    if (w.Dialect() == SqlDialect::OgrSql)
        for (const std::string& name : clause.FieldNames()) {
            std::string base = name;
            // A qualified name such as Squares.CODE is not a field as it stands, so the part after
            // the last dot is tried. A name that is a field with its dot is left whole.
            if (schema->fields.FindField(base) < 0 && base.rfind('.') != std::string::npos)
                base = base.substr(base.rfind('.') + 1);
            const int index = schema->fields.FindField(base);
            if (index >= 0)
                needed.push_back(schema->sources[static_cast<std::size_t>(index)].ogrIndex);
        }
    for (int i = 0; i < defn->GetFieldCount(); ++i)
        if (std::find(needed.begin(), needed.end(), i) == needed.end())
            ignored.emplace_back(defn->GetFieldDefn(i)->GetNameRef());
    // Without a spatial test the shapes are not needed, and leaving them unread spares the largest
    // part of many rows.
    if (!spatial)
        ignored.emplace_back("OGR_GEOMETRY");
    std::vector<const char*> ignoredPointers;
    for (const std::string& s : ignored)
        ignoredPointers.push_back(s.c_str());
    ignoredPointers.push_back(nullptr);
    layer->SetIgnoredFields(ignoredPointers.data());
    layer->ResetReading();

    // The sort key travels with the id, so the features themselves can be released one by one
    // while reading.
    struct Hit {
        std::int64_t oid;
        Variant key;
    };
    std::vector<Hit> hits;
    OGRFeature* raw = nullptr;
    while ((raw = layer->GetNextFeature()) != nullptr) {
        std::unique_ptr<OGRFeature> feature(raw);
        if (spatial) {
            const OGRGeometry* g = feature->GetGeometryRef();
            // A row without a shape cannot stand in any relation, so a spatial filter leaves it
            // out.
            if (!g || g->IsEmpty())
                continue;
            bool keep = false;
            if (envelopeOnly) {
                OGREnvelope e;
                g->getEnvelope(&e);
                // Envelopes that merely touch count as meeting: a row starting at x = 10 is kept
                // for a search envelope that ends at x = 10.
                keep = e.MinX <= queryEnvelope.xMax && e.MaxX >= queryEnvelope.xMin &&
                       e.MinY <= queryEnvelope.yMax && e.MaxY >= queryEnvelope.yMin;
            } else {
                // The search shape is the subject of the relation: Within keeps the rows that
                // contain it, and Contains keeps the rows that lie inside it. Swapping the
                // operands would turn these two round. A relation without a case of its own is
                // tested as Intersects.
                switch (filter->spatialRel) {
                case SpatialRelation::Touches:
                    keep = query->Touches(g);
                    break;
                case SpatialRelation::Overlaps:
                    keep = query->Overlaps(g);
                    break;
                case SpatialRelation::Crosses:
                    keep = query->Crosses(g);
                    break;
                case SpatialRelation::Within:
                    keep = query->Within(g);
                    break;
                case SpatialRelation::Contains:
                    keep = query->Contains(g);
                    break;
                default:
                    keep = query->Intersects(g);
                    break;
                }
            }
            if (!keep)
                continue;
        }
        Hit hit{feature->GetFID(), {}};
        // The key's kind decides the order: numbers are compared as numbers, so 9 comes before 10,
        // and other types by GDAL's text for them. A missing value gets a Null key, so the row
        // stays in the result.
        if (orderIndex == schema->oidIndex)
            hit.key = Variant(static_cast<double>(hit.oid));
        else if (orderOgr >= 0 && feature->IsFieldSetAndNotNull(orderOgr)) {
            const OGRFieldType t = defn->GetFieldDefn(orderOgr)->GetType();
            hit.key = t == OFTInteger || t == OFTInteger64 || t == OFTReal
                          ? Variant(feature->GetFieldAsDouble(orderOgr))
                          : Variant(std::string(feature->GetFieldAsString(orderOgr)));
        } else
            hit.key = Variant::Null();
        hits.push_back(std::move(hit));
    }
    // The loop ends in the same way after a read error, and without this check a short list would
    // pass for the full answer.
    if (CPLGetLastErrorType() >= CE_Failure)
        w.FailGdal("The rows of \"" + m_name + "\" cannot be read");
    // Rows of equal keys, too, come in the order of their ids (see InOidOrder).
    if (!std::is_sorted(hits.begin(), hits.end(),
                        [](const Hit& a, const Hit& b) { return a.oid < b.oid; }))
        std::sort(hits.begin(), hits.end(),
                  [](const Hit& a, const Hit& b) { return a.oid < b.oid; });
    if (orderIndex >= 0) {
        const bool descending = filter->descending;
        // The stable sort keeps the id order among equal keys in both directions. With keys 5, 5
        // and 7 for ids 1, 2 and 3, a descending sort gives 3, 1, 2. Reversing an ascending list
        // would give 3, 2, 1 instead.
        std::stable_sort(hits.begin(), hits.end(), [descending](const Hit& a, const Hit& b) {
            const int c = platform::com::CompareValues(a.key, b.key);
            return descending ? c > 0 : c < 0;
        });
    }
    std::vector<std::int64_t> oids;
    oids.reserve(hits.size());
    for (const Hit& h : hits)
        oids.push_back(h.oid);
    return oids;
}

std::int64_t Table::RowCount(const QueryFilter* filter) const
{
    WorkspaceImpl& w = m_workspace->Impl();
    const bool spatial = filter && filter->geometry.has_value();
    // Without a spatial test a database counts the rows itself and no ids are fetched. A
    // shapefile, or any spatial filter, goes through Evaluate and counts the ids.
    if (!spatial && w.kind != WorkspaceKind::ShapefileFolder) {
        auto schema = Schema();
        const WhereClause clause = WhereClause::Parse(filter ? filter->whereClause : "");
        const std::string sql = clause.ToSql(w.Dialect(), ResolverOf(*schema, w.kind), m_name);
        const auto rows = w.Query("SELECT COUNT(*) FROM " + QuoteIdentifier(schema->name) +
                                  (sql.empty() ? "" : " WHERE " + sql));
        // The count arrives as text; a missing row or a null value counts as 0.
        return rows.empty() || !rows[0][0] ? 0 : std::stoll(*rows[0][0]);
    }
    return static_cast<std::int64_t>(Evaluate(filter).size());
}

std::vector<std::int64_t> Table::SelectOids(const QueryFilter* filter) const
{
    return Evaluate(filter);
}

std::vector<bool> Table::FieldsToRead(const QueryFilter* filter) const
{
    // An empty vector means that all fields are read, here and wherever a fields vector is passed
    // on. Otherwise there is one flag for each schema field.
    if (!filter)
        return {};
    auto schema = Schema();
    std::vector<bool> fields(static_cast<std::size_t>(schema->fields.Count()), false);
    bool all = false;
    std::size_t start = 0;
    const std::string& list = filter->subFields;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string name = list.substr(start, end - start);
        const auto first = name.find_first_not_of(" \t");
        name = first == std::string::npos
                   ? std::string()
                   : name.substr(first, name.find_last_not_of(" \t") - first + 1);
        // Steps over the comma, or past the end after the last name: for "CODE" end is 4 and start
        // becomes 5, which stops the loop.
        start = end + 1;
        if (name.empty())
            continue;
        // The loop goes on after a star, so an unknown name later in the list is still reported.
        if (name == "*") {
            all = true;
            continue;
        }
        const int index = schema->fields.FindField(name);
        if (index < 0)
            m_workspace->Impl().Fail(errors::kNotFound, "The field \"" + name +
                                                            "\" asked for is not a field of \"" +
                                                            m_name + "\".");
        // A field named twice just sets the same flag again.
        fields[static_cast<std::size_t>(index)] = true;
    }
    // A star, an empty list or a list of nothing but blanks and commas reads the whole row.
    if (all || std::find(fields.begin(), fields.end(), true) == fields.end())
        return {};
    // The object id is added even when it was not asked for, because a partly read row needs it to
    // be stored again.
    if (schema->oidIndex >= 0)
        fields[static_cast<std::size_t>(schema->oidIndex)] = true;
    return fields;
}

std::unique_ptr<Cursor> Table::Search(const QueryFilter* filter, bool recycling)
{
    (void)recycling;
    // Done before Evaluate, so a wrong field name fails before any row is read. The cursor gets a
    // fixed list of ids: rows added after the search do not appear in it.
    auto fields = FieldsToRead(filter);
    auto cursor = std::unique_ptr<Cursor>(
        new Cursor(shared_from_this(), Cursor::Kind::Search, Evaluate(filter)));
    cursor->m_fields = std::move(fields);
    return cursor;
}

std::unique_ptr<Cursor> Table::Update(const QueryFilter* filter, bool recycling)
{
    (void)recycling;
    // Works as Search does; the cursor's kind is what lets rows be written back through it.
    auto fields = FieldsToRead(filter);
    auto cursor = std::unique_ptr<Cursor>(
        new Cursor(shared_from_this(), Cursor::Kind::Update, Evaluate(filter)));
    cursor->m_fields = std::move(fields);
    return cursor;
}

std::unique_ptr<Cursor> Table::Insert(bool useBuffering)
{
    auto cursor = std::unique_ptr<Cursor>(new Cursor(shared_from_this(), Cursor::Kind::Insert, {}));
    WorkspaceImpl& w = m_workspace->Impl();
    // Inside a run the rows wait in the run's transaction already.
    if (useBuffering && !w.editing && !w.inRun && w.kind != WorkspaceKind::ShapefileFolder &&
        w.cursorTransactions == 0) {
        // One transaction spares a commit for each row. It is begun just when no edit session, run
        // or other cursor's transaction is open, and the flag on the cursor records that this one
        // began it.
        w.Begin();
        w.cursorTransactions = 1;
        cursor->m_ownTransaction = true;
    }
    return cursor;
}

std::unique_ptr<Cursor> Table::BulkInsert()
{
    // Builds on the buffered insert cursor, so the transaction rules of Insert hold for bulk rows
    // too.
    auto cursor = Insert(true);
    cursor->m_bulk = std::make_unique<BulkRows>(shared_from_this());
    return cursor;
}

std::unique_ptr<RowUpdates> Table::BulkUpdate(const std::vector<int>& fields)
{
    return std::make_unique<RowUpdates>(shared_from_this(), fields);
}

std::shared_ptr<Row> Table::CreateRow()
{
    auto schema = Schema();
    auto row = std::shared_ptr<Row>(new Row(shared_from_this(), schema));
    // Fills in the defaults the schema knows; a field without one keeps the value that a new Row
    // starts with. Nothing reaches the store yet.
    for (int i = 0; i < schema->fields.Count(); ++i)
        if (!schema->fields[i].defaultValue.IsEmpty())
            row->m_values[static_cast<std::size_t>(i)] = schema->fields[i].defaultValue;
    if (schema->isFeatureClass)
        row->m_shape = FromOgrGeometry(nullptr, schema->shapeType, schema->spatialReference);
    return row;
}

std::shared_ptr<Row> Table::GetRow(std::int64_t oid) { return ReadRow(oid, true); }

std::vector<std::shared_ptr<Row>> Table::GetRows(const std::vector<std::int64_t>& oids)
{
    // The check is needed: ReadRowsOfLayer would build an empty IN () list from no ids, which is
    // not valid SQL.
    return oids.empty() ? std::vector<std::shared_ptr<Row>>{} : ReadRows(oids);
}

std::shared_ptr<Row> Table::ReadRow(std::int64_t oid, bool mustExist,
                                    const std::vector<bool>& fields)
{
    WorkspaceImpl& w = m_workspace->Impl();
    auto schema = Schema();
    OGRLayer* layer = w.Layer(m_name);
    QuietErrors quiet;
    std::unique_ptr<OGRFeature> feature;
    {
        // The layer's settings are touched just for a partial read, and they are put back as soon
        // as the feature is fetched. The feature holds its own values, so building the row
        // afterwards is not affected.
        std::optional<LayerFilterReset> reset;
        if (!fields.empty()) {
            reset.emplace(layer);
            IgnoreUnread(*layer, *schema, fields);
        }
        feature.reset(layer->GetFeature(oid));
    }
    if (!feature) {
        // A missing row is an error or a null result, as the caller chooses. Reading many rows
        // takes the null and passes over rows that have gone.
        if (mustExist)
            w.Fail(errors::kNotFound, "The row with object id " + std::to_string(oid) +
                                          " does not exist in \"" + m_name + "\".");
        return nullptr;
    }
    return RowAccess::FromFeature(shared_from_this(), schema, *feature, fields);
}

std::vector<std::shared_ptr<Row>> Table::ReadRows(const std::vector<std::int64_t>& oids,
                                                  const std::vector<bool>& fields)
{
    WorkspaceImpl& w = m_workspace->Impl();
    std::vector<std::shared_ptr<Row>> rows;
    if (w.kind == WorkspaceKind::ShapefileFolder) {
        // Random access by record number is cheap in a shapefile.
        for (std::int64_t oid : oids)
            if (auto row = ReadRow(oid, false, fields))
                rows.push_back(std::move(row));
        // Ids without a row are left out, so the result can be shorter than oids and must not be
        // matched to it by position.
        return rows;
    }
    return ReadRowsOfLayer(w.Layer(m_name), Schema(), oids, fields);
}

std::vector<std::shared_ptr<Row>>
Table::ReadRowsOfLayer(OGRLayer* layer, const std::shared_ptr<const TableSchema>& schema,
                       const std::vector<std::int64_t>& oids, const std::vector<bool>& fields)
{
    WorkspaceImpl& w = m_workspace->Impl();
    std::vector<std::shared_ptr<Row>> rows;
    // One statement for many rows: one lock or one round trip instead of one per row.
    // A run of consecutive ids, as a search of a whole table reads them, is a range: the
    // server reads it straight off the key instead of matching a long list.
    const bool consecutive =
        std::adjacent_find(oids.begin(), oids.end(),
                           [](std::int64_t a, std::int64_t b) { return b != a + 1; }) == oids.end();
    // Ids 5, 6, 7 give a range from 5 to 7, while 5, 7 or 7, 6 give an IN list. A single id counts
    // as consecutive, but the size test sends it to the list as well. The list of ids must not be
    // empty.
    std::string filter;
    if (consecutive && oids.size() > 1) {
        filter = schema->oidColumnSql + " >= " + std::to_string(oids.front()) + " AND " +
                 schema->oidColumnSql + " <= " + std::to_string(oids.back());
    } else {
        for (std::int64_t oid : oids)
            filter += (filter.empty() ? "" : ",") + std::to_string(oid);
        filter = schema->oidColumnSql + " IN (" + filter + ")";
    }
    // The store may give the rows in any order, so they are collected by id and then put in the
    // order of oids. An id given twice yields the same Row object twice.
    std::map<std::int64_t, std::shared_ptr<Row>> found;
    {
        QuietErrors quiet;
        LayerFilterReset reset(layer);
        if (!fields.empty())
            IgnoreUnread(*layer, *schema, fields);
        if (layer->SetAttributeFilter(filter.c_str()) != OGRERR_NONE)
            w.FailGdal("The rows of \"" + m_name + "\" cannot be read");
        layer->ResetReading();
        OGRFeature* raw = nullptr;
        while ((raw = layer->GetNextFeature()) != nullptr) {
            std::unique_ptr<OGRFeature> feature(raw);
            // The row keeps the schema that was passed in, which must therefore describe this very
            // layer.
            found[feature->GetFID()] =
                RowAccess::FromFeature(shared_from_this(), schema, *feature, fields);
        }
        if (CPLGetLastErrorType() >= CE_Failure)
            w.FailGdal("The rows of \"" + m_name + "\" cannot be read");
    }
    for (std::int64_t oid : oids)
        if (auto it = found.find(oid); it != found.end())
            rows.push_back(it->second);
    return rows;
}

std::shared_ptr<Row> RowAccess::FromFeature(std::shared_ptr<Table> table,
                                            const std::shared_ptr<const TableSchema>& schema,
                                            OGRFeature& featureRef, const std::vector<bool>& fields)
{
    OGRFeature* feature = &featureRef;
    auto row = std::shared_ptr<Row>(new Row(std::move(table), schema));
    row->m_oid = feature->GetFID();
    // An empty vector marks a row that was read whole; otherwise the flags tell the row which
    // fields it holds and may write back.
    row->m_held = fields;
    for (int i = 0; i < schema->fields.Count(); ++i) {
        const FieldSource& source = schema->sources[static_cast<std::size_t>(i)];
        Variant& value = row->m_values[static_cast<std::size_t>(i)];
        // Ignored columns look unset in the feature. Without this test they would be taken for
        // Null, and the row would seem to hold a value that was never read.
        if (!fields.empty() && !fields[static_cast<std::size_t>(i)])
            continue;
        if (source.kind == FieldSourceKind::Oid) {
            value = Variant(row->m_oid);
            continue;
        }
        if (source.kind == FieldSourceKind::Shape) {
            // The shape is kept apart from the values, whose entry for it is just a Null that
            // keeps the indexes in step.
            row->m_shape = FromOgrGeometry(feature->GetGeometryRef(), schema->shapeType,
                                           schema->spatialReference);
            value = Variant::Null();
            continue;
        }
        const int f = source.ogrIndex;
        if (!feature->IsFieldSetAndNotNull(f)) {
            // Unset and null both read as Null, except in a field that Schema marked as reading
            // blanks as empty text.
            value = source.blankIsEmptyText ? Variant(std::string()) : Variant::Null();
            continue;
        }
        // The schema's type decides the conversion, not the column's OGR type, because the
        // metadata can give a field another type than the layer reports.
        switch (schema->fields[i].type) {
        case FieldType::SmallInteger:
            value = Variant(static_cast<std::int16_t>(feature->GetFieldAsInteger(f)));
            break;
        case FieldType::Integer:
            // Read at 64 bits, so that a value wider than a long integer arrives uncut.
            value = Variant(static_cast<std::int64_t>(feature->GetFieldAsInteger64(f)));
            break;
        case FieldType::Single:
            value = Variant(static_cast<float>(feature->GetFieldAsDouble(f)));
            break;
        case FieldType::Double:
            value = Variant(feature->GetFieldAsDouble(f));
            break;
        case FieldType::Date: {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, tz = 0;
            float s = 0;
            feature->GetFieldAsDateTime(f, &y, &mo, &d, &h, &mi, &s, &tz);
            // GDAL gives the seconds as a float, which is rounded to the nearest whole second:
            // 12.9996 becomes 13. Cutting it off would lose a second. The time zone is read but
            // not used.
            value = platform::com::MakeDate(
                {y, mo, d, h, mi, static_cast<int>(std::lround(static_cast<double>(s)))});
            break;
        }
        case FieldType::Blob: {
            int size = 0;
            const GByte* bytes = feature->GetFieldAsBinary(f, &size);
            // The bytes belong to the feature, which goes away after this call, so they are
            // copied. They are stored by field index in m_blobs, and the value itself stays Null.
            row->m_blobs[i] = std::vector<std::uint8_t>(bytes, bytes + size);
            value = Variant::Null();
            break;
        }
        default:
            value = Variant(std::string(feature->GetFieldAsString(f)));
            break;
        }
    }
    return row;
}

bool Table::HasInsertObservers() const noexcept
{
    // Lets a caller learn whether anyone is to be told before an insert.
    return !m_workspace->Impl().insertObservers.empty();
}

void Table::PrepareInsert(Row& row) { m_workspace->Impl().NotifyBeforeInsert(m_name, row); }

std::int64_t Table::WriteRow(const Row& row, bool insert)
{
    WorkspaceImpl& w = m_workspace->Impl();
    auto schema = Schema();
    // The same schema object fits at once. After a rebuild, which also follows a mere change of
    // alias, an older row is still taken as long as the number of fields agrees.
    if (row.m_schema.get() != schema.get() &&
        row.m_schema->fields.Count() != schema->fields.Count())
        w.Fail(errors::kInvalidArgument, "The row no longer fits the fields of \"" + m_name +
                                             "\"; read it again after changing the fields.");
    w.StageLayerFiles(m_name);
    OGRLayer* layer = w.Layer(m_name);
    std::unique_ptr<OGRFeature> owned;
    if (row.IsPartlyRead()) {
        // A row read with only some fields writes only those: the others keep what is stored.
        if (insert)
            w.Fail(errors::kInvalidArgument,
                   "A row of \"" + m_name +
                       "\" read with only some of its fields cannot be stored as a new row.");
        QuietErrors quiet;
        // The stored feature is the starting point, so the fields that the row does not hold go
        // back as they were. A blank feature would overwrite them with nulls.
        owned.reset(layer->GetFeature(row.m_oid));
        if (!owned)
            w.Fail(errors::kNotFound, "The row with object id " + std::to_string(row.m_oid) +
                                          " no longer exists in \"" + m_name + "\".");
    } else {
        // A whole row starts from a blank feature. An update names its target by the id, while an
        // insert leaves the id unset for the store to assign.
        owned = std::make_unique<OGRFeature>(layer->GetLayerDefn());
        if (!insert)
            owned->SetFID(row.m_oid);
    }
    OGRFeature& feature = *owned;
    for (int i = 0; i < schema->fields.Count(); ++i) {
        const FieldSource& source = schema->sources[static_cast<std::size_t>(i)];
        // The object id and the shape are dealt with outside this loop, and a field that was not
        // read keeps what the feature already has.
        if (source.kind != FieldSourceKind::Attribute || !row.Holds(i))
            continue;
        const Field& field = schema->fields[i];
        const int f = source.ogrIndex;
        const Variant& value = row.m_values[static_cast<std::size_t>(i)];
        if (field.type == FieldType::Blob) {
            auto blob = row.m_blobs.find(i);
            // Blob bytes live in m_blobs and the value beside them is Null, so this must come
            // before the test for missing values, which would blank the column. No entry means no
            // blob.
            if (blob == row.m_blobs.end())
                feature.SetFieldNull(f);
            else
                feature.SetField(f, static_cast<int>(blob->second.size()), blob->second.data());
            continue;
        }
        // Null and Empty both count as no value. The error here names the field before the store
        // is asked to write anything.
        if (value.IsNull() || value.IsEmpty()) {
            if (!field.nullable)
                w.Fail(errors::kInvalidArgument,
                       "The field \"" + field.name + "\" of \"" + m_name + "\" needs a value.");
            feature.SetFieldNull(f);
            continue;
        }
        SetFeatureValue(w, feature, f, field, value);
    }
    // An empty shape is stored as no geometry at all, which Evaluate later leaves out of spatial
    // searches.
    if (schema->isFeatureClass && row.Holds(schema->shapeIndex) && row.m_shape.IsEmpty())
        feature.SetGeometryDirectly(nullptr);
    else if (schema->isFeatureClass && row.Holds(schema->shapeIndex)) {
        // The shape is converted to the geometry type that the layer declares; a null result means
        // that it does not fit.
        std::unique_ptr<OGRGeometry> g = ToLayerGeometry(row.m_shape, schema->layerType);
        if (!g)
            w.Fail(errors::kInvalidArgument, "The shape cannot be stored in \"" + m_name + "\".");
        // The feature takes ownership, hence the release: without it the geometry would be freed
        // twice.
        feature.SetGeometryDirectly(g.release());
    }
    QuietErrors quiet;
    std::optional<CPLConfigOptionSetter> noCopy;
    // With COPY, GDAL's PostgreSQL driver sends inserted rows without reading back the ids that
    // the server gives them, and the id is needed below. The setting lasts until the end of this
    // call.
    if (w.kind == WorkspaceKind::MultiUserDatabase)
        noCopy.emplace("PG_USE_COPY", "NO", false);
    w.BeforeWrite();
    const OGRErr result = insert ? layer->CreateFeature(&feature) : layer->SetFeature(&feature);
    // A row deleted since it was read has an error of its own, so that callers can tell it from a
    // failed write.
    if (result == OGRERR_NON_EXISTING_FEATURE)
        w.Fail(errors::kNotFound, "The row with object id " + std::to_string(row.m_oid) +
                                      " no longer exists in \"" + m_name + "\".");
    if (result != OGRERR_NONE)
        w.FailGdal("The row cannot be stored in \"" + m_name + "\"");
    w.Touch();
    // Observers are told after the write has succeeded. The id comes from the feature, since
    // CreateFeature fills in the new one there.
    w.NotifyStored(m_name, feature.GetFID(), row);
    w.NotifyIfSaved();
    return feature.GetFID();
}

void Table::DeleteRowByOid(std::int64_t oid)
{
    WorkspaceImpl& w = m_workspace->Impl();
    w.StageLayerFiles(m_name);
    QuietErrors quiet;
    w.BeforeWrite();
    const OGRErr result = w.Layer(m_name)->DeleteFeature(oid);
    // A row that is already gone is not an error, since the wished result is there; observers are
    // told just when a row was really deleted.
    if (result != OGRERR_NONE && result != OGRERR_NON_EXISTING_FEATURE)
        w.FailGdal("The row with object id " + std::to_string(oid) + " cannot be deleted from \"" +
                   m_name + "\"");
    w.Touch();
    if (result == OGRERR_NONE) {
        w.NotifyDeleted(m_name, oid);
        w.NotifyIfSaved();
    }
}

void Table::SyncFiles()
{
    WorkspaceImpl& w = m_workspace->Impl();
    // Databases need no step here, and with no dataset open there is nothing to flush.
    if (w.kind != WorkspaceKind::ShapefileFolder || !w.dataset)
        return;
    QuietErrors quiet;
    if (w.Layer(m_name)->SyncToDisk() != OGRERR_NONE)
        w.FailGdal("The files of \"" + m_name + "\" cannot be written");
}

std::int64_t Table::DeleteRows(const QueryFilter* filter)
{
    // The ids are collected before the first deletion, so the reading is over when rows start to
    // vanish. A shapefile is written to disk once at the end and not after each row. The result is
    // the number of rows selected.
    const std::vector<std::int64_t> oids = Evaluate(filter);
    for (std::int64_t oid : oids)
        DeleteRowByOid(oid);
    SyncFiles();
    return static_cast<std::int64_t>(oids.size());
}

SelectionSet Table::Select(const QueryFilter* filter)
{
    SelectionSet set(shared_from_this());
    set.AddList(Evaluate(filter));
    return set;
}

std::string Table::SubtypeFieldName() const
{
    const DatasetMeta* meta = m_workspace->Impl().FindMeta(m_name);
    // No record and a record without a subtype field both give an empty name, which callers read
    // as having no subtypes.
    return meta ? meta->subtypeField : "";
}

void Table::SetSubtypeFieldName(const std::string& fieldName)
{
    WorkspaceImpl& w = m_workspace->Impl();
    if (!w.HasMetadata())
        w.Fail(errors::kNotSupported,
               "The shapefile folder " + w.Describe() + " cannot keep subtypes.");
    std::string stored;
    // An empty name passes the checks by and is stored as it is, which takes the subtype field off
    // the table.
    if (!fieldName.empty()) {
        auto schema = Schema();
        const int index = AttributeIndex(*schema, w, fieldName, m_name);
        const FieldType type = schema->fields[index].type;
        if (type != FieldType::SmallInteger && type != FieldType::Integer)
            w.Fail(errors::kInvalidArgument, "The subtype field \"" + fieldName + "\" of \"" +
                                                 m_name + "\" must be an integer field.");
        // Stores the schema's own spelling of the name, not the caller's.
        stored = schema->fields[index].name;
    }
    DatasetMeta meta = MetaFor(w, *this);
    meta.subtypeField = stored;
    w.SaveDatasetMeta(meta);
}

std::vector<Subtype> Table::Subtypes() const
{
    auto& all = m_workspace->Impl().subtypes;
    auto it = all.find(Upper(m_name));
    // Returns a copy, so a caller can keep or change the list without touching the workspace's
    // own.
    return it == all.end() ? std::vector<Subtype>{} : it->second;
}

void Table::AddSubtype(int code, const std::string& name)
{
    WorkspaceImpl& w = m_workspace->Impl();
    if (SubtypeFieldName().empty())
        w.Fail(errors::kInvalidArgument,
               "\"" + m_name + "\" has no subtype field; set one before adding subtypes.");
    auto& list = w.subtypes[Upper(m_name)];
    // Codes are unique within a table; names are not compared.
    for (const Subtype& s : list)
        if (s.code == code)
            w.Fail(errors::kInvalidArgument, "The subtype code " + std::to_string(code) +
                                                 " already exists in \"" + m_name + "\".");
    list.push_back({code, name});
    // The list is kept in the order of the codes: adding 1 to 0 and 3 gives 0, 1, 3. It is the
    // workspace's own list, so it must be complete before SaveSubtypes is called with just the
    // table's name.
    std::sort(list.begin(), list.end(),
              [](const Subtype& a, const Subtype& b) { return a.code < b.code; });
    w.SaveSubtypes(m_name);
}

int Table::DefaultSubtypeCode() const
{
    const DatasetMeta* meta = m_workspace->Impl().FindMeta(m_name);
    // Without a record the default is 0, which cannot be told from a 0 that was set.
    return meta ? meta->defaultSubtype : 0;
}

void Table::SetDefaultSubtypeCode(int code)
{
    WorkspaceImpl& w = m_workspace->Impl();
    DatasetMeta meta = MetaFor(w, *this);
    meta.defaultSubtype = code;
    w.SaveDatasetMeta(meta);
}

std::vector<std::shared_ptr<RelationshipClass>> Table::RelationshipClasses() const
{
    // The names are gathered first, so the walk over the workspace's datasets is finished before
    // any class is opened. A class that has this table at both ends is listed once.
    std::vector<std::string> names;
    for (const DatasetMeta& m : m_workspace->Impl().datasets)
        if (m.type == 11 &&
            (Upper(m.origin) == Upper(m_name) || Upper(m.destination) == Upper(m_name)))
            names.push_back(m.name);
    std::vector<std::shared_ptr<RelationshipClass>> result;
    for (const std::string& n : names)
        result.push_back(m_workspace->OpenRelationshipClass(n));
    return result;
}

// Asks whether the layer still exists; no rights or locks are tested.
bool Table::CanDelete() const { return m_workspace->Impl().LayerName(m_name).has_value(); }

void Table::Delete() { m_workspace->DeleteDataset(m_name); }

} // namespace platform::gdb
