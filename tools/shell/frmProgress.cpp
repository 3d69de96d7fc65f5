#include "tools/shell/frmProgress.h"

#include "tools/shell/Quellith9Context.h"

namespace tools::shell
{

frmProgress::frmProgress() : platform::ui::Form("frmProgress")
{
    SetCaption("Form1");
    SetSize(4560, 1860);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdCancel.Click = [this] {
        Quellith9Context::Instance().bDialogCancelled = true;
        Hide();
    };
    QueryUnload = [](int&, int) { Quellith9Context::Instance().bDialogCancelled = true; };
}

} // namespace tools::shell
