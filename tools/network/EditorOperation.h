#pragma once

#include <memory>
#include <string>

namespace platform::gdb
{
class Workspace;
}
namespace platform::host
{
class Application;
class Editor;
} // namespace platform::host

namespace tools::network
{

/// One edit operation of the host's editor for the writes of one run. It starts editing the
/// workspace through modUtilsGeneral::StartEditingWorkspace unless the editor edits it already
/// (the user's session), then starts the operation. Stop ends the operation under a name and
/// saves the session when the run started it; a session the user had open stays open, with
/// the run's edits in it. Leaving the scope without Stop aborts the operation and discards the
/// run's own session, so that nothing of the run stays in any session; the user's session and
/// its earlier edits stay as they were.
class EditorOperation
{
  public:
    /// Throws the library's framework error from source: 20003 "Could Not Edit <path>" when
    /// the workspace cannot be edited (or the host has no editor), 20000 "Operation cancelled
    /// by the user" when the user cancelled the question about another workspace's edits.
    EditorOperation(platform::host::Application& app,
                    const std::shared_ptr<platform::gdb::Workspace>& workspace,
                    const std::string& source);
    ~EditorOperation();
    EditorOperation(const EditorOperation&) = delete;
    EditorOperation& operator=(const EditorOperation&) = delete;

    /// The workspace object the editor edits: classes written in the operation are opened from
    /// it.
    const std::shared_ptr<platform::gdb::Workspace>& Workspace() const noexcept
    {
        return m_workspace;
    }
    bool OwnSession() const noexcept { return m_ownSession; }
    void Stop(const std::string& name);

  private:
    std::shared_ptr<platform::host::Editor> m_editor;
    std::shared_ptr<platform::gdb::Workspace> m_workspace;
    bool m_ownSession = false;
    bool m_open = false;
};

} // namespace tools::network
