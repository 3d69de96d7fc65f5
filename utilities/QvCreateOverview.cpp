#include "utilities/QvCreateOverview.h"

#include "platform/host/Application.h"
#include "platform/host/OverviewWindow.h"
#include "platform/host/Symbol.h"

namespace utilities
{

void QvCreateOverview::OnClick()
{
    if (App())
        SetOverviewSymbol(*App());
}

void SetOverviewSymbol(const platform::host::Application& application)
{
    if (!platform::host::HasOverviewWindow(application))
        return;
    const auto overview = platform::host::OverviewWindowOf(application);
    platform::host::Color red;
    red.red = 255;
    const auto outline = platform::host::Symbol::SimpleLine(red, 1);
    overview->SetAreaOfInterestSymbol(
        platform::host::Symbol::SimpleFill(platform::host::Color{}, 1, outline));
}

} // namespace utilities
