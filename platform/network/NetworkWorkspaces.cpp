#include "platform/network/NetworkWorkspaces.h"

#include "platform/gdb/Workspace.h"
#include "platform/host/Editor.h"
#include "platform/network/NetworkWorkspace.h"

#include <algorithm>

namespace platform::network
{

NetworkWorkspaces& NetworkWorkspaces::Instance()
{
    static NetworkWorkspaces instance;
    return instance;
}

void NetworkWorkspaces::Reset()
{
    std::vector<Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        entries.swap(m_entries);
    }
    // The network workspaces go outside the lock: they stop observing their workspaces.
}

std::shared_ptr<NetworkWorkspace>
NetworkWorkspaces::Of(const std::shared_ptr<gdb::Workspace>& workspace)
{
    const std::string identity = host::WorkspaceIdentity(*workspace);
    {
        std::lock_guard lock(m_mutex);
        for (Entry& entry : m_entries) {
            if (entry.identity != identity)
                continue;
            // The object handed in last, unless the observed one holds a session: in a run
            // (platform::sys::OutputRun) everyone gets the run's object, whose writes and whose
            // discard the networks must follow.
            const auto& observed = entry.networks->Workspace();
            if (observed != workspace && !observed->IsBeingEdited())
                entry.networks->Observe(workspace);
            return entry.networks;
        }
    }
    // Reading the networks may take a while; the lock is not held meanwhile.
    auto networks = std::make_shared<NetworkWorkspace>(workspace);
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries)
        if (entry.identity == identity)
            return entry.networks;
    m_entries.push_back({identity, networks});
    return networks;
}

std::shared_ptr<NetworkWorkspace> NetworkWorkspaces::Find(const gdb::Workspace& workspace) const
{
    const std::string identity = host::WorkspaceIdentity(workspace);
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries)
        if (entry.identity == identity)
            return entry.networks;
    return nullptr;
}

std::shared_ptr<NetworkWorkspace> NetworkWorkspaces::Holding(const GeometricNetwork& network) const
{
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries) {
        const auto networks = entry.networks->Catalog().Networks();
        if (std::any_of(networks.begin(), networks.end(),
                        [&](const auto& held) { return held.get() == &network; }))
            return entry.networks;
    }
    return nullptr;
}

void NetworkWorkspaces::Follow(const std::shared_ptr<gdb::Workspace>& edited)
{
    if (!edited)
        return;
    const std::string identity = host::WorkspaceIdentity(*edited);
    std::lock_guard lock(m_mutex);
    for (Entry& entry : m_entries)
        if (entry.identity == identity)
            entry.networks->Observe(edited);
}

} // namespace platform::network
