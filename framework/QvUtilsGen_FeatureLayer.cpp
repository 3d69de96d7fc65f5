/*
 * Turns a layer definition into a table or feature class in a data store, opened or created as
 * needed, given its missing columns and bound to the definition. CreateFeatureLayerFromQvLayer
 * settles the workspace first and then goes by layer type; on the feature path it either creates
 * the class or checks, and perhaps clears, the one it finds. AddMissingFields serves tables and
 * feature classes alike: HasFieldFor skips the columns that are there, and GiveExistingRowsAValue
 * prepares a new one for rows already stored. Failures come back as codes or as false, not as
 * exceptions.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Domain.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/ui/MsgBox.h"

namespace framework
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;

// Both the name and the alias of the definition are looked up among the names and the aliases of
// the table, so a column known under either one is not added a second time.
bool HasFieldFor(const gdb::Fields& fields, QvField& definition)
{
    for (const std::string& name : {definition.Name(), definition.Alias()})
        if (!name.empty() &&
            (fields.FindField(name) >= 0 || fields.FindFieldByAliasName(name) >= 0))
            return true;
    return false;
}

// A field that must hold a value, added to a class that already has rows: the rows get its
// default, zero or an empty text (a geodatabase refuses the field without one, a GeoPackage
// fills in one of its own), in a shapefile folder as in the other stores.
void GiveExistingRowsAValue(gdb::Field& field, const gdb::Table& table)
{
    if (field.nullable)
        return;
    // A default that is already set stays. The rows are counted only when there is none, and an
    // empty table needs no default.
    if ((!field.defaultValue.IsEmpty() && !field.defaultValue.IsNull()) || table.RowCount() == 0)
        return;
    switch (field.type) {
    case gdb::FieldType::SmallInteger:
        field.defaultValue = platform::com::Variant(std::int16_t(0));
        break;
    case gdb::FieldType::Integer:
        field.defaultValue = platform::com::Variant(std::int32_t(0));
        break;
    case gdb::FieldType::Single:
    case gdb::FieldType::Double:
        field.defaultValue = platform::com::Variant(0.0);
        break;
    case gdb::FieldType::String:
        field.defaultValue = platform::com::Variant(std::string());
        break;
    default:
        // No value stands for "none yet" in the other types.
        field.nullable = true;
        break;
    }
}

} // namespace

// Stops at the first column that cannot be made and returns false; columns added before it stay in
// the table, and the indexes of the definitions are then not refreshed.
bool QvUtilsGen::AddMissingFields(platform::gdb::Table& pTable, const QvFields& cFields) const
{
    try {
        auto workspace = pTable.GetWorkspace();
        for (const auto& definition : cFields) {
            if (!definition || definition->Name().empty() || definition->Name() == "Null")
                continue;
            // Only these two rules allow a column to be created. A definition with another rule is
            // passed over without an error, and the index set at the end shows whether its column
            // is there.
            if (definition->MustExist() != E_NOT && definition->MustExist() != E_CheckOrCreate)
                continue;
            // The fields are asked for again on each turn, so that a column added for an earlier
            // definition counts as present for a later one of the same name.
            if (HasFieldFor(pTable.GetFields(), *definition))
                continue;
            std::optional<gdb::Domain> domain;
            if (!definition->DomainName().empty() && workspace)
                domain = workspace->FindDomain(definition->DomainName());
            const int type = definition->FieldType();
            // A store holds a field to its width: a long integer of 4 digits stops at 9,999
            // and a text of 20 characters refuses the 21st. A field declared without a width
            // takes none, and the store gives it room for any long integer and for any text
            // it can hold.
            const bool noWidth = definition->FieldWidth() == 0;
            int length = 0, precision = 0, scale = 0;
            // Types 0 to 3 are numbers and 4 is text. CreateIField reads the length for types 0
            // and 1 and the precision for 2 and 3, where one more than the width is passed: width
            // 14 with 2 decimals becomes precision 15 and scale 2.
            if (type >= 0 && type <= 3) {
                length = definition->FieldWidth();
                precision = definition->FieldWidth() + 1;
                scale = definition->Decimals();
            } else if (type == 4) {
                length = definition->FieldWidth();
            }
            auto field = CreateIField(definition->Name(), type, definition->Alias(), nullptr,
                                      definition->AllowNull() != 0, length, precision, scale,
                                      domain ? &*domain : nullptr);
            if (!field)
                return false;
            // CreateIField ignores the nullable flag it is passed, so it has to be set here, and
            // before GiveExistingRowsAValue, which decides by it.
            field->nullable = definition->AllowNull() != 0;
            // CreateIField turns a text length of 0 into 8; this puts the declared length back, so
            // that 0 still means no width.
            if (type == 4)
                field->length = length;
            if (noWidth && type >= 0 && type <= 3) {
                field->precision = 0;
                field->scale = 0;
            }
            GiveExistingRowsAValue(*field, pTable);
            // AddField2ITable puts a field of its own into an empty optional, so it must be handed
            // a filled one. The table itself has to be owned by a shared_ptr for shared_from_this
            // to work.
            std::optional<gdb::Field> adding = field;
            if (!AddField2ITable(std::dynamic_pointer_cast<gdb::Table>(pTable.shared_from_this()),
                                 &adding))
                return false;
        }
        // Positions are read in a second pass, once the table has its final set of columns, and
        // also for the definitions that the first loop skipped.
        for (const auto& definition : cFields)
            if (definition)
                definition->Setindex(pTable.FindField(definition->Name()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns 0 when done, -10 without a definition, -20 without a workspace, -30 when the dataset and
// -40 when the class could not be made. -1 means that an existing class has another shape type and
// nothing is bound; -2 means that it lies in another dataset but is bound all the same. An
// exception gives its own error number or 1.
std::int32_t QvUtilsGen::CreateFeatureLayerFromQvLayer(
    QvLayer* oQvLayer, WorkspacePtr& pWorkSpace, std::string_view OIDFieldName,
    std::string_view shpFieldName,
    std::shared_ptr<const platform::geometry::SpatialReference> pSpatialRef,
    const WorkspacePtr& pSchemaWorkspace, double GridSize, bool* bLayerExist) const
{
    if (bLayerExist)
        *bLayerExist = false;
    if (!oQvLayer)
        return -10;
    try {
        QvLayer& definition = *oQvLayer;
        WorkspacePtr workspace = pWorkSpace;
        const std::string location = definition.TargetLocation();
        if (!workspace && !location.empty()) {
            std::string opened = location;
            workspace = OpenVectorWorkSpace(opened);
            // Only a location with .MDB in it, in upper or lower case, is created when it does not
            // open. For other locations a failed opening ends in -20.
            if (!workspace && modUtils::UCase(location).find(".MDB") != std::string::npos) {
                bool existed = false;
                std::string folder = modUtils::ReturnPath(location);
                workspace = CreateMDBWorkSpace(modUtils::GetFileName(location), existed, folder);
            }
        }
        if (!workspace)
            return -20;
        // The caller gets the workspace opened here and can pass it to the next call. A workspace
        // passed in wins over the target location.
        if (!pWorkSpace)
            pWorkSpace = workspace;

        const std::int16_t layerType = definition.LayerType();
        if (layerType == TableLayer || layerType == FeatureLayerOrTable) {
            TablePtr table;
            // The first of name, alias and tag name that opens a table is taken; the later ones
            // are then not tried.
            for (const std::string& name :
                 {definition.Name(), definition.Alias(), definition.TagName()})
                if (!table && !name.empty())
                    table = OpenTable(workspace, name);
            const bool existed = static_cast<bool>(table);
            // The table is created without the declared fields. AddMissingFields adds them below,
            // which applies their creation rules and widths to new and existing tables in the same
            // way.
            if (!table)
                table = CreatepTableWithQvFields(
                    workspace, definition.Name().empty() ? definition.TagName() : definition.Name(),
                    nullptr);
            definition.SetpTable(table);
            if (table) {
                QvFields fields;
                if (definition.Fields())
                    for (const auto& field : *definition.Fields())
                        if (field)
                            fields.Add(field, field->TagName());
                AddMissingFields(*table, fields);
            }
            if (existed && bLayerExist)
                *bLayerExist = true;
            return 0;
        }
        if (layerType != FeatureLayer)
            return 0;

        const std::string className =
            definition.Name().empty() ? definition.TagName() : definition.Name();
        const std::string targetDataset = modUtils::Trim(definition.TargetDatasets());
        std::int32_t result = 0;
        FeatureClassPtr featureClass = OpenFeatureClass(workspace, className);
        if (!featureClass) {
            // Working copies, because the calls below change them in place: shape type 7 becomes
            // 1, for example, and the name loses characters it cannot hold. The definition keeps
            // what it declared.
            std::int32_t featureType = definition.FeatureType();
            std::int32_t geometryType = definition.ShapeType();
            std::string classId;
            std::optional<gdb::Fields> fields;
            double grid = GridSize;
            std::string name = className;
            if (!targetDataset.empty()) {
                std::optional<FeatureDatasetRef> dataset;
                if (workspace->Exists(targetDataset, gdb::DatasetType::FeatureDataset))
                    dataset = FeatureDatasetRef{workspace, targetDataset};
                else
                    dataset = CreateDataset(targetDataset, workspace, pSpatialRef.get());
                if (!dataset)
                    return -30;
                featureClass = CreateDatasetFeatureClass(
                    &*dataset, name, featureType, geometryType, fields, classId, OIDFieldName,
                    shpFieldName, pSpatialRef, definition.hasM() != 0, definition.hasZ() != 0,
                    &grid);
            } else if (CreateFeatureClassFields(
                           featureType, geometryType, fields, classId, OIDFieldName, shpFieldName,
                           pSpatialRef, definition.hasM() != 0, definition.hasZ() != 0, grid)) {
                featureClass = CreateWorkspaceFeatureClass(workspace, name, *fields, featureType);
            }
            // A class that could not be made is a failure of its own, never "done".
            if (!featureClass)
                return -40;
        } else {
            if (bLayerExist)
                *bLayerExist = true;
            // Checked before any clearing, so a class of the wrong shape keeps its rows. Shape
            // type 7 in the definition accepts whatever shape the class has.
            const int shapeType = static_cast<int>(featureClass->ShapeType());
            if (shapeType != definition.ShapeType() && definition.ShapeType() != 7)
                return -1;
            const std::string holder =
                modUtils::UCase(modUtils::Trim(featureClass->FeatureDatasetName()));
            // Case does not count, so Hydro and HYDRO agree. A difference is only noted: the
            // clearing, the binding and the columns below still go ahead.
            if (holder != modUtils::UCase(targetDataset))
                result = -2;
            switch (definition.CanCreate()) {
            case E_CanCreateAndClear:
            case E_CanCreateAndClearSilent:
                Try2RemoveRecords(featureClass);
                break;
            case E_CanCreateAndClearVerbose:
            case E_CanCreateAndClearVerboseNC:
                // Only Yes clears. No and Cancel both keep the rows, and the layer is bound either
                // way.
                if (platform::ui::MsgBox("Clear all records in " + featureClass->AliasName(),
                                         platform::ui::kYesNoCancel,
                                         "Corelane") == platform::ui::kYes)
                    Try2RemoveRecords(featureClass);
                break;
            default:
                break;
            }
        }

        auto layer = std::make_shared<host::Layer>(
            host::LayerKind::Feature, featureClass->Name(),
            host::DataSource{workspace->PathName(), featureClass->Name(),
                             gdb::FormatName(workspace->Kind())});
        definition.SetpLayer(layer);
        if (definition.Fields())
            AddMissingFields(*featureClass, *definition.Fields());
        if (!definition.SubTypeName().empty() && pSchemaWorkspace) {
            try {
                if (auto schemaClass =
                        GetpFeatureClassByPath(definition.SubTypeName(), pSchemaWorkspace)) {
                    const std::string subtypeField = schemaClass->SubtypeFieldName();
                    // The subtype column must be in the class by now; AddMissingFields has just
                    // had its chance to add it.
                    if (!subtypeField.empty() && featureClass->FindField(subtypeField) >= 0) {
                        featureClass->SetSubtypeFieldName(subtypeField);
                        bool first = true;
                        for (const auto& subtype : schemaClass->Subtypes()) {
                            // A code of 0 is accepted only in first place; later it ends the list.
                            // Codes 0, 1, 2 are all added, while of 1, 2, 0, 5 only 1 and 2 are.
                            if (!first && subtype.code == 0)
                                break;
                            featureClass->AddSubtype(subtype.code, subtype.name);
                            first = false;
                        }
                    }
                }
            } catch (const std::exception&) {
                // subtypes are a convenience; the layer is bound without them
            }
        }
        layer->SetName(definition.Alias().empty() ? definition.Name() : definition.Alias());
        definition.SetpLayer(layer);
        return result;
    } catch (const platform::Error& e) {
        // An error whose number is 0 is returned as 1, since 0 would tell the caller that all went
        // well.
        return e.Number() != 0 ? e.Number() : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

} // namespace framework
