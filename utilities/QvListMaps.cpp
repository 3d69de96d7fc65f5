#include "utilities/QvListMaps.h"

#include "framework/ProgWorkMgr.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "utilities/Toolgrove9Context.h"
#include "utilities/frmMapViews.h"

namespace utilities
{

void QvListMaps::OnClick()
{
    try {
        UnloadLibraryWindows();
        const auto framework = FindFramework();
        if (!framework)
            return;
        auto request = HelpRequest(*framework);
        request.Add(std::string("List Maps"), framework->GetResString(framework::common::E_Title));
        const auto window = Toolgrove9Context::Instance().Forms().Default<frmMapViews>();
        window->init(Document(), framework, request);
        window->Show(platform::ui::kModeless);
    } catch (const std::exception& error) {
        ShowClickError("QvListMaps", error);
    }
}

} // namespace utilities
