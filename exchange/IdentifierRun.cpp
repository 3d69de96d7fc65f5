/*
 * Carries the steps that a run over identifiers needs around its own row work. Definitions are
 * resolved to tables of one workspace and to map entries, then StartEditing switches the
 * identifier manager off and opens the editor session. While rows are worked on, Progress shows
 * status and polls for Esc. A run ends through Finish, which saves, or NotDone, which discards;
 * the destructor takes the second way for a session still open. The flag m_editing records whether
 * there is a session to stop.
 */
#include "exchange/IdentifierRun.h"

#include "exchange/LayerData.h"
#include "exchange/Shuttleway.h"
#include "exchange/Shuttleway9Context.h"
#include "exchange/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/ClassId.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/StandaloneTable.h"
#include "platform/outside/UniqueIdMgr.h"

namespace exchange
{

namespace gdb = platform::gdb;
namespace host = platform::host;

// Joins the names with commas in the order of the indexes, so the positions of NEWID and OLDID
// give "NEWID,OLDID" and an empty list gives an empty text. Each index must be a real position,
// not the -1 of a failed FindField.
std::string SubFieldsOf(const gdb::Table& table, const std::vector<int>& indexes)
{
    std::string list;
    for (const int index : indexes)
        list += (list.empty() ? "" : ",") + table.GetFields()[index].name;
    return list;
}

IdentifierRun::IdentifierRun(Shuttleway& engine, std::shared_ptr<framework::QvProgWorkMgr> manager)
    : m_engine(engine), m_manager(std::move(manager))
{
}

IdentifierRun::~IdentifierRun()
{
    // Reached with the flag set when a run is left by an exception or an early return. After
    // Finish or NotDone the flag is clear, so the cancelled state NotDone recorded is not
    // overwritten here.
    if (m_editing)
        NotDone(0);
}

// Null definitions are skipped, so the result can be shorter than layers. A name found nowhere
// still gets an entry, with a null table that callers have to test for.
std::vector<IdentifierRun::Dataset>
IdentifierRun::ResolveLayers(framework::QvLayers& layers,
                             const std::shared_ptr<gdb::Workspace>& workspace, bool bAddClasses)
{
    std::vector<Dataset> datasets;
    auto& utils = *m_engine.pUtils();
    const auto map = m_manager ? m_manager->pMap() : nullptr;
    const std::string path = workspace->PathName();
    for (const auto& definition : layers) {
        if (!definition)
            continue;
        Dataset dataset{definition, nullptr};
        const std::string name = definition->Name();
        if (auto layer = map ? utils.GetpLayerByDatasetName(*map, name, path) : nullptr) {
            definition->SetpLayer(layer);
            // The layer's class is opened again through the given workspace, because edits must go
            // through the workspace of the session. The class's own name is used, as the layer may
            // be found under another one.
            dataset.table = utils.OpenFeatureClass(
                workspace, FeatureClassOf(*layer) ? FeatureClassOf(*layer)->Name() : name);
        } else if (auto featureClass = utils.OpenFeatureClass(workspace, name)) {
            auto newLayer = FeatureLayerOn(*featureClass, name);
            if (bAddClasses && map) {
                newLayer->SetVisible(false);
                map->AddLayer(newLayer);
            }
            definition->SetpLayer(newLayer);
            dataset.table = featureClass;
        } else if (auto table = utils.OpenTable(workspace, name)) {
            // A table the map already holds is reused, so repeated runs do not add it again.
            // Without a map the definition gets the table itself.
            auto standalone = map ? utils.GetpTable(*map, name, 10, path) : nullptr;
            if (!standalone && map) {
                standalone = StandaloneTableOn(*table);
                map->AddTable(standalone);
            }
            definition->SetpTable(standalone ? platform::com::ObjectPtr(standalone)
                                             : platform::com::ObjectPtr(table));
            dataset.table = table;
        } else {
            definition->SetpTable(nullptr);
        }
        datasets.push_back(dataset);
    }
    return datasets;
}

std::shared_ptr<gdb::Table>
IdentifierRun::CrossReferenceTable(framework::QvLayer& definition,
                                   const std::shared_ptr<gdb::Workspace>& workspace)
{
    auto table = m_engine.pUtils()->OpenTable(workspace, definition.Name());
    const auto map = m_manager ? m_manager->pMap() : nullptr;
    if (table && map &&
        !m_engine.pUtils()->GetpTable(*map, definition.Name(), 10, workspace->PathName()))
        map->AddTable(StandaloneTableOn(*table));
    return table;
}

// A null table leaves both positions at -1 and so ends in the same message as a missing field.
// Both outputs are set even when the answer is false.
bool IdentifierRun::CrossReferenceFields(const gdb::Table* table, int& newIndex, int& oldIndex)
{
    const auto& context = Shuttleway9Context::Instance();
    newIndex = table ? table->FindField(context.m_sUniqueIDField) : -1;
    oldIndex = table ? table->FindField(context.m_sUniqueIDFieldOrg) : -1;
    if (newIndex >= 0 && oldIndex >= 0)
        return true;
    modConst::Message("Fields: " + context.m_sUniqueIDField + " or " + context.m_sUniqueIDFieldOrg +
                      modConst::kCrLf + "does not exist in " + context.m_sXRefTableName +
                      " table.");
    return false;
}

void IdentifierRun::StartEditing(const std::shared_ptr<gdb::Workspace>& workspace)
{
    m_workspace = workspace;
    const auto app = m_manager ? m_manager->pApp() : nullptr;
    if (app) {
        m_editor = std::dynamic_pointer_cast<host::Editor>(
            app->FindExtensionByCLSID(platform::com::ClassId::FromProgId(host::Editor::kProgId)));
        m_idManager = platform::outside::FindUniqueIdMgr(*app);
    }
    if (m_idManager)
        m_idManager->SetDisabled(true);
    if (!m_editor)
        throw platform::Error(91, "Shuttleway9", "The host's editor is not found.");
    m_engine.StartEditor(m_editor.get(), workspace);
    // Set only once StartEditor has returned; if it throws, the destructor does not try to stop a
    // session that never began.
    m_editing = true;
}

bool IdentifierRun::Progress(std::int64_t number, const std::function<std::string()>& text)
{
    // True for rows 1, 1001, 2001 and so on, so the first row already shows a status; between them
    // neither text nor the cancel tracker is called.
    if (number % 1000 != 1)
        return true;
    if (m_manager)
        m_manager->SetMsg(text());
    if (auto app = host::Application::Running())
        return app->GetCancelTracker().Continue();
    return true;
}

void IdentifierRun::Finish()
{
    if (m_idManager)
        m_idManager->SetDisabled(false);
    if (m_editing)
        m_engine.StopEditor(m_editor.get(), m_workspace, true);
    // Cleared after the save. If StopEditor throws, the flag is still set and the destructor
    // discards the session.
    m_editing = false;
}

std::int16_t IdentifierRun::NotDone(std::int16_t result, bool cancelled)
{
    m_engine.m_cancelled = cancelled;
    try {
        // Exceptions are swallowed because the destructor calls this too, and so that the manager
        // is switched on again below even when stopping fails.
        if (m_editing)
            m_engine.StopEditor(m_editor.get(), m_workspace, false);
    } catch (const std::exception&) {
        // the run's own end discards what is left
    }
    m_editing = false;
    if (m_idManager)
        m_idManager->SetDisabled(false);
    return result;
}

} // namespace exchange
