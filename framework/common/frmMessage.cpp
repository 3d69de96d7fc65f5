#include "framework/common/frmMessage.h"

#include "platform/ui/UiDriver.h"

namespace framework::common
{

frmMessage::frmMessage() : platform::ui::Form("frmMessage")
{
    SetCaption("Message");
    SetIcon("frmMessage");
    SetSize(11385, 4215);
    txtMessage.SetMultiLine(true);
    OnLoad = [this] { Form_Load(); };
    Resize = [this] { Form_Resize(); };
}

void frmMessage::ShowMessage(std::string_view message, std::string_view title)
{
    txtMessage.SetText(std::string(message));
    if (!title.empty())
        SetCaption(std::string(title));
    // Where no window shows the text (the command line, a server without a display), it is
    // told as it comes, so that a summary or a cause of failure can be read there.
    platform::ui::ActiveDriver().FormText(*this, Caption() + ":\n" + std::string(message));
}

void frmMessage::Form_Load()
{
    // Stays above the host's windows, where it was placed and at its size.
    SetTopMost(true);
}

void frmMessage::Form_Resize()
{
    if (Width() <= 1000 || Height() <= 1000)
        return;
    txtMessage.Move(100, 100, Width() - 200, Height() - 500);
}

} // namespace framework::common
