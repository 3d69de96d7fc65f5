#include "framework/frmMessage.h"

#include "framework/Corelane9Context.h"

namespace framework
{

std::shared_ptr<frmMessage> frmMessage::Shared()
{
    auto& slot = Corelane9Context::Instance().messageWindow;
    if (!slot)
        slot = std::make_shared<frmMessage>();
    return slot;
}

void frmMessage::Present(std::string_view text, std::string_view title, int mode) noexcept
{
    try {
        auto window = Shared();
        window->ShowMessage(text, title);
        if (mode == platform::ui::kModal && window->Visible() && !window->IsModal())
            window->Hide();
        window->Show(mode);
    } catch (const std::exception&) {
        // the message window is a convenience; its failure never stops the caller
    }
}

} // namespace framework
