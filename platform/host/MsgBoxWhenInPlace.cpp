#include "platform/host/MsgBoxWhenInPlace.h"

#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"

namespace platform::host
{

void MsgBoxWhenInPlace(const std::string& prompt, int style, const std::string& title)
{
    const ui::MessageBoxRequest request{prompt, title, style};
    // Where work is in place for good already (outside the run, or kept at a checkpoint), the
    // run cannot end with everything as it was: an answer that does not fit fails nothing, and
    // the run says so when done.
    const auto settle = [request](sys::OutputRun& run) {
        if (!run.KeptSoFar()) {
            ui::ActiveDriver().SettleMessageBox(request, false);
        } else if (const auto misfit = ui::ActiveDriver().SettleMessageBox(request, true)) {
            run.Warn(*misfit);
        }
    };
    if (sys::OutputRun* run = sys::OutputRun::Current()) {
        sys::OutputRun::WhenInPlace([=] { ui::MsgBox(prompt, style, title); },
                                    [=] { settle(*run); });
        return;
    }
    if (sys::OutputRun* run = sys::OutputRun::Reported())
        if (const auto misfit = ui::ActiveDriver().SettleMessageBox(request, true))
            run->Warn(*misfit);
    ui::MsgBox(prompt, style, title);
}

} // namespace platform::host
