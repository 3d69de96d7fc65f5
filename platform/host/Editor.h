#pragma once

#include "platform/com/ClassId.h"
#include "platform/host/IExtension.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::com
{
class ComponentRegistry;
}
namespace platform::gdb
{
class EditOperation;
class EditSession;
class Workspace;
} // namespace platform::gdb

namespace platform::host
{

class Application;
class ComponentCategories;
class Layer;
class Map;

/// Edit states with the codes callers compare against.
enum class EditState { NotEditing = 0, Editing = 1 };

/// What the editor tells its listeners, after the change; every member does nothing unless
/// overridden. What a listener throws reaches the caller of the editor's method, whose change
/// stays done.
class IEditEvents
{
  public:
    virtual ~IEditEvents() = default;
    virtual void OnStartEditing() {}
    /// save tells whether the session's edits were kept.
    virtual void OnStopEditing(bool /*save*/) {}
    /// An edit operation was stopped or aborted: the edited data may differ.
    virtual void OnChange() {}
    virtual void OnCurrentLayerChanged() {}
};

/// The host's editor: an extension started with the host that edits one workspace at a time.
/// The session is an edit session of the workspace (a transaction), each operation an edit
/// operation (a savepoint), so a run that fails or is discarded leaves the stored data as it
/// was. Writes belong to the session only when they go through the workspace object the editor
/// holds (EditWorkspace): another object opened on the same path is another connection.
///
/// The system finds it by the class id of "korvaneEditor.Editor" or of its older form
/// "korvaneCore.editor". Errors are platform::Error naming the workspace or the layer.
class Editor final : public IExtension
{
  public:
    static constexpr const char* kProgId = "korvaneEditor.Editor";
    static constexpr const char* kOldProgId = "korvaneCore.editor";

    Editor();
    ~Editor() override;

    std::string Name() override { return "Editor"; }
    /// Keeps the application (its focus map holds the layers the editor targets).
    void Startup(const com::ObjectPtr& initializationData) override;
    /// Discards a session still running, as stopping without saving does.
    void Shutdown() override;

    EditState GetEditState() const;
    /// The workspace being edited, or nothing.
    std::shared_ptr<gdb::Workspace> EditWorkspace() const;
    /// True while the editor edits this workspace or another object opened on the same one.
    bool IsEditing(const gdb::Workspace& workspace) const;

    /// Starts a session on the workspace. Throws when the editor already edits one (stop it
    /// first) or the workspace refuses; nothing changes then. The first editable feature layer
    /// of the focus map becomes the target layer.
    void StartEditing(const std::shared_ptr<gdb::Workspace>& workspace, bool withUndo = false);
    /// Ends the session, saving or discarding its edits. An operation still open is aborted
    /// first: only stopped operations are saved. Throws when not editing.
    void StopEditing(bool saveEdits);
    /// True when the session has written something not saved yet.
    bool HasEdits() const;

    /// Operations nest; each needs the session. Stop and Abort end the innermost one the editor
    /// opened and throw when none is open.
    void StartOperation();
    void StopOperation(const std::string& menuText = "");
    void AbortOperation();
    bool IsInOperation() const;
    /// The names of the operations stopped in this session, in order.
    std::vector<std::string> OperationNames() const;

    /// The layer new features go to, and their subtype; nothing while not editing.
    std::shared_ptr<Layer> CurrentLayer() const;
    int CurrentSubtype() const { return m_currentSubtype; }
    /// Throws when the layer is not editable (IsEditable); nothing clears the target.
    void SetCurrentLayer(const std::shared_ptr<Layer>& layer, int subtype = 0);
    /// The first top-level layer of the focus map with exactly that name becomes the target;
    /// false, with the target unchanged, when there is none or it is not editable.
    bool SetCurrentLayerByName(std::string_view layerName, int subtype = 0);
    /// A feature layer whose feature class lives in the workspace being edited.
    bool IsEditable(const Layer& layer) const;
    /// The map whose layers the editor targets: the focus map of the application it runs in;
    /// nothing before Startup or without a document.
    std::shared_ptr<Map> FocusMap() const;

    /// The editor's extensions: those added here, then the host's running extensions (the
    /// unique-identifier manager among them). Nothing when none has the class id.
    com::ObjectPtr FindExtension(const com::ClassId& classId) const;
    void AddExtension(const com::ClassId& classId, com::ObjectPtr extension);

    void Connect(std::shared_ptr<IEditEvents> listener);
    void Disconnect(const std::shared_ptr<IEditEvents>& listener);

  private:
    /// Drops what the workspace ended behind the editor's back (a caller that stopped the
    /// session or an operation on the workspace itself).
    void Settle() const;
    void RequireSession(std::string_view action) const;
    void Notify(void (IEditEvents::*event)());
    void NotifyStop(bool saved);
    std::shared_ptr<Layer> FirstEditableLayer() const;

    std::weak_ptr<Application> m_application;
    mutable std::shared_ptr<gdb::Workspace> m_workspace;
    mutable std::unique_ptr<gdb::EditSession> m_session;
    mutable std::vector<std::unique_ptr<gdb::EditOperation>> m_operations;
    mutable std::shared_ptr<Layer> m_currentLayer;
    int m_currentSubtype = 0;
    std::vector<std::pair<com::ClassId, com::ObjectPtr>> m_extensions;
    std::vector<std::weak_ptr<IEditEvents>> m_listeners;
};

/// The identity of a workspace: its kind with its absolute, normalised file or folder, or for a
/// multi-user database the server, port, database and schema of its connection. Two objects
/// opened on the same data have the same identity; "" when the path cannot be read.
std::string WorkspaceIdentity(const gdb::Workspace& workspace);
/// The same for a workspace path (a layer's data source, say), without opening it.
std::string WorkspaceIdentity(std::string_view path);
bool IsSameWorkspace(const gdb::Workspace& a, const gdb::Workspace& b);

/// Registers the editor under both ProgIDs and files it among the extensions the host starts.
void RegisterEditor(com::ComponentRegistry& registry, ComponentCategories& categories);

/// The application's running editor, found by the class id of either ProgID; nothing when the
/// host runs none.
std::shared_ptr<Editor> FindEditor(const Application& application);

/// The workspace object writes to a workspace go through: while the application's editor edits
/// that workspace, the editor's own object (another object opened on it is another connection,
/// whose writes would lie outside the user's session and wait for its lock); otherwise the one
/// given (also without an application or editor).
std::shared_ptr<gdb::Workspace> WorkspaceToWrite(const Application* application,
                                                 std::shared_ptr<gdb::Workspace> workspace);

} // namespace platform::host
