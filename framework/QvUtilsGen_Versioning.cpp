/*
 * Manages edit sessions, version registration, cursors, selections and single field values for
 * QvUtilsGen. Most methods catch standard exceptions and report a failure through their return
 * value or output arguments, so callers must look at those. startEditor opens a session with an
 * operation inside it, and stopEditor closes both, saving or discarding the work. The table form
 * of Try2RegisterAsVersioned finds the feature dataset and passes it to the other form, which does
 * the registering.
 */
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/SelectionSet.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/outside/UniqueIdMgr.h"

namespace framework
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;

// Edit status and registration act on the multi-user kind alone; file-based workspaces pass
// through them unchanged.
bool IsRemote(const gdb::Workspace& workspace)
{
    return workspace.Kind() == gdb::WorkspaceKind::MultiUserDatabase;
}

} // namespace

// The answer describes the state found, not the state left behind. An idle remote workspace gets a
// session opened and still yields false, so a second call yields true. A null or file-based
// workspace yields true and no session is started.
bool QvUtilsGen::GetWorkspaceEditStatus(const WorkspacePtr& pWorkSpaceEdit) const
{
    if (!pWorkSpaceEdit || !IsRemote(*pWorkSpaceEdit) || pWorkSpaceEdit->IsBeingEdited())
        return true;
    try {
        pWorkSpaceEdit->StartEditing(false);
    } catch (const std::exception&) {
        // the caller finds out when it writes; the answer stays "not being edited"
    }
    return false;
}

// True means that nothing failed, not that something was registered: a null table, a file-based
// workspace and a plain table all give true as well. False is left for exceptions.
bool QvUtilsGen::Try2RegisterAsVersioned(const platform::gdb::Table* TargetDataset,
                                         bool AsVersioned) const
{
    if (!TargetDataset)
        return true;
    try {
        auto workspace = TargetDataset->GetWorkspace();
        // Only a feature class can belong to a feature dataset, so a plain table, for which the
        // cast gives null, ends here.
        const auto* featureClass = dynamic_cast<const gdb::FeatureClass*>(TargetDataset);
        if (!workspace || !IsRemote(*workspace) || !featureClass)
            return true;
        const std::string featureDataset = featureClass->FeatureDatasetName();
        if (featureDataset.empty())
            return true; // a class outside a feature dataset has nothing to register
        return Try2RegisterAsVersioned(FeatureDatasetRef{workspace, featureDataset}, AsVersioned);
    } catch (const std::exception&) {
        return false;
    }
}

