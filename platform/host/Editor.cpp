/*
 * Runs one edit session at a time on one workspace, with a stack of open edit operations inside
 * it, and tells listeners when the session or its edits change. The workspace can also end a
 * session or operation by itself, so methods call Settle before they trust the editor's own state.
 * Layers are matched to the edited workspace by an identity string, not by object, because the
 * same data can be opened more than once. The free functions at the end register the editor, find
 * it in an application and pick the workspace object to write through.
 */
#include "platform/host/Editor.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace platform::host
{

namespace
{

constexpr const char* kSource = "platform.host.Editor";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string FileIdentity(gdb::WorkspaceKind kind, const std::string& path)
{
    // Callers open a workspace by relative, absolute or linked paths alike; the file system
    // decides which name is the real one.
    std::error_code error;
    // Links are resolved for the part of the path that exists, so a path to a missing file still
    // gets an identity. If the file system reports an error, the path is only tidied as text.
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
    if (error) {
        resolved = std::filesystem::absolute(path).lexically_normal();
    }
    // The kind goes in front so that the same path opened as two kinds of workspace gives two
    // identities.
    return std::to_string(static_cast<int>(kind)) + ":" + gdb::NormalisePath(resolved.string());
}

std::string ConnectionIdentity(const gdb::ConnectionFile& connection)
{
    // The user is left out: whoever connects, one schema of one database is one set of data.
    return "2:" + Lower(connection.host) + ":" + std::to_string(connection.port) + "/" +
           connection.database + "/" + connection.schema;
}

std::string Describe(const gdb::Workspace& workspace) { return "\"" + workspace.PathName() + "\""; }

} // namespace

// Must build the same text as the overload for paths, since IsEditable compares a result of one
// with a result of the other.
std::string WorkspaceIdentity(const gdb::Workspace& workspace)
{
    if (const gdb::ConnectionFile* connection = workspace.Connection()) {
        return ConnectionIdentity(*connection);
    }
    return FileIdentity(workspace.Kind(), workspace.PathName());
}

// An empty result means "no workspace", not an identity: test for it before comparing, or two
// unreadable sources would look the same.
std::string WorkspaceIdentity(std::string_view path)
{
    if (path.empty()) {
        return {};
    }
    switch (gdb::WorkspaceKindOfPath(path)) {
    case gdb::WorkspaceKind::PersonalGeodatabase:
        return FileIdentity(gdb::WorkspaceKind::PersonalGeodatabase,
                            gdb::PersonalGeodatabaseFile(path));
    case gdb::WorkspaceKind::MultiUserDatabase:
        try {
            return ConnectionIdentity(gdb::ConnectionFile::Read(gdb::NormalisePath(path)));
        } catch (const platform::Error&) {
            return {}; // an unreadable connection file names no workspace we could edit
        }
    case gdb::WorkspaceKind::ShapefileFolder:
        break;
    }
    return FileIdentity(gdb::WorkspaceKind::ShapefileFolder, gdb::NormalisePath(path));
}

bool IsSameWorkspace(const gdb::Workspace& a, const gdb::Workspace& b)
{
    return &a == &b || WorkspaceIdentity(a) == WorkspaceIdentity(b);
}

Editor::Editor() = default;

Editor::~Editor()
{
    // Operations go before the session they belong to; the session discards what is left.
    m_operations.clear();
    m_session.reset();
}

void Editor::Startup(const com::ObjectPtr& initializationData)
{
    // The application is held weakly, so the editor does not keep it alive. An object of another
    // type leaves the pointer empty, and the methods that look for a map or an application
    // extension then find nothing.
    m_application = std::dynamic_pointer_cast<Application>(initializationData);
}

void Editor::Shutdown()
{
    // Settled first because StopEditing throws when the session has already ended. The listeners
    // are cleared last so that they still hear OnStopEditing.
    Settle();
    if (m_session) {
        StopEditing(false);
    }
    m_listeners.clear();
}

// Brings the editor in line with its workspace: if the workspace is no longer being edited, the
// whole session state is dropped, and if it has no open operation, the held operations are. It
// runs from const getters, so even a query can change these members.
void Editor::Settle() const
{
    if (!m_session) {
        return;
    }
    if (!m_workspace->IsBeingEdited()) {
        // Operations are released before their session, in the same order as in the destructor.
        m_operations.clear();
        m_session.reset();
        m_workspace.reset();
        m_currentLayer.reset();
        return;
    }
    if (!m_workspace->IsInEditOperation()) {
        m_operations.clear();
    }
}

void Editor::RequireSession(std::string_view action) const
{
    Settle();
    if (!m_session) {
        throw Error(errors::kInvalidArgument, kSource,
                    "The editor cannot " + std::string(action) + ": it is not editing.");
    }
}

EditState Editor::GetEditState() const
{
    Settle();
    return m_session ? EditState::Editing : EditState::NotEditing;
}

std::shared_ptr<gdb::Workspace> Editor::EditWorkspace() const
{
    Settle();
    return m_workspace;
}

bool Editor::IsEditing(const gdb::Workspace& workspace) const
{
    Settle();
    return m_workspace && IsSameWorkspace(*m_workspace, workspace);
}

void Editor::StartEditing(const std::shared_ptr<gdb::Workspace>& workspace, bool withUndo)
{
    if (!workspace) {
        throw Error(errors::kInvalidArgument, kSource, "The editor needs a workspace to edit.");
    }
    Settle();
    if (m_session) {
        throw Error(errors::kInvalidArgument, kSource,
                    "The editor is already editing " + Describe(*m_workspace) +
                        "; stop editing it before editing " + Describe(*workspace) + ".");
    }
    // The session is made before any other member is set, so if this throws the editor is still
    // not editing.
    m_session = std::make_unique<gdb::EditSession>(workspace, withUndo);
    m_workspace = workspace;
    // Needs both the session and the workspace in place: the search asks IsEditable, which calls
    // Settle, and that uses the workspace as soon as a session exists.
    m_currentLayer = FirstEditableLayer();
    m_currentSubtype = 0;
    Notify(&IEditEvents::OnStartEditing);
}

void Editor::StopEditing(bool saveEdits)
{
    RequireSession("stop editing");
    // Open operations are aborted, newest first, even when the edits are to be saved; only
    // operations already stopped can be part of the save.
    while (!m_operations.empty()) {
        m_operations.back()->Abort();
        m_operations.pop_back();
    }
    // Whatever the outcome, the session is over: a failed save leaves the stored data as it was.
    auto session = std::move(m_session);
    // Cleared before saving, so the editor reports NotEditing even when Save throws; in that case
    // the exception goes to the caller and OnStopEditing is not sent.
    m_workspace.reset();
    m_currentLayer.reset();
    m_currentSubtype = 0;
    if (saveEdits) {
        session->Save();
    } else {
        session->Discard();
    }
    NotifyStop(saveEdits);
}

bool Editor::HasEdits() const
{
    Settle();
    return m_session && m_workspace->HasEdits();
}

void Editor::StartOperation()
{
    RequireSession("start an edit operation");
    // Operations nest: each start pushes one, and StopOperation and AbortOperation act on the
    // newest.
    m_operations.push_back(std::make_unique<gdb::EditOperation>(m_workspace));
}

void Editor::StopOperation(const std::string& menuText)
{
    RequireSession("stop an edit operation");
    if (m_operations.empty()) {
        throw Error(errors::kInvalidArgument, kSource,
                    "No edit operation is open on " + Describe(*m_workspace) + ".");
    }
    // Taken off the stack first, so it is gone from the editor even if Stop throws, and a listener
    // that asks IsInOperation during OnChange no longer counts it.
    auto operation = std::move(m_operations.back());
    m_operations.pop_back();
    operation->Stop(menuText);
    Notify(&IEditEvents::OnChange);
}

void Editor::AbortOperation()
{
    RequireSession("abort an edit operation");
    if (m_operations.empty()) {
        throw Error(errors::kInvalidArgument, kSource,
                    "No edit operation is open on " + Describe(*m_workspace) + ".");
    }
    auto operation = std::move(m_operations.back());
    m_operations.pop_back();
    operation->Abort();
    Notify(&IEditEvents::OnChange);
}

bool Editor::IsInOperation() const
{
    Settle();
    return !m_operations.empty();
}

std::vector<std::string> Editor::OperationNames() const
{
    Settle();
    return m_workspace ? m_workspace->OperationNames() : std::vector<std::string>{};
}

std::shared_ptr<Layer> Editor::CurrentLayer() const
{
    Settle();
    return m_currentLayer;
}

void Editor::SetCurrentLayer(const std::shared_ptr<Layer>& layer, int subtype)
{
    if (!layer || !IsEditable(*layer)) {
        throw Error(errors::kInvalidArgument, kSource,
                    "The layer \"" + (layer ? layer->Name() : std::string("Nothing")) +
                        "\" is not editable.");
    }
    // Compared before the members are overwritten; choosing the same layer and subtype again sends
    // no event.
    const bool changed = layer != m_currentLayer || subtype != m_currentSubtype;
    m_currentLayer = layer;
    m_currentSubtype = subtype;
    if (changed) {
        Notify(&IEditEvents::OnCurrentLayerChanged);
    }
}

bool Editor::SetCurrentLayerByName(std::string_view layerName, int subtype)
{
    const auto application = m_application.lock();
    const auto map = application ? application->Document()->FocusMap() : nullptr;
    if (!map) {
        return false;
    }
    for (const auto& layer : map->Layers()) {
        // The first layer of that name decides. If it is not editable the answer is false, even
        // when a later layer has the same name.
        if (layer->Name() == layerName) {
            if (!IsEditable(*layer)) {
                return false;
            }
            SetCurrentLayer(layer, subtype);
            return true;
        }
    }
    return false;
}

// A layer is editable when a session is open, it is a feature layer, its source is the edited
// workspace, and that workspace lists its dataset as a feature class.
bool Editor::IsEditable(const Layer& layer) const
{
    Settle();
    if (!m_session || layer.Kind() != LayerKind::Feature) {
        return false;
    }
    // Works from the recorded path, so the layer's own data need not be opened; for a connection
    // file this reads the file on each call.
    const std::string identity = WorkspaceIdentity(layer.Source().workspace);
    if (identity.empty() || identity != WorkspaceIdentity(*m_workspace)) {
        return false;
    }
    try {
        return m_workspace->FindDataset(layer.Source().dataset, gdb::DatasetType::FeatureClass, "*")
            .has_value();
    } catch (const platform::Error&) {
        return false; // a workspace that cannot list its classes offers none to edit
    }
}

std::shared_ptr<Map> Editor::FocusMap() const
{
    const auto application = m_application.lock();
    const auto document = application ? application->Document() : nullptr;
    return document ? document->FocusMap() : nullptr;
}

std::shared_ptr<Layer> Editor::FirstEditableLayer() const
{
    const auto application = m_application.lock();
    const auto map = application ? application->Document()->FocusMap() : nullptr;
    if (!map) {
        return nullptr;
    }
    // The first match in the map's own order wins; null when there is none, which leaves a new
    // session without a current layer.
    for (const auto& layer : map->AllLayers()) {
        if (IsEditable(*layer)) {
            return layer;
        }
    }
    return nullptr;
}

com::ObjectPtr Editor::FindExtension(const com::ClassId& classId) const
{
    // The editor's own extensions come before the application's, so one added here hides an
    // application extension with the same class id.
    for (const auto& [id, extension] : m_extensions) {
        if (id == classId) {
            return extension;
        }
    }
    const auto application = m_application.lock();
    return application ? application->FindExtensionByCLSID(classId) : nullptr;
}

void Editor::AddExtension(const com::ClassId& classId, com::ObjectPtr extension)
{
    if (!extension) {
        throw Error(errors::kInvalidArgument, kSource, "The editor cannot hold Nothing.");
    }
    // Class ids are not checked for repeats; FindExtension returns the one added first.
    m_extensions.emplace_back(classId, std::move(extension));
}

void Editor::Connect(std::shared_ptr<IEditEvents> listener)
{
    if (listener) {
        // Held weakly: the caller has to keep the listener alive. One connected twice is called
        // twice for each event.
        m_listeners.push_back(listener);
    }
}

void Editor::Disconnect(const std::shared_ptr<IEditEvents>& listener)
{
    // Removes every entry of this listener and, in passing, those whose listener no longer exists.
    std::erase_if(m_listeners, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held == listener;
    });
}

