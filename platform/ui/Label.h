#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A caption the user cannot change; takes no focus.
class Label : public Control
{
  public:
    Label(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::Label, std::move(name), rect, index)
    {
    }
};

} // namespace platform::ui