bool QvUtilsGen::Try2RegisterAsVersioned(const FeatureDatasetRef& TargetDataset,
                                         bool AsVersioned) const
{
    try {
        if (!TargetDataset.workspace || !IsRemote(*TargetDataset.workspace))
            return true;
        // The check makes repeated calls harmless to an existing registration. AsVersioned
        // therefore matters only for a dataset that is not registered yet.
        if (!TargetDataset.workspace->IsRegisteredAsVersioned(TargetDataset.name))
            TargetDataset.workspace->RegisterAsVersioned(TargetDataset.name, AsVersioned);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool QvUtilsGen::bGeometryOK(const platform::geometry::Geometry* pGeoShape) const
{
    try {
        return pGeoShape && !pGeoShape->IsEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

// A null table leaves pCursor as the caller passed it, while a failed search resets it. A caller
// that reuses a cursor variable can thus still hold the earlier cursor after passing a null table.
void QvUtilsGen::GetCursor(const TablePtr& pTbl, std::string_view sWhere,
                           std::unique_ptr<platform::gdb::Cursor>& pCursor) const
{
    if (!pTbl)
        return;
    try {
        if (sWhere.empty()) {
            pCursor = pTbl->Search(nullptr, false);
        } else {
            const gdb::QueryFilter filter = gdb::QueryFilter::Where(std::string(sWhere));
            pCursor = pTbl->Search(&filter, false);
        }
    } catch (const std::exception&) {
        pCursor.reset();
    }
}

// Matches are added to what the layer already has selected, and both the count and the cursor
// cover the whole selection. With feature 1 selected and a clause that matches 3 and 4, nSelected
// becomes 3. A blank clause adds nothing. A null layer leaves both outputs untouched; a failure
// sets the count to 0 and drops the cursor.
void QvUtilsGen::GetSelectionFCursor(platform::host::Layer* pFL, std::string_view sWhere,
                                     std::unique_ptr<platform::gdb::Cursor>& pFCursor,
                                     std::int32_t& nSelected, std::int32_t) const
{
    if (!pFL)
        return;
    try {
        auto workspace = gdb::Workspace::Open(pFL->Source().workspace);
        auto featureClass = workspace->OpenFeatureClass(pFL->Source().dataset);
        if (!modUtils::Trim(sWhere).empty()) {
            const gdb::QueryFilter filter = gdb::QueryFilter::Where(std::string(sWhere));
            for (const std::int64_t oid : featureClass->SelectOids(&filter))
                pFL->AddToSelection(oid);
        }
        gdb::SelectionSet selection(featureClass);
        selection.AddList(pFL->Selection());
        nSelected = static_cast<std::int32_t>(selection.Count());
        pFCursor = selection.Search(nullptr, false);
    } catch (const std::exception&) {
        nSelected = 0;
        pFCursor.reset();
    }
}

// Two negative answers are kept apart: -9999 stands for a missing row or an exception, -9 for a
// row without a usable number, be it a missing field, an empty value or text that is not numeric.
std::int32_t QvUtilsGen::GetNerinID(const platform::gdb::Row* pRow,
                                    std::string_view NERINIDFLD) const
{
    try {
        if (!pRow)
            return -9999;
        const std::string field = NERINIDFLD.empty() ? "NERINID" : std::string(NERINIDFLD);
        const int index = pRow->GetFields().FindField(field);
        if (index < 0)
            return -9;
        // Reading the value as text first lets one path serve number and text fields: a text of
        // 125 gives 125, and an unset value shows up as empty text.
        const platform::com::Variant value(pRow->ValueText(index));
        if (value.ToString().empty() || !value.IsNumeric())
            return -9;
        return value.ToLong();
    } catch (const std::exception&) {
        return -9999;
    }
}

// An empty result can mean a null row, a missing field, an empty value or a failure; the caller
// cannot tell these apart.
std::string QvUtilsGen::GetValue(const platform::gdb::Row* pRow, std::string_view FieldName) const
{
    try {
        if (!pRow)
            return {};
        const int index = pRow->GetFields().FindField(FieldName);
        return index < 0 ? std::string() : pRow->ValueText(index);
    } catch (const std::exception&) {
        return {};
    }
}

// Sets the value on the row object without calling Store, so writing the row to its table stays
// with the caller.
bool QvUtilsGen::SetValue(platform::gdb::Row* pRow, std::string_view FieldName,
                          const platform::com::Variant& sValue) const
{
    try {
        if (!pRow)
            return false;
        const int index = pRow->GetFields().FindField(FieldName);
        if (index < 0)
            return false;
        pRow->SetValue(index, sValue);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Replaces the layer's selection instead of adding to it. The map is told only when one is given
// and bRefresh is set, and exceptions reach the caller here.
void QvUtilsGen::ReApplySelection(platform::host::Layer* pFeatureLayer,
                                  const std::vector<std::int64_t>& pSelectionSet,
                                  platform::host::Map* pMap, bool bRefresh) const
{
    if (!pFeatureLayer)
        return;
    pFeatureLayer->SetSelection(pSelectionSet);
    if (pMap && bRefresh) {
        pMap->SelectionChanged();
        pMap->Refresh();
    }
}

// Returns the identifier the row ends up with. Zero means that the field or the manager is
// missing, or that a value to be kept is not numeric; -9999 means a missing row, table or
// application, or an exception. With bOverwrite off, a row holding 17 returns 17 and no new number
// is requested, while an empty value is still filled.
std::int32_t QvUtilsGen::SetNerinID(platform::gdb::Row* pRow, const TablePtr& pTable,
                                    const platform::host::Application* pApp,
                                    std::string_view UniqueIdFld, bool bOverwrite) const
{
    try {
        // Declared outside the branch because it owns the application that the raw pointer refers
        // to for the rest of the method.
        std::shared_ptr<host::Application> running;
        if (!pApp) {
            running = host::Application::Running();
            pApp = running.get();
        }
        if (!pRow || !pTable)
            return -9999;
        const std::string fieldName =
            modUtils::Trim(UniqueIdFld).empty() ? "NERINID" : std::string(UniqueIdFld);
        const int index = pRow->GetFields().FindField(fieldName);
        // Tested before the application, so a missing field gives 0 even when no application is
        // running.
        if (index < 0)
            return 0;
        if (!pApp)
            return -9999;
        auto manager = platform::outside::FindUniqueIdMgr(*pApp, "Tallyhold.UniqueIdMgr");
        if (!manager)
            return 0;
        if (!bOverwrite) {
            const std::string current = pRow->ValueText(index);
            if (!current.empty()) {
                const platform::com::Variant value(current);
                return value.IsNumeric() ? value.ToLong() : 0;
            }
        }
        const auto id = static_cast<std::int32_t>(
            manager->UniqueIdServer()->GetUniqueId(pTable->Name(), pTable, 1));
        pRow->SetValue(index, platform::com::Variant(id));
        pRow->Store();
        return id;
    } catch (const std::exception&) {
        return -9999;
    }
}

// True also covers the cases with nothing to start: a null workspace, a shapefile folder, or a
// session that is already open, which gets no operation of its own.
bool QvUtilsGen::startEditor(const WorkspacePtr& pWorkSpace, const platform::gdb::Table* pFC) const
{
    try {
        if (!pWorkSpace || pWorkSpace->Kind() == gdb::WorkspaceKind::ShapefileFolder ||
            pWorkSpace->IsBeingEdited())
            return true;
        // Registration comes before the session is opened, and its result does not decide the
        // outcome of this method.
        if (pFC)
            Try2RegisterAsVersioned(pFC, true);
        pWorkSpace->StartEditing(false);
        pWorkSpace->StartEditOperation();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Without an open session there is nothing to stop and the answer is true. The message is used
// only when an open operation is saved.
bool QvUtilsGen::stopEditor(const WorkspacePtr& pWorkSpace, bool bSave, std::string_view sMsg) const
{
    try {
        if (!pWorkSpace || pWorkSpace->Kind() == gdb::WorkspaceKind::ShapefileFolder ||
            !pWorkSpace->IsBeingEdited())
            return true;
        // The operation is ended before its session. bSave decides both steps alike, so discarded
        // work is aborted first and the session is then closed without saving.
        if (pWorkSpace->IsInEditOperation()) {
            if (bSave)
                pWorkSpace->StopEditOperation(std::string(sMsg));
            else
                pWorkSpace->AbortEditOperation();
        }
        pWorkSpace->StopEditing(bSave);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

platform::com::ObjectPtr QvUtilsGen::GetEditor(const platform::host::Application* pApp) const
{
    try {
        return pApp ? pApp->FindExtensionByName("korvaneCore.editor") : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace framework
