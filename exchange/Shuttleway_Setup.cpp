// The set-up of a copy: the sources found in the map or the source workspace, the targets found
// or created in the target workspace, the exchange fields, and the engine's editing helpers.
#include "exchange/LayerData.h"
#include "exchange/Shuttleway.h"
#include "exchange/Shuttleway9Context.h"
#include "exchange/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "framework/TrnField.h"
#include "framework/TrnFields.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/StandaloneTable.h"
#include "platform/ui/MsgBox.h"

#include <chrono>
#include <cmath>

namespace exchange
{

namespace gdb = platform::gdb;
namespace host = platform::host;
using platform::com::Variant;

namespace
{

Shuttleway9Context& Context() { return Shuttleway9Context::Instance(); }

std::string NoLayersText(std::string_view operation)
{
    // The text names the configuration file and root node in use, so the user can see where layers
    // were expected.
    return std::string(operation) + ": No TrnLayers are defined in the xml. " +
           std::string(modConst::kConfigFileName) + modConst::kCrLf +
           "RootNode=" + Context().m_sConfigName;
}

std::shared_ptr<framework::QvField> ExchangeField(const std::string& name, int type, int width)
{
    // Common builder for the three exchange fields, which keeps them alike: one text serves for
    // the name and the other text arguments, and the field is marked as required. The width is
    // narrowed to 16 bits, which the 4 and 10 passed below fit easily.
    auto field = framework::QvFields::Create(name, 0, type, name, name,
                                             static_cast<std::int16_t>(width), 0, {}, 1);
    field->SetRequired(true);
    return field;
}

// RemoveRecs 1 on a target that has rows: every row goes before the copy.
void RemoveTargetRows(Shuttleway& engine, framework::QvUtilsGen& utils,
                      const std::shared_ptr<gdb::Table>& target, const std::string& name)
{
    // An empty target needs no removal, and no message is shown for it.
    const auto n = target->RowCount();
    if (n <= 0)
        return;
    engine.ShowMsg("SetOuputLayers. Removing " + std::to_string(n) + " recs from " + name);
    // The second message reports the count returned by the removal, which may differ from the row
    // count announced before it.
    const auto removed = utils.Try2RemoveRecords(target);
    engine.ShowMsg("SetOuputLayers. " + std::to_string(removed) + " recs are removed from " + name);
}

} // namespace

// Looks for each source first in the map, then as a feature class and then as a plain table of the
// workspace. If none fits, the user decides between skipping the layer and stopping. Returns true
// when at least one source was found. It has to run before SetOutputLayers, which relies on the
// sources set here.
bool Shuttleway::SetInputLayers(const std::shared_ptr<TrnLayers>& cTrnLayers,
                                const std::shared_ptr<host::Map>& pMapIn,
                                const WorkspacePtr& pWorkspace, std::int16_t iAdd2Map,
                                std::string* sMsg)
{
    try {
        const double start = modConst::SecondsOfDay();
        if (!cTrnLayers) {
            modConst::Message(NoLayersText("SetInputLayers"));
            return false;
        }
        // The utilities come from the shared context here and not from pUtils(), so the context
        // must hold them before this call.
        auto& utils = *Context().m_pUtils;
        const std::string path = pWorkspace ? pWorkspace->PathName() : std::string();
        int n = 0;
        for (const auto& layer : *cTrnLayers) {
            ShowMsg("SetInputLayers. " + layer->Name());
            layer->pFromWorkspace = pWorkspace;
            std::shared_ptr<host::Layer> found;
            if (pMapIn)
                found = utils.GetpLayerByDatasetName(*pMapIn, layer->FromLayer, path);
            if (found) {
                // A layer already on the map is used as it stands, and no second one is added.
                layer->SetpFromLayer(found);
                ++n;
                continue;
            }
            // The feature class is tried before the table because the set-up tells the two apart
            // by the source layer. A feature class taken as a mere table would have no layer and
            // would go down the table path of SetOutputLayers.
            if (auto featureClass = utils.OpenFeatureClass(pWorkspace, layer->FromLayer)) {
                auto newLayer = FeatureLayerOn(*featureClass, featureClass->AliasName());
                layer->SetpFromLayer(newLayer);
                layer->pFromTable = featureClass;
                // Bit 1 of iAdd2Map puts sources on the map. With 3 or 1 the new layer is added,
                // with 2 it is made for the copy but not shown. It goes in hidden and under its
                // dataset name instead of the alias.
                if ((iAdd2Map & 1) && pMapIn) {
                    newLayer->SetName(layer->FromLayer);
                    newLayer->SetVisible(false);
                    pMapIn->AddLayer(newLayer);
                }
                ++n;
                continue;
            }
            if (auto table = utils.OpenTable(pWorkspace, layer->FromLayer)) {
                // The source layer stays unset for a table, and that is how the later steps
                // recognise it.
                layer->pFromTable = table;
                if (pMapIn && (iAdd2Map & 1) &&
                    !utils.GetpTable(*pMapIn, layer->FromLayer, 10, path))
                    pMapIn->AddTable(StandaloneTableOn(*table));
                ++n;
                continue;
            }
            const std::string missing = layer->FromLayer + " does not exist in " + path;
            if (auto manager = pProgMgr())
                manager->Write2LogFile(missing);
            // Text is appended, so one string can gather several missing layers. What the caller
            // had in it remains.
            if (sMsg)
                *sMsg += missing + modConst::kCrLf;
            const int answer = modConst::Message(
                missing + modConst::kCrLf + "Would you like to skip this layer? " +
                    modConst::kCrLf + "Yes to skip this layer and No to abort the process.",
                platform::ui::kYesNo, "Set Input Layers");
            // An answer other than Yes ends the set-up, and layers handled before this one keep
            // what they were given.
            if (answer != platform::ui::kYes)
                return false;
            // With neither a source table nor a source layer, SetOutputLayers passes over this
            // entry.
            layer->pFromTable = nullptr;
        }
        // Skipped layers are not counted. If the user skips them all, there is nothing to copy and
        // the call fails with a message.
        if (n > 0) {
            if (auto manager = pProgMgr())
                manager->Write2LogFile("SetInputLayers completed", true, start);
            return true;
        }
        modConst::Message("There are no input layers available for data exchange in the source "
                          "workspace" +
                              std::string(modConst::kCrLf) + path + ".",
                          platform::ui::kOkOnly, "Shuttleway");
        return false;
    } catch (...) {
        modConst::Message("SetInputLayers: " + modConst::ErrorText(std::current_exception()));
        return false;
    }
}

// Finds or creates the target of each layer that has a source, empties it on request and attaches
// it to the layer. Call it after SetInputLayers, and before an edit session is started on the
// target, since a class made inside an unsaved session cannot be opened by the copy. Targets
// created before a failure are not taken back.
bool Shuttleway::SetOutputLayers(const std::shared_ptr<TrnLayers>& cTrnLayers,
                                 const WorkspacePtr& pWorkspace, std::int16_t iRemoveRecs,
                                 std::int16_t iAdd2Map)
{
    try {
        const double start = modConst::SecondsOfDay();
        if (!cTrnLayers) {
            modConst::Message(NoLayersText("SetOutputLayers"));
            return false;
        }
        auto manager = pProgMgr();
        // Tables already there are left alone: a multi-user database raises its counters on a
        // connection of its own, which a row of them held by this run's session would block.
        if (pWorkspace && manager &&
            (!pWorkspace->Exists("NERINIDTABLE") || !pWorkspace->Exists("LAYERKEYTABLE")))
            manager->CreateUniqueIdTables(pWorkspace, "", "", "LAYERKEY", "NERINID", "LAYERNAME");
        ShowMsg("SetOuputLayers.");
        const auto map = manager ? manager->pMap() : nullptr;
        auto& utils = *pUtils();
        const std::string path = pWorkspace ? pWorkspace->PathName() : std::string();
        for (const auto& layer : *cTrnLayers) {
            // Built anew for each layer, so the mappings and target name of one layer do not reach
            // the next.
            framework::common::dCollection params;
            if (layer->Fields) {
                params.Add(Variant(platform::com::ObjectPtr(layer->Fields)), "TRNFIELDS");
                params.Add(Variant(layer->ToLayer), "TONAME");
            }
            ShowMsg("SetOuputLayers - " + layer->FromLayer + "-" + layer->ToLayer);
            layer->pToWorkspace = pWorkspace;
            // No source layer means a plain table, or a skipped entry when the source table is
            // missing too.
            if (!layer->pFromLayer()) {
                if (!layer->pFromTable)
                    continue;
                bool exists = false;
                // An existing target is used with the fields it has. The removed fields matter
                // only when the table has to be created by the copy.
                layer->pToTable = utils.OpenTable(pWorkspace, layer->ToLayer);
                if (layer->pToTable) {
                    exists = true;
                } else {
                    std::string targetName = layer->ToLayer;
                    layer->pToTable =
                        utils.CopyTable(layer->pFromTable, pWorkspace, false, targetName, "", false,
                                        exists, layer->RemovedFields.get());
                }
                // Rows go only for the value 1 and only from a target that was there before, or
                // that the copy reports as existing. With 0 or another value the new rows join the
                // old ones.
                if (layer->pToTable && exists && iRemoveRecs == 1)
                    RemoveTargetRows(*this, utils, layer->pToTable, layer->ToLayer);
                // Bit 2 of iAdd2Map puts targets on the map, so 3 and 2 add the table and 1 does
                // not. The lookup keeps a table already on the map from being added twice.
                if (layer->pToTable && map && (iAdd2Map & 2) &&
                    !utils.GetpTable(*map, layer->ToLayer, 10, path))
                    map->AddTable(StandaloneTableOn(*layer->pToTable));
                continue;
            }
            ShowMsg("SetOuputLayers - " + layer->FromLayer + "-" + layer->ToLayer + " [" + path +
                    "]");
            bool exists = false;
            auto featureClass = utils.OpenFeatureClass(pWorkspace, layer->ToLayer);
            if (featureClass) {
                exists = true;
            } else {
                // Needed only for a class that has to be created, so the entry is added on this
                // branch. CopyFeatureClass hands the whole collection on to the schema copy.
                params.Add(Variant(platform::com::ObjectPtr(layer->RemovedFields)),
                           "REMOVEDFIELDS");
                // If the source is not held as a feature class, the cast gives null, no target is
                // made and the layer is passed over below.
                auto source = std::dynamic_pointer_cast<gdb::FeatureClass>(layer->pFromTable);
                if (source)
                    featureClass = CopyFeatureClass(*source, pWorkspace, exists, &params);
            }
            if (!featureClass)
                continue;
            // The copy reaches the class through its layer, which opens the workspace anew: a
            // class made in a session opened before now is not there for it, and its rows would
            // be skipped while the copy reported success.
            if (!IsValidFeatureLayer(FeatureLayerOn(*featureClass, featureClass->AliasName()))) {
                modConst::Message("SetOutputLayers: The target class \"" + layer->ToLayer +
                                  "\" cannot be opened from " + path +
                                  ": a class made in an edit session is not there for other "
                                  "openers until the session is saved; start editing the target "
                                  "after its output layers are set.");
                // One class that cannot be reopened stops the whole set-up, because going on would
                // lose its rows without notice.
                return false;
            }
            // Placed after the check above, so an existing target loses its rows only once it is
            // known that the copy can reach it.
            if (exists && iRemoveRecs == 1)
                RemoveTargetRows(*this, utils, featureClass, layer->ToLayer);
            std::shared_ptr<host::Layer> target;
            if (map)
                target = utils.GetpLayerByDatasetName(*map, featureClass->AliasName(),
                                                      layer->ToWorkspace());
            if (!target) {
                // The layer is made even when it is not to be shown, because the copy writes
                // through it. The map receives it, hidden, only when bit 2 is set.
                target = FeatureLayerOn(*featureClass, featureClass->AliasName());
                if (map && (iAdd2Map & 2)) {
                    target->SetVisible(false);
                    map->AddLayer(target);
                }
            }
            layer->SetpToLayer(target);
            // The rows go through the target workspace's own object, the one its edit session
            // (and the identifier manager's first store) follows.
            layer->pToTable = featureClass;
        }
        if (manager)
            manager->Write2LogFile("SetOutputLayers Complted: ", true, start);
        // True means that no step failed. Layers passed over for want of a source or target do not
        // change the result.
        return true;
    } catch (...) {
        modConst::Message("SetOutputLayers: " + modConst::ErrorText(std::current_exception()));
        return false;
    }
}

std::shared_ptr<framework::QvField> Shuttleway::GetQvFieldURD() const
{
    return ExchangeField("ISDONE", 0, 4);
}

std::shared_ptr<framework::QvField> Shuttleway::GetQvFieldOIDORG() const
{
    return ExchangeField("OIDORG", 1, 10);
}

std::shared_ptr<framework::QvField> Shuttleway::GetQvFieldNIDORG() const
{
    // The name follows the configuration: a unique identifier field NERINID gives NERINIDORG.
    // GetIEParams puts it in the context, so it has to run first.
    return ExchangeField(Context().m_sUniqueIDFieldOrg, 1, 10);
}

// Adds the exchange fields to each target and the matching mappings to each layer, so that the
// copy can carry the source's identifiers along. It needs the source and target of both set-up
// steps, and passes over layers that lack one.
bool Shuttleway::bAdditionalFieldsOk(const std::shared_ptr<TrnLayers>& pTrnLayers,
                                     ManagerPtr* pQvProgMgr)
{
    try {
        // The caller's manager is preferred. If the caller passes an empty pointer, it is filled
        // with the engine's own.
        ManagerPtr manager = pQvProgMgr && *pQvProgMgr ? *pQvProgMgr : pProgMgr();
        if (pQvProgMgr && !*pQvProgMgr)
            *pQvProgMgr = manager;
        if (!pTrnLayers)
            return true;
        auto& context = Context();
        // One mapping object serves all the layers, since the field names are the same for the
        // whole run. Changing it through one layer would change it for the others.
        auto uidMap = std::make_shared<framework::TrnField>();
        uidMap->FromField = context.m_sUniqueIDField;
        uidMap->ToField = context.m_sUniqueIDFieldOrg;
        for (const auto& layer : *pTrnLayers) {
            const bool table = !layer->pFromLayer();
            // A table needs its source and target tables. A feature layer needs a valid source
            // layer, a target layer and a target table.
            if (table ? !(layer->pFromTable && layer->pToTable)
                      : !(IsValidFeatureLayer(layer->pFromLayer()) && layer->pToLayer() &&
                          layer->pToTable))
                continue;
            const auto& source = layer->pFromTable;
            framework::QvFields add;
            // The fields depend on the source: the identifier copy is asked for when the source
            // has the unique identifier field, the object identifier copy when it has object
            // identifiers. ISDONE is asked for in both cases.
            if (source->FindField(context.m_sUniqueIDField) >= 0)
                add.Add(GetQvFieldNIDORG(), context.m_sUniqueIDFieldOrg);
            if (source->HasOID())
                add.Add(GetQvFieldOIDORG(), "OIDORG");
            add.Add(GetQvFieldURD(), "ISDONE");
            framework::QvLayer definition;
            definition.SetTagName(layer->ToLayer);
            definition.SetpTable(layer->pToTable);
            std::string message;
            // The run's own session holds the target: no pending-edits question here.
            pUtils()->AllFieldsOk(nullptr, definition, add, nullptr, message);

            auto& fields = *layer->Fields;
            // The mapping stored under the identifier's name is removed first so that the new one
            // can take its key. The source value of NERINID then goes to NERINIDORG and not to the
            // target's own NERINID. Should the key still be refused, the mapping is stored under
            // the target name.
            fields.Remove(context.m_sUniqueIDField);
            if (!fields.Add(uidMap, context.m_sUniqueIDField))
                fields.Add(uidMap, context.m_sUniqueIDFieldOrg);
            auto oidMap = std::make_shared<framework::TrnField>();
            // A source without object identifiers still gets the mapping, with an empty source
            // name.
            oidMap->FromField = source->HasOID() ? source->OIDFieldName() : std::string();
            oidMap->ToField = "OIDORG";
            if (!fields.Add(oidMap, oidMap->FromField))
                fields.Add(oidMap, "OIDORG");
            auto doneMap = std::make_shared<framework::TrnField>();
            doneMap->FromField = "ISDONE";
            doneMap->ToField = "ISDONE";
            fields.Add(doneMap, "ISDONE");
        }
        return true;
    } catch (const std::exception&) {
        // Failure is reported by the result alone; unlike the two set-up methods, no message is
        // shown here.
        return false;
    }
}

bool Shuttleway::RegisterDataset(const ManagerPtr& pQvProgMgr,
                                 const std::shared_ptr<TrnLayers>& cTrnLayers)
{
    // The manager argument is only tested for presence. The work is done by the engine's own
    // utilities, so the engine must have a manager as well.
    if (!pQvProgMgr || !cTrnLayers)
        return false;
    bool result = true;
    // Plain tables are left out: a layer must have a target layer and a target of the feature
    // class type. If no layer qualifies, the result stays true.
    for (const auto& layer : *cTrnLayers)
        if (layer->pToLayer() && layer->pToTable &&
            layer->pToTable->Type() == gdb::DatasetType::FeatureClass)
            result = pUtils()->Try2RegisterAsVersioned(layer->pToTable.get(), true);
    return result;
}

Shuttleway::WorkspacePtr
Shuttleway::GetWorkspaceFromTrnLayers(const std::shared_ptr<TrnLayers>& cTrnLayers) const
{
    WorkspacePtr found;
    if (!cTrnLayers)
        return found;
    // The last layer with both a target layer and a target table decides. SetOutputLayers opens
    // the targets in one workspace, so the choice makes no difference after it. A run of plain
    // tables has no target layers and gives null.
    for (const auto& layer : *cTrnLayers)
        if (layer->pToLayer() && layer->pToTable)
            found = layer->pToTable->GetWorkspace();
    return found;
}

std::int16_t Shuttleway::RemoveExcludedFields(TrnLayer& pTrnLayer,
                                              framework::TrnFields& cTrnFieldsFC) const
{
    if (!pTrnLayer.ExcludedFields)
        return 0;
    for (const auto& field : *pTrnLayer.ExcludedFields) {
        if (!field)
            continue;
        // The key is the field name twice in upper case, so an excluded field Road removes the
        // entry ROAD-ROAD. An entry kept under another key, such as ROAD-STREET, stays.
        const std::string key = modConst::UCase(field->Name() + "-" + field->Name());
        // The entry is taken from both collections, the one passed in and the layer's own
        // mappings, so that they agree on what is excluded.
        cTrnFieldsFC.Remove(key);
        if (pTrnLayer.Fields)
            pTrnLayer.Fields->Remove(key);
    }
    return 0;
}

bool Shuttleway::StartEditor(host::Editor* pEditor, const WorkspacePtr& pWorkspace)
{
    if (!pEditor || !pWorkspace)
        return false;
    // Remembers whether the editor was already editing this workspace. StopEditor reads the flag,
    // so the two calls belong together on the same engine.
    m_joinedSession =
        pEditor->GetEditState() != host::EditState::NotEditing && pEditor->IsEditing(*pWorkspace);
    if (!m_joinedSession)
        pEditor->StartEditing(pWorkspace);
    // The operation is opened in a joined session too. The edits of the run then form one unit
    // that can be aborted without touching the user's earlier edits.
    pEditor->StartOperation();
    return true;
}

void Shuttleway::StopEditor(host::Editor* pEditor, const WorkspacePtr& pWorkspace, bool bSaveEdit)
{
    if (!pEditor || !pWorkspace)
        return;
    // The operation is closed before the session that contains it. Without saving it is aborted,
    // which undoes the run's edits even where the session itself stays open.
    if (pEditor->IsInOperation()) {
        if (bSaveEdit)
            pEditor->StopOperation("Editor stopped.");
        else
            pEditor->AbortOperation();
    }
    // A joined session belongs to whoever started it and stays open, and saving it is left to
    // them. Only a session started by StartEditor is ended here.
    if (!m_joinedSession && pEditor->GetEditState() != host::EditState::NotEditing)
        pEditor->StopEditing(bSaveEdit);
}

void Shuttleway::StartWorkspaceEditing(const WorkspacePtr& pWorkspace, bool bAllowUndo)
{
    // Other kinds of workspace, such as a local geodatabase, are passed over silently, so callers
    // need not test the kind themselves.
    if (!pWorkspace || pWorkspace->Kind() != gdb::WorkspaceKind::MultiUserDatabase)
        return;
    // The session must be open before an operation can start in it. StopWorkspaceEditing closes
    // them in the reverse order.
    pWorkspace->StartEditing(bAllowUndo);
    pWorkspace->StartEditOperation();
}

void Shuttleway::StopWorkspaceEditing(const WorkspacePtr& pWorkspace, bool bSave)
{
    // A workspace that is not being edited is left alone, so the call does no harm after a start
    // that was skipped.
    if (!pWorkspace || pWorkspace->Kind() != gdb::WorkspaceKind::MultiUserDatabase ||
        !pWorkspace->IsBeingEdited())
        return;
    // bSave decides both levels: true keeps the operation and saves the session, false aborts the
    // operation and drops the session's edits.
    if (pWorkspace->IsInEditOperation()) {
        if (bSave)
            pWorkspace->StopEditOperation();
        else
            pWorkspace->AbortEditOperation();
    }
    pWorkspace->StopEditing(bSave);
}

} // namespace exchange
