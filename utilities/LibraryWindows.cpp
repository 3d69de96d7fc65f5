#include "utilities/LibraryWindows.h"

#include "utilities/Toolgrove9Context.h"

namespace utilities
{

platform::ui::CommonDialog& LibraryFileDialog()
{
    const auto window = Toolgrove9Context::Instance().Forms().Default<frmXmlManager>();
    if (!window->IsLoaded())
        window->platform::ui::Form::Load();
    return window->CommonDialog1;
}

void UnloadXmlManagerWindow()
{
    if (const auto window = Toolgrove9Context::Instance().Forms().Find("frmMain"))
        window->Unload();
}

} // namespace utilities
