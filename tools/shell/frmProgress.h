#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressBar.h"

namespace tools::shell
{

/// A fixed-size progress window: a task label, a progress bar and a "Cancel" button (also Esc).
/// Cancel, like closing the window, sets the library's bDialogCancelled flag.
class frmProgress final : public platform::ui::Form
{
  public:
    frmProgress();

    platform::ui::Label lblTask{*this, "lblTask", {120, 120, 4200, 255}};
    platform::ui::ProgressBar pbProgress{*this, "pbProgress", {120, 480, 4200, 300}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {1740, 960, 1000, 375}};
};

} // namespace tools::shell
