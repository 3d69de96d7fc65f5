#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::gdb
{
class Workspace;
}

namespace platform::network
{

class GeometricNetwork;
class NetworkWorkspace;

/// The one NetworkWorkspace of each geodatabase the process works with, by the database's
/// identity (host::WorkspaceIdentity): the commands, the network look-ups and the analysis
/// extension share it, so that they see one set of network objects that follows the edits.
/// It observes the object of the database handed in last (Of, Follow), unless the one it
/// observes is being edited: the editor's writes then reach the networks in its session, and a
/// run's writes and their discard reach them through the run's object. Only the
/// user-interface thread uses it.
class NetworkWorkspaces
{
  public:
    static NetworkWorkspaces& Instance();

    /// Forgets every network workspace (the host at its end; tests between cases).
    void Reset();

    /// The network workspace of the workspace's database, made on first use. Throws as
    /// NetworkWorkspace does (kNotSupported for a shapefile folder).
    std::shared_ptr<NetworkWorkspace> Of(const std::shared_ptr<gdb::Workspace>& workspace);
    /// The network workspace of the database, or nullptr when none was made.
    std::shared_ptr<NetworkWorkspace> Find(const gdb::Workspace& workspace) const;
    /// The network workspace whose catalog holds that network object, or nullptr.
    std::shared_ptr<NetworkWorkspace> Holding(const GeometricNetwork& network) const;
    /// A workspace object an editor started to edit: the network workspace of its database
    /// (when one was made) observes it from now on.
    void Follow(const std::shared_ptr<gdb::Workspace>& edited);

  private:
    NetworkWorkspaces() = default;

    struct Entry {
        std::string identity;
        std::shared_ptr<NetworkWorkspace> networks;
    };

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace platform::network
