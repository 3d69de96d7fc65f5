#pragma once

#include "platform/gdb/Workspace.h"

#include <exception>
#include <memory>
#include <string>

namespace tools::shell
{

/// One edit operation of a workspace for the writes of one procedure. A workspace that is
/// already being edited only gets the operation; otherwise the scope starts a session of its
/// own. Commit stops the operation under its name (and saves the scope's own session);
/// leaving the scope without Commit aborts the operation and discards only the scope's own
/// session, so the caller's session and its earlier edits stay as they were.
class WorkspaceEditScope
{
  public:
    explicit WorkspaceEditScope(std::shared_ptr<platform::gdb::Workspace> workspace);
    ~WorkspaceEditScope();
    WorkspaceEditScope(const WorkspaceEditScope&) = delete;
    WorkspaceEditScope& operator=(const WorkspaceEditScope&) = delete;

    void Commit(const std::string& operationName);
    bool StartedSession() const noexcept { return m_ownSession; }

  private:
    std::shared_ptr<platform::gdb::Workspace> m_workspace;
    bool m_ownSession = false;
    bool m_inOperation = false;
};

/// The number a procedure's error trap returns: that of the framework error the library raised
/// last (which it then forgets), else the number of the error in flight.
std::int32_t TrappedNumber(std::exception_ptr error);

} // namespace tools::shell
