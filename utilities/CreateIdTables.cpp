/*
 * Opens the window for a workspace's identifier tables from a menu click, handing it the
 * application, the framework and a help request titled from the framework's resources.
 */
#include "utilities/CreateIdTables.h"

#include "framework/ProgWorkMgr.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "utilities/Toolgrove9Context.h"
#include "utilities/frmNerinID.h"

namespace utilities
{

void CreateIdTables::OnClick()
{
    try {
        const auto window = Toolgrove9Context::Instance().Forms().Default<frmNerinID>();
        UnloadLibraryWindows(window.get());
        const auto framework = FindFramework();
        if (!framework || !App())
            return;
        // A window already on screen is left as it is; init does not run on it again.
        if (window->Visible())
            return;
        auto request = HelpRequest(*framework);
        request.Add(std::string("List Maps"), framework->GetResString(framework::common::E_Title));
        // init comes before Show, so the window has its data when it appears.
        window->init(App(), framework, request);
        window->Show(platform::ui::kModeless);
    } catch (const std::exception& error) {
        EndClickQuietly(error);
    }
}

} // namespace utilities
