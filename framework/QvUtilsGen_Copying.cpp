#include "framework/QvUtilsGen.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"

#include <optional>

namespace framework
{

bool QvUtilsGen::RemoveAllRecords(const platform::host::Application* pApp,
                                  const std::shared_ptr<platform::gdb::Table>& pTable,
                                  const WorkspacePtr& pWorkSpace) const
{
    try {
        if (!ChkEditState(pApp))
            return true;
        if (!pTable)
            return false;
        auto workspace = pWorkSpace ? pWorkSpace : pTable->GetWorkspace();
        if (!workspace)
            return false;
        std::optional<platform::gdb::EditSession> session;
        if (!workspace->IsBeingEdited())
            session.emplace(workspace, false);
        platform::gdb::EditOperation operation(workspace);
        pTable->DeleteRows();
        operation.Stop("Records deleted");
        if (session)
            session->Save();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace framework
