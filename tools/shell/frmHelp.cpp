#include "tools/shell/frmHelp.h"

namespace tools::shell
{

frmHelp::frmHelp() : platform::ui::Form("frmHelp")
{
    SetCaption("Help");
    SetSize(6360, 4740);
    txtHelp.SetMultiLine(true);
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    OnLoad = [this] { cmdOK.SetTabIndex(0); };
    cmdOK.Click = [this] { Unload(); };
}

} // namespace tools::shell
