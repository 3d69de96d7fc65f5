/*
 * Wraps a run's writes in one editor operation, with rollback as the default and Stop as the
 * commit. The constructor records whether the session was already the user's, starts editing if
 * needed and opens the operation. That record decides whether Stop and the destructor also end the
 * session.
 */
#include "tools/network/EditorOperation.h"

#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modUtilsGeneral.h"

namespace tools::network
{

EditorOperation::EditorOperation(platform::host::Application& app,
                                 const std::shared_ptr<platform::gdb::Workspace>& workspace,
                                 const std::string& source)
    : m_editor(platform::host::FindEditor(app))
{
    auto& context = shell::Quellith9Context::Instance();
    // The user's session: the editor edits these data already.
    const bool userSession = m_editor &&
                             m_editor->GetEditState() == platform::host::EditState::Editing &&
                             m_editor->IsEditing(*workspace);
    if (!context.pHostApp)
        context.pHostApp = app.shared_from_this();
    // The user's session has to be detected before this call, because afterwards the editor edits
    // the workspace in either case.
    const std::int16_t answer = shell::modUtilsGeneral::StartEditingWorkspace(workspace);
    if (answer == 2)
        context.RaiseFrameworkError(shell::modConst::kErrCancelled, source,
                                    "Operation cancelled by the user");
    if (answer == 0 || !m_editor)
        context.RaiseFrameworkError(shell::modConst::kErrGeneralFailure, source,
                                    "Could Not Edit " + workspace->PathName());
    m_ownSession = !userSession;
    // Taken from the editor, since its object need not be the one passed in.
    m_workspace = m_editor->EditWorkspace();
    m_editor->StartOperation();
    m_open = true;
}

EditorOperation::~EditorOperation()
{
    if (!m_open)
        return;
    // An exception leaving a destructor would end the program, so failures of the rollback are
    // swallowed here.
    try {
        if (m_editor->IsInOperation())
            m_editor->AbortOperation();
        if (m_ownSession && m_editor->GetEditState() == platform::host::EditState::Editing)
            m_editor->StopEditing(false);
    } catch (const std::exception&) {
        // Leaving a failed run: the failure that brought us here is the one reported.
    }
}

void EditorOperation::Stop(const std::string& name)
{
    m_editor->StopOperation(name);
    // Cleared only once StopOperation has returned; if that throws, the destructor still aborts
    // the operation.
    m_open = false;
    if (m_ownSession)
        m_editor->StopEditing(true);
}

} // namespace tools::network
