#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A box the user types into (Text, SelStart/SelLength, MaxLength, Locked, MultiLine).
class TextBox : public Control
{
  public:
    TextBox(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::TextBox, std::move(name), rect, index)
    {
    }
};

} // namespace platform::ui
