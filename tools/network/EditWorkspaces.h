#pragma once

#include <memory>
#include <string>

namespace platform::gdb
{
class FeatureClass;
class Workspace;
} // namespace platform::gdb
namespace platform::host
{
class Application;
class Layer;
} // namespace platform::host

/// Where the network tools reach data: through the workspace object the host's editor edits
/// when it edits that database, so that what they write belongs to the editor's session and
/// what they read includes its edits; through a workspace opened for them otherwise.
namespace tools::network::EditWorkspaces
{

/// The workspace of a path (a file, folder or connection file).
std::shared_ptr<platform::gdb::Workspace> WorkspaceOfPath(const platform::host::Application* app,
                                                          const std::string& path);
/// The workspace of a feature layer's data.
std::shared_ptr<platform::gdb::Workspace> WorkspaceOfLayer(const platform::host::Application* app,
                                                           const platform::host::Layer& layer);
/// The feature class a feature layer shows; throws platform::Error naming the layer when it
/// cannot be opened.
std::shared_ptr<platform::gdb::FeatureClass>
FeatureClassOfLayer(const platform::host::Application* app, const platform::host::Layer& layer);
/// A workspace object on the same database that the editor edits, when it does; else the one
/// given.
std::shared_ptr<platform::gdb::Workspace>
EditedOrSame(const platform::host::Application* app,
             const std::shared_ptr<platform::gdb::Workspace>& workspace);

} // namespace tools::network::EditWorkspaces
