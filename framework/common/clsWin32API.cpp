#include "framework/common/clsWin32API.h"

#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"

namespace framework::common
{

std::int32_t clsWin32API::SetTopMost(platform::ui::Form& form, std::intptr_t insertAfter) const
{
    try {
        if (insertAfter == kHwndTopMost)
            form.SetTopMost(true);
        else if (insertAfter == kHwndNoTopMost)
            form.SetTopMost(false);
        else
            return 0;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

void clsWin32API::BringWinToTop(platform::ui::Form&) const {}

std::intptr_t clsWin32API::FindWindow(std::string_view, std::string_view) const { return 0; }

std::int16_t clsWin32API::RelateMeTo(platform::ui::Form& form, std::intptr_t) const
{
    try {
        return static_cast<std::int16_t>(form.Owner());
    } catch (const std::exception&) {
        return 0;
    }
}

std::int32_t clsWin32API::SetListViewExtendedAttrib(platform::ui::ListView&, std::int32_t) const
{
    return -1;
}

std::int32_t clsWin32API::SendMessageLong(std::intptr_t, std::int32_t, std::int32_t,
                                          std::int32_t) const
{
    return 0;
}

void clsWin32API::StartSysInfo(std::string_view appTitle) const
{
    platform::ui::MsgBox("System Information Is Unavailable At This Time", platform::ui::kOkOnly,
                         std::string(appTitle));
}

bool clsWin32API::GetKeyValue(std::int32_t, std::string_view, std::string_view,
                              std::string& output) const
{
    output.clear();
    return false;
}

} // namespace framework::common
