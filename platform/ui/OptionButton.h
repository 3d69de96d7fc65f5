#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// An option button: Value -1 when chosen; choosing one clears the others of its container.
class OptionButton : public Control
{
  public:
    OptionButton(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::OptionButton, std::move(name), rect, index)
    {
    }
};

} // namespace platform::ui
