#pragma once

#include "framework/common/frmMessage.h"

#include <memory>
#include <string_view>

namespace framework
{

/// The message window; the framework shares one instance (Shared()).
class frmMessage final : public common::frmMessage
{
  public:
    /// The framework's one message window, made on first use.
    static std::shared_ptr<frmMessage> Shared();
    /// Puts the text and the title into the shared window and shows it modal or modeless;
    /// never raises (the window never stops its caller). A window that an earlier message left
    /// open modeless is shown modal when asked, rather than refused: a report shown modal at the
    /// end of a command reaches the user whatever ran before it in the session.
    static void Present(std::string_view text, std::string_view title, int mode) noexcept;
};

} // namespace framework
