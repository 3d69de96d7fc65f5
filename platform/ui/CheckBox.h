#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A check box: Value 0 unchecked, 1 checked, 2 grayed; a change raises Click.
class CheckBox : public Control
{
  public:
    CheckBox(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::CheckBox, std::move(name), rect, index)
    {
    }
};

} // namespace platform::ui
