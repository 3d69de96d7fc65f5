#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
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

std::string Spec(std::string_view name, std::string_view rest)
{
    return std::string(name) + std::string(rest);
}

void AddLine(std::string& sMsg, std::string_view line)
{
    if (!sMsg.empty())
        sMsg += "\r\n";
    sMsg += line;
}

// A field definition as the workspace creates it.
gdb::Field FieldOf(QvField& definition)
{
    gdb::Field field =
        gdb::Field::Make(definition.Name(), static_cast<gdb::FieldType>(definition.FieldType()),
                         definition.FieldWidth());
    if (definition.FieldType() == 2 || definition.FieldType() == 3) {
        field.precision = definition.FieldWidth();
        field.scale = definition.Decimals();
    }
    field.nullable = definition.AllowNull() != 0;
    field.aliasName = definition.Alias();
    field.domainName = definition.DomainName();
    return field;
}

} // namespace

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
    try {
        if (!GetpTableInWorkspace(pWorkSpace, LayerKeyTableName))
            CreatepTable(pWorkSpace, LayerKeyTableName,
                         {Spec(LayerNameFld, ",4,35,0"), Spec(LayerKeyFld, ",4,35,0")});
        if (GetpTableInWorkspace(pWorkSpace, UniqueIdTableName))
            return true;
        auto table = CreatepTable(pWorkSpace, UniqueIdTableName,
                                  {Spec(LayerKeyFld, ",4,35,0"), Spec(UniqueIdFld, ",3,12,0")});
        if (!table)
            return false;
        // The seed row goes in inside a session of its own unless the caller is editing, so a
        // failure leaves no half-written row behind.
        const bool ownSession = !pWorkSpace->IsBeingEdited();
        std::optional<gdb::EditSession> session;
        if (ownSession)
            session.emplace(pWorkSpace, false);
        auto row = table->CreateRow();
        row->SetValue(LayerKeyFld, platform::com::Variant("OTHERS"));
        row->SetValue(UniqueIdFld, platform::com::Variant(std::int16_t{0}));
        row->Store();
        if (session)
            session->Save();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QvUtilsGen::TablePtr QvUtilsGen::TableOfDefinition(QvLayer& oLayerIn) const
{
    try {
        if (const auto& layer = oLayerIn.pLayer()) {
            if (layer->Kind() != host::LayerKind::Feature || layer->Source().dataset.empty())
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

std::int16_t QvUtilsGen::AllFieldsOk(const platform::host::Application* pApp, QvLayer& oLayerIn,
                                     QvFields& cFields, const WorkspacePtr& pSchemaWorkspace,
                                     std::string& sMsg) const
{
    std::int16_t status = 0;
    try {
        // The definition's own fields take part too, under their tags.
        if (const auto& own = oLayerIn.Fields())
            for (const auto& field : *own)
                if (field && !cFields.Item(field->TagName()))
                    cFields.Add(field, field->TagName());

        auto table = TableOfDefinition(oLayerIn);
        if (!table) {
            AddLine(sMsg, sMsg.empty() ? "pTable/pLayer is nothing."
                                       : "AllFieldsOK: pTable/pLayer is nothing.");
            return 1;
        }
        const auto workspace = table->GetWorkspace();
        const bool remote = workspace && workspace->Kind() == gdb::WorkspaceKind::MultiUserDatabase;
        const gdb::Fields& tableFields = table->GetFields();
        std::vector<std::shared_ptr<QvField>> toCreate;
        for (const auto& field : cFields) {
            if (!field || (!field->Required() && !remote))
                continue;
            field->Setindex(ResolveFieldIndex(*field, tableFields));
            if (field->index() >= 0) {
                field->SetFieldExist(true);
                continue;
            }
            switch (field->MustExist()) {
            case E_NOT:
                if (modUtils::UCase(field->Name()) != "NULL")
                    toCreate.push_back(field);
                break;
            case E_CheckOrCreate:
                toCreate.push_back(field);
                break;
            case E_Check:
                field->SetFieldExist(false);
                break;
            case E_Yes: {
                const std::string tableName = table->Name();
                AddLine(sMsg, "Required/MustExist Field: " + field->Name() + " is not found" +
                                  (tableName.empty() ? "." : " - " + tableName + "."));
                status = 2;
                break;
            }
            default:
                break;
            }
        }
        if (status != 0 || toCreate.empty())
            return status;
        for (const auto& field : toCreate)
            if (!field->DomainName().empty() && pSchemaWorkspace && workspace) {
                workspace->CopyDomainsFrom(*pSchemaWorkspace);
                break;
            }
        if (pApp && !ChkEditState(pApp))
            return 3;
        std::vector<std::shared_ptr<QvField>> failed;
        for (const auto& field : toCreate) {
            try {
                table->AddField(FieldOf(*field));
                field->Setindex(table->FindField(field->Name()));
                if (field->MustExist() != E_CheckOrCreate)
                    field->SetFieldExist(true);
            } catch (const std::exception&) {
                failed.push_back(field);
            }
        }
        if (!failed.empty()) {
            AddLine(sMsg, "Cannot add the following fields: (Layer=" + table->Name() + ")");
            for (const auto& field : failed)
                AddLine(sMsg, "Name=" + field->Name() +
                                  ", Type=" + std::to_string(field->FieldType()) +
                                  ", MustExist=" + std::to_string(field->MustExist()));
            return 4;
        }
        return 0;
    } catch (const std::exception& e) {
        AddLine(sMsg, std::string("From QvUtilsGen:AllFieldsOK: 0, ") + e.what());
        return status;
    }
}

} // namespace framework
