/*
 * Groups the edits of a run over several workspaces. The constructor opens the source through the
 * editor, Writable adds a session for each further workspace it meets, and Commit or the
 * destructor ends them. m_open links the two endings: it stays true until Commit has finished, so
 * a throw on the way there leaves the destructor to discard what is still open.
 */
#include "basin/regression/WatershedRemovalEdits.h"

#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"

namespace basin::regression
{

namespace gdb = platform::gdb;

struct WatershedRemovalEdits::Session {
    explicit Session(std::shared_ptr<gdb::Workspace> ws)
        : workspace(std::move(ws)), session(workspace), operation(workspace)
    {
    }
    // Members are built in this order and destroyed in reverse: session and operation are made
    // from workspace, and the operation ends before its session.
    std::shared_ptr<gdb::Workspace> workspace;
    gdb::EditSession session;
    gdb::EditOperation operation;
};

WatershedRemovalEdits::WatershedRemovalEdits(std::shared_ptr<platform::host::Editor> editor,
                                             const std::shared_ptr<gdb::Workspace>& source)
    : m_editor(std::move(editor))
{
    m_editor->StartEditing(source);
    try {
        m_editor->StartOperation();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the editing just
        // started is ended here.
        m_editor->StopEditing(false);
        throw;
    }
    m_source = m_editor->EditWorkspace();
}

WatershedRemovalEdits::~WatershedRemovalEdits()
{
    if (m_open)
        Discard();
}

std::shared_ptr<gdb::FeatureClass>
WatershedRemovalEdits::Writable(const platform::host::Layer& layer)
{
    const auto opened = gdb::Workspace::Open(layer.Source().workspace);
    if (platform::host::IsSameWorkspace(*opened, *m_source))
        return m_source->OpenFeatureClass(layer.Source().dataset);
    // Two layers of one workspace share a session, since a second layer finds the entry made by
    // the first.
    for (const auto& other : m_others)
        if (platform::host::IsSameWorkspace(*opened, *other->workspace))
            return other->workspace->OpenFeatureClass(layer.Source().dataset);
    m_others.push_back(std::make_unique<Session>(opened));
    return opened->OpenFeatureClass(layer.Source().dataset);
}

void WatershedRemovalEdits::Commit()
{
    for (const auto& other : m_others) {
        // The operation is closed before its session is saved.
        other->operation.Stop("Operation stopped.");
        other->session.Save();
    }
    m_others.clear();
    if (m_editor->HasEdits())
        m_editor->StopOperation("Operation stopped.");
    m_editor->StopEditing(true);
    m_open = false;
}

void WatershedRemovalEdits::Discard() noexcept
{
    m_others.clear(); // each session and operation discards itself
    try {
        if (m_editor->GetEditState() != platform::host::EditState::NotEditing) {
            if (m_editor->IsInOperation() && m_editor->HasEdits())
                m_editor->StopOperation("Operation aborted");
            m_editor->StopEditing(false);
        }
    } catch (const std::exception&) {
        // the session is gone already, and its edits with it
    }
    m_open = false;
}

} // namespace basin::regression