void Editor::Notify(void (IEditEvents::*event)())
{
    // Works on a copy, so a listener may connect or disconnect during the event without upsetting
    // the loop. One disconnected midway is still called if it is alive.
    const auto listeners = m_listeners;
    for (const auto& weak : listeners) {
        if (auto listener = weak.lock()) {
            ((*listener).*event)();
        }
    }
}

void Editor::NotifyStop(bool saved)
{
    // Same copy as in Notify, which cannot serve here because its events take no argument.
    const auto listeners = m_listeners;
    for (const auto& weak : listeners) {
        if (auto listener = weak.lock()) {
            listener->OnStopEditing(saved);
        }
    }
}

void RegisterEditor(com::ComponentRegistry& registry, ComponentCategories& categories)
{
    registry.Register(Editor::kProgId, [] { return com::ObjectPtr(std::make_shared<Editor>()); });
    registry.AddAlias(Editor::kOldProgId, Editor::kProgId);
    // Filing the ProgID as an extension is what makes the host create an editor when it starts;
    // registering alone only makes it possible.
    categories.Add(ComponentCategories::kExtensions, Editor::kProgId);
}

std::shared_ptr<Editor> FindEditor(const Application& application)
{
    // The extension may be known by the class id of either ProgID, so both are tried, the current
    // one first.
    for (const char* progId : {Editor::kProgId, Editor::kOldProgId}) {
        if (auto found = std::dynamic_pointer_cast<Editor>(
                application.FindExtensionByCLSID(com::ClassId::FromProgId(progId)))) {
            return found;
        }
    }
    return nullptr;
}

// When the editor is editing the same data, its own workspace object is returned in place of the
// caller's, so that writes become part of the open session. Otherwise the caller's workspace comes
// back unchanged, null included.
std::shared_ptr<gdb::Workspace> WorkspaceToWrite(const Application* application,
                                                 std::shared_ptr<gdb::Workspace> workspace)
{
    if (!application || !workspace)
        return workspace;
    const auto editor = FindEditor(*application);
    if (!editor || !editor->IsEditing(*workspace))
        return workspace;
    auto edited = editor->EditWorkspace();
    // EditWorkspace settles again and may by then return null, hence the fallback.
    return edited ? edited : workspace;
}

} // namespace platform::host
