#include "framework/QvUtilsGen.h"
#include "platform/com/Error.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"

#include <optional>

namespace framework
{

bool QvUtilsGen::RemoveAllRecords(const platform::host::Application* pApp,
                                  const std::shared_ptr<platform::gdb::Table>& pTable,
                                  const WorkspacePtr& pWorkSpace, std::string* why) const
{
    try {
        // The caller appends to the table next: it must not believe it empty when it is not.
        if (!ChkEditState(pApp))
            return false;
        if (!pTable)
            return false;
        // The rows are deleted through the table's own workspace, so the session must be there.
        auto workspace = pTable->GetWorkspace() ? pTable->GetWorkspace() : pWorkSpace;
        if (!workspace)
            return false;
        // A session the user has open stays open; only the deletion is undone when it fails.
        std::optional<platform::gdb::EditSession> session;
        if (!workspace->IsBeingEdited())
            session.emplace(workspace, false);
        platform::gdb::EditOperation operation(workspace);
        pTable->DeleteRows();
        operation.Stop("Records deleted");
        if (session)
            session->Save();
        return true;
    } catch (const std::exception& error) {
        if (why) {
            const auto* known = dynamic_cast<const platform::Error*>(&error);
            *why = known ? known->Description() : std::string(error.what());
        }
        return false;
    }
}

std::string QvUtilsGen::RecordsNotRemovedText(std::string_view tableName, std::string_view why)
{
    std::string text = "The records of " + std::string(tableName) + " were not removed";
    while (!why.empty() && why.back() == '.')
        why.remove_suffix(1);
    if (!why.empty())
        text += ": " + std::string(why);
    return text + ".";
}

} // namespace framework
