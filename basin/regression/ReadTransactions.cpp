/*
 * Opens one edit session per distinct eligible workspace and discards them all in End, which the
 * destructor also calls.
 */
#include "basin/regression/ReadTransactions.h"

#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"

#include <algorithm>

namespace basin::regression
{

ReadTransactions::ReadTransactions(
    const std::vector<std::shared_ptr<platform::gdb::Workspace>>& read)
{
    std::vector<platform::gdb::Workspace*> held;
    for (const auto& workspace : read) {
        // Comparing raw pointers gives a workspace listed twice a single session: A, B, A opens at
        // most two.
        if (!workspace || workspace->Kind() == platform::gdb::WorkspaceKind::ShapefileFolder ||
            workspace->IsBeingEdited() ||
            std::find(held.begin(), held.end(), workspace.get()) != held.end())
            continue;
        try {
            m_sessions.push_back(std::make_unique<platform::gdb::EditSession>(workspace));
            // Reached only once the session has opened, so a repeated workspace whose first
            // attempt threw is tried again.
            held.push_back(workspace.get());
        } catch (const std::exception&) {
            // read without one: slower, the same answers
        }
    }
}

ReadTransactions::~ReadTransactions() { End(); }

void ReadTransactions::End() noexcept
{
    for (auto& session : m_sessions)
        try {
            session->Discard();
        } catch (const std::exception&) {
            // nothing was written through it
        }
    // Leaves nothing to discard when the destructor calls End a second time.
    m_sessions.clear();
}

} // namespace basin::regression
