#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A form's docked status bar; Text is its simple text.
class StatusBar : public Control
{
  public:
    StatusBar(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::StatusBar, std::move(name), rect, index)
    {
    }
};

} // namespace platform::ui
