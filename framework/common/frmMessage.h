#pragma once

#include "platform/ui/Form.h"
#include "platform/ui/TextBox.h"

#include <memory>
#include <string>
#include <string_view>

namespace framework::common
{

/// A plain window that shows a long text (an XML document, a report) in a scrollable box the
/// user can read, select and copy.
class frmMessage : public platform::ui::Form
{
  public:
    frmMessage();

    /// Puts the text into the box; a non-empty title becomes the caption. Does not show it.
    void ShowMessage(std::string_view message, std::string_view title);

    platform::ui::TextBox txtMessage{*this, "txtMessage", {45, 45, 11130, 4065}};

  private:
    void Form_Load();
    void Form_Resize();
};

} // namespace framework::common
