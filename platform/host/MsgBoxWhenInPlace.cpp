#include "platform/host/MsgBoxWhenInPlace.h"

#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"

namespace platform::host
{

void MsgBoxWhenInPlace(const std::string& prompt, int style, const std::string& title)
{
    const ui::MessageBoxRequest request{prompt, title, style};
    if (sys::OutputRun::Current()) {
        sys::OutputRun::WhenInPlace([=] { ui::MsgBox(prompt, style, title); },
                                    [=] { ui::ActiveDriver().SettleMessageBox(request, false); });
        return;
    }
    // Work outside the run is in place as it is done: an answer that does not fit takes none of
    // it back, and the run says so when done.
    if (sys::OutputRun* run = sys::OutputRun::Reported())
        if (const auto misfit = ui::ActiveDriver().SettleMessageBox(request, true))
            run->Warn(*misfit);
    ui::MsgBox(prompt, style, title);
}

} // namespace platform::host
