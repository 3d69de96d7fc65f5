/*
 * Creates the two tables behind the unique identifiers, and checks the fields of a layer or table
 * against their definitions, adding missing ones where the definition permits it. The identifier
 * part looks for each table first, makes it if absent and seeds a new identifier table with one
 * row. The field check opens the table, sorts the definitions into found, reported or queued, and
 * adds the queued ones together at the end. It returns a status number and appends its findings to
 * the caller's message.
 */
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/modStringHandler.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/StandaloneTable.h"

#include <optional>
#include <vector>

namespace framework
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;
using common::KeyName;

// Builds the comma-separated field text that CreatepTable takes: "LAYERKEY" with ",4,35,0" gives
// "LAYERKEY,4,35,0", a text field of width 35. A comma within the name would shift the parts.
std::string FieldText(std::string_view name, std::string_view rest)
{
    return std::string(name) + std::string(rest);
}

// The line break goes in front of a line and only if there is text already, so a first finding
// stands without one.
void AddLine(std::string& sMsg, std::string_view line)
{
    if (!sMsg.empty())
        sMsg += "\r\n";
    sMsg += line;
}

} // namespace

// The two table names go in and out: empty ones are replaced by the defaults, so the caller learns
// which tables to open. False means no workspace or a table that could be neither made nor found;
// host errors reach the caller as exceptions.
bool QvUtilsGen::CreateUniqueIdTables(const WorkspacePtr& pWorkSpace,
                                      std::string& UniqueIdTableName,
                                      std::string& LayerKeyTableName, std::string_view LayerKeyFld,
                                      std::string_view UniqueIdFld,
                                      std::string_view LayerNameFld) const
{
    if (!pWorkSpace)
        return false;
    if (UniqueIdTableName.empty())
        UniqueIdTableName = "NERINIDTABLE";
    if (LayerKeyTableName.empty())
        LayerKeyTableName = "LayerKeyTABLE";
    // A shapefile folder's feature dataset numbers from the folder's tables when it has them.
    const WorkspacePtr keeper = pWorkSpace->KeeperOfTable(UniqueIdTableName);
    // Host errors are the caller's to see: the manager decides whether its seeds can wait.
    // Another user may make the same table between our look and our creation (two runs on one
    // multi-user database at once): a creation that fails where the table is there now found it.
    const auto createOrFind = [&](const std::string& name, std::vector<std::string> fields,
                                  bool& madeHere) -> TablePtr {
        madeHere = false;
        try {
            if (auto table = CreatepTable(keeper, name, fields)) {
                madeHere = true;
                return table;
            }
        } catch (const std::exception&) {
            if (auto table = GetpTableInWorkspace(keeper, name))
                return table;
            throw;
        }
        // CreatepTable gave no table but did not throw. One may be there all the same; madeHere
        // stays false, so it is not seeded here.
        return GetpTableInWorkspace(keeper, name);
    };
    return common::ErrorHandling::Traced("QvUtilsGen.CreateUniqueIdTables", [&] {
        bool madeHere = false;
        if (!GetpTableInWorkspace(keeper, LayerKeyTableName)) {
            createOrFind(LayerKeyTableName,
                         {FieldText(LayerNameFld, ",4,35,0"), FieldText(LayerKeyFld, ",4,35,0")},
                         madeHere);
            // Identifiers handed out without this table could never be traced to their layer.
            if (!GetpTableInWorkspace(keeper, LayerKeyTableName))
                return false;
        }
        // An identifier table that is already there is left as it is and gets no seed row, even if
        // it is empty.
        if (GetpTableInWorkspace(keeper, UniqueIdTableName))
            return true;
        auto table = createOrFind(
            UniqueIdTableName,
            {FieldText(LayerKeyFld, ",4,35,0"), FieldText(UniqueIdFld, ",3,12,0")}, madeHere);
        if (!table)
            return false;
        if (!madeHere)
            return true; // its maker seeds it
        try {
            // The session is declared inside the try block, so it is destroyed before the handler
            // deletes the table.
            std::optional<gdb::EditSession> session;
            // A session is opened only on a multi-user database that has none running. If the
            // caller is editing already, the row joins that session and is saved or dropped with
            // it.
            if (keeper->Kind() == gdb::WorkspaceKind::MultiUserDatabase &&
                !keeper->IsBeingEdited())
                session.emplace(keeper, false);
            auto row = table->CreateRow();
            row->SetValue(LayerKeyFld, platform::com::Variant("OTHERS"));
            row->SetValue(UniqueIdFld, platform::com::Variant(std::int16_t{0}));
            row->Store();
            if (session)
                session->Save();
        } catch (...) {
            // A table without its "OTHERS" row would pass for seeded at the next call.
            try {
                keeper->DeleteDataset(table->Name());
            } catch (const std::exception&) {
                // the seeding error below is the one that tells what went wrong
            }
            // The inner handler is over by now, so this passes on the seeding error even when the
            // delete failed too.
            throw;
        }
        return true;
    });
}

