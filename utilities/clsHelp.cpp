#include "utilities/clsHelp.h"

#include "framework/ProgWorkMgr.h"
#include "platform/host/Application.h"
#include "utilities/modToolgrove.h"

namespace utilities
{

void clsHelp::OnClick()
{
    try {
        UnloadLibraryWindows();
        const auto framework = FindFramework();
        if (!framework)
            return;
        const auto& app = framework->pApp();
        modToolgrove::ShowConfigHelp(framework.get(), "", app ? app->hWnd() : 0);
    } catch (const std::exception& error) {
        EndClickQuietly(error);
    }
}

} // namespace utilities
