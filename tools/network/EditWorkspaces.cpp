/*
 * Chooses the workspace object through which a database is reached, preferring the one under edit
 * to a newly opened one. Edited supplies the editor's workspace or null, and the look-ups by path
 * and by object compare it with what was asked for. The layer look-ups reduce to the path one, so
 * the choice for them is made there. No result is kept between calls.
 */
#include "tools/network/EditWorkspaces.h"

#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"

namespace tools::network::EditWorkspaces
{

namespace gdb = platform::gdb;

namespace
{

// Null covers a missing application as well as a missing editor, so callers test the result before
// dereferencing it.
std::shared_ptr<gdb::Workspace> Edited(const platform::host::Application* app)
{
    if (!app)
        return nullptr;
    const auto editor = platform::host::FindEditor(*app);
    return editor ? editor->EditWorkspace() : nullptr;
}

} // namespace

std::shared_ptr<gdb::Workspace> WorkspaceOfPath(const platform::host::Application* app,
                                                const std::string& path)
{
    if (const auto edited = Edited(app); edited && platform::host::WorkspaceIdentity(path) ==
                                                       platform::host::WorkspaceIdentity(*edited))
        return edited;
    return gdb::Workspace::Open(path);
}

std::shared_ptr<gdb::Workspace> WorkspaceOfLayer(const platform::host::Application* app,
                                                 const platform::host::Layer& layer)
{
    return WorkspaceOfPath(app, layer.Source().workspace);
}

std::shared_ptr<gdb::FeatureClass> FeatureClassOfLayer(const platform::host::Application* app,
                                                       const platform::host::Layer& layer)
{
    try {
        return WorkspaceOfLayer(app, layer)->OpenFeatureClass(layer.Source().dataset);
    } catch (const platform::Error& e) {
        // The original number is kept, so callers can still tell errors apart by it; exceptions of
        // other types pass through unchanged.
        throw platform::Error(e.Number(), "EditWorkspaces",
                              "The data of the layer " + layer.Name() +
                                  " cannot be opened: " + e.Description());
    }
}

std::shared_ptr<gdb::Workspace> EditedOrSame(const platform::host::Application* app,
                                             const std::shared_ptr<gdb::Workspace>& workspace)
{
    // A null workspace skips the comparison and comes back as null.
    if (const auto edited = Edited(app);
        edited && workspace && platform::host::IsSameWorkspace(*edited, *workspace))
        return edited;
    return workspace;
}

} // namespace tools::network::EditWorkspaces
