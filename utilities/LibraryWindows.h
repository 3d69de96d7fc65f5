#pragma once

#include "platform/ui/CommonDialog.h"
#include "platform/ui/Form.h"

namespace utilities
{

/// The hidden window whose common dialog the configuration commands show their file dialogs
/// with.
class frmDialogs final : public platform::ui::Form
{
  public:
    frmDialogs() : platform::ui::Form("frmDialogs") {}
    platform::ui::CommonDialog CommonDialog1{*this, "CommonDialog1"};
};

/// The library's file dialog, its window loaded (hidden) when it was not.
platform::ui::CommonDialog& LibraryFileDialog();
/// Closes the XML Manager window and the windows it opened, when it is loaded.
void UnloadXmlManagerWindow();

} // namespace utilities
