#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/TextBox.h"

namespace tools::shell
{

/// A fixed-size window titled "Help" with a scrolling text and an "OK" button that closes it.
class frmHelp final : public platform::ui::Form
{
  public:
    frmHelp();

    platform::ui::TextBox txtHelp{*this, "txtHelp", {120, 120, 6000, 3600}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {2640, 3840, 1000, 375}};
};

} // namespace tools::shell