// Finds the table behind a definition: a feature layer is opened by its source path and class
// name, a table object is returned as it is, and a standalone table is opened by its source. Null
// means there is none or that opening it failed.
QvUtilsGen::TablePtr QvUtilsGen::TableOfDefinition(QvLayer& oLayerIn) const
{
    try {
        const auto& layer = oLayerIn.pLayer();
        if (layer && layer->Kind() == host::LayerKind::Feature) {
            // A feature layer without a class name ends here; pTable is not tried in its place.
            if (layer->Source().dataset.empty())
                return nullptr;
            auto workspace = gdb::Workspace::Open(layer->Source().workspace);
            return workspace->OpenFeatureClass(layer->Source().dataset);
        }
        if (auto table = std::dynamic_pointer_cast<gdb::Table>(oLayerIn.pTable()))
            return table;
        if (auto standalone = std::dynamic_pointer_cast<host::StandaloneTable>(oLayerIn.pTable())) {
            auto workspace = gdb::Workspace::Open(standalone->Source().workspace);
            return workspace->OpenTable(standalone->Source().dataset.empty()
                                            ? standalone->Name()
                                            : standalone->Source().dataset);
        }
    } catch (const std::exception&) {
        return nullptr;
    }
    return nullptr;
}

// Returns 0 when the check passes, 1 when there is no table to check, 2 when a field that must
// exist is missing, 3 when the edit state forbids adding, and 4 when adding failed or the check
// broke off. Text in sMsg is kept and added to. cFields may grow by the definition's own fields,
// and the entries that are checked get their index set.
std::int16_t QvUtilsGen::AllFieldsOk(const platform::host::Application* pApp, QvLayer& oLayerIn,
                                     QvFields& cFields, const WorkspacePtr& pSchemaWorkspace,
                                     std::string& sMsg) const
{
    const auto nothingToCheck = [&sMsg] {
        if (sMsg.empty())
            sMsg = "pTable/pLayer is nothing.";
        else
            sMsg += "\r\nAllFieldsOK: pTable/pLayer is nothing.";
        return std::int16_t{1};
    };
    std::int16_t status = 0;
    try {
        const auto& layer = oLayerIn.pLayer();
        const bool featureLayer = layer && layer->Kind() == host::LayerKind::Feature;
        if (!featureLayer && !oLayerIn.pTable())
            return nothingToCheck();
        auto table = TableOfDefinition(oLayerIn);
        // The definition's own fields take part too, under their tags. Callers often pass the
        // definition's own collection, which then already holds them all.
        if (const auto& own = oLayerIn.Fields(); own && own.get() != &cFields) {
            std::vector<std::shared_ptr<QvField>> ownFields;
            for (const auto& field : *own)
                ownFields.push_back(field);
            for (const auto& field : ownFields)
                if (field && !cFields.Item(field->TagName()))
                    cFields.Add(field, field->TagName());
        }
        // A layer whose class is gone must not pass for one whose fields are all there.
        if (!table)
            return nothingToCheck();
        const std::string tableName = table->Name();
        const auto workspace = table->GetWorkspace();
        const bool remote = workspace && workspace->Kind() == gdb::WorkspaceKind::MultiUserDatabase;
        std::vector<std::shared_ptr<QvField>> queued;
        for (const auto& field : cFields) {
            // Fields that are not required are skipped, except on a multi-user database, where
            // they are checked and created like the rest.
            if (!field || (!field->Required() && !remote))
                continue;
            field->Setindex(ResolveFieldIndex(*field, table->GetFields()));
            if (field->index() >= 0) {
                field->SetFieldExist(true);
                continue;
            }
            switch (field->MustExist()) {
            case E_NOT:
                // Only the exact placeholder name is passed over; a field named "NULL" differs in
                // case from "Null" and is queued.
                if (field->Name() != KeyName(common::E_Null))
                    queued.push_back(field);
                break;
            case E_CheckOrCreate:
                field->SetFieldExist(false);
                queued.push_back(field);
                break;
            case E_Check:
                field->SetFieldExist(false);
                break;
            case E_Yes:
                // The loop goes on after a missing field, so one call reports them all, each on
                // its own line.
                AddLine(sMsg, "Required/MustExist Field: " + field->Name() + " is not found" +
                                  (tableName.empty() ? "." : " - " + tableName + "."));
                status = 2;
                break;
            default:
                break;
            }
        }
        // The subtype field of the schema's class of that name goes with the fields.
        if (!oLayerIn.SubTypeName().empty() && pSchemaWorkspace) {
            std::string within;
            std::string className = oLayerIn.SubTypeName();
            // "Network/Catchment" gives the feature dataset "Network" and the class "Catchment". A
            // name with no separator, or with three parts, is looked up whole.
            for (const char separator : {'/', '\\'}) {
                std::vector<std::string> parts;
                common::modStringHandler::SplitToArray(className, std::string(1, separator), parts);
                if (parts.size() == 2) {
                    within = parts[0];
                    className = parts[1];
                    break;
                }
            }
            WorkspacePtr schema = pSchemaWorkspace;
            auto schemaClass = std::dynamic_pointer_cast<gdb::Table>(
                GetDatasetByName(0, schema->PathName(), within, className, 5, schema));
            const std::string subtypeField = schemaClass ? schemaClass->SubtypeFieldName() : "";
            if (!subtypeField.empty() && table->GetFields().FindField(subtypeField) < 0 &&
                table->GetFields().FindFieldByAliasName(subtypeField) < 0) {
                bool already = false;
                for (const auto& field : queued)
                    already = already || field->Name() == subtypeField;
                if (!already) {
                    const auto& source =
                        schemaClass->GetFields()[schemaClass->FindField(subtypeField)];
                    // This definition is built from the schema's field and goes only into queued,
                    // so the caller's collection does not show it.
                    auto definition = std::make_shared<QvField>();
                    definition->SetName(subtypeField);
                    definition->SetFieldType(static_cast<std::int32_t>(source.type));
                    definition->SetRequired(true);
                    definition->SetFieldWidth(static_cast<std::int16_t>(source.length));
                    queued.push_back(definition);
                }
            }
        }
        // With a field missing that must exist, nothing is created, not even the fields already
        // queued.
        if (status != 0 || queued.empty())
            return status;
        // Domains are copied before the fields that name them are added. One call is enough for
        // all fields, hence the break.
        for (const auto& field : queued)
            if (!field->DomainName().empty() && pSchemaWorkspace && workspace) {
                CopyDomains(pSchemaWorkspace, workspace);
                break;
            }
        // Without an application there is no edit state to ask, and adding goes ahead.
        if (pApp && !ChkEditState(pApp)) {
            status = 3;
        } else {
            QvFields adding;
            for (const auto& field : queued)
                adding.Add(field);
            const bool added = AddMissingFields(*table, adding);
            // Each definition learns where its field is, also when adding stopped early.
            for (const auto& field : queued)
                field->Setindex(table->FindField(field->Name()));
            // FieldExist turns true only if every queued field was added. E_CheckOrCreate keeps
            // false even then, which tells the caller that the field was not there before.
            if (!added)
                status = 4;
            else
                for (const auto& field : queued)
                    if (field->MustExist() != E_CheckOrCreate)
                        field->SetFieldExist(true);
        }
        if (status == 3 || status == 4) {
            std::string text = "Cannot add the following fields: ";
            if (!tableName.empty())
                text += "(Layer=" + tableName + ")";
            for (const auto& field : queued)
                if (table->FindField(field->Name()) < 0)
                    text += "\r\nName=" + field->Name() +
                            ", Type=" + std::to_string(field->FieldType()) +
                            ", MustExist=" + std::to_string(field->MustExist());
            AddLine(sMsg, text);
        }
        return status;
    } catch (...) {
        // A status already settled, such as 2, outlives a later error, and the error adds no text.
        if (status != 0)
            return status;
        const common::QvError error =
            common::ErrorHandling::TrappedError(std::current_exception(), "AllFieldsOK");
        AddLine(sMsg, "From QvUtilsGen:AllFieldsOK: " + std::to_string(error.Number()) + ", " +
                          error.Description());
        // The check did not finish: nothing says the fields are there.
        return 4;
    }
}

} // namespace framework
