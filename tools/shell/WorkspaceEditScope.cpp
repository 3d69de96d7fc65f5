/*
 * Brackets a set of writes in one edit operation, opening an edit session only when the workspace
 * has none, and undoes from the destructor whatever Commit did not finish. Two flags record what
 * is still open, so the destructor touches nothing after a full commit.
 */
#include "tools/shell/WorkspaceEditScope.h"

#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "tools/shell/Quellith9Context.h"

namespace tools::shell
{

WorkspaceEditScope::WorkspaceEditScope(std::shared_ptr<platform::gdb::Workspace> workspace)
    : m_workspace(std::move(workspace))
{
    if (!m_workspace->IsBeingEdited()) {
        m_workspace->StartEditing();
        m_ownSession = true;
    }
    m_workspace->StartEditOperation();
    m_inOperation = true;
}

WorkspaceEditScope::~WorkspaceEditScope()
{
    try {
        if (m_inOperation && m_workspace->IsInEditOperation())
            m_workspace->AbortEditOperation();
        if (m_ownSession && m_workspace->IsBeingEdited())
            m_workspace->StopEditing(false);
    } catch (const std::exception&) {
        // A destructor never throws; the store keeps what it held before the session.
    }
}

void WorkspaceEditScope::Commit(const std::string& operationName)
{
    // Each flag is cleared only after its call returns: if either call throws, the destructor
    // still aborts the operation or discards the session.
    m_workspace->StopEditOperation(operationName);
    m_inOperation = false;
    if (m_ownSession) {
        m_workspace->StopEditing(true);
        m_ownSession = false;
    }
}

std::int32_t TrappedNumber(std::exception_ptr error)
{
    auto& context = Quellith9Context::Instance();
    if (context.lastFrameworkError) {
        // Read before the reset drops the error; left in place, it would answer for the next,
        // unrelated trap.
        const std::int32_t number = context.lastFrameworkError->Number();
        context.lastFrameworkError.reset();
        return number;
    }
    return framework::common::ErrorHandling::TrappedError(error).Number();
}

} // namespace tools::shell
