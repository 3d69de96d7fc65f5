#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A frame grouping other controls (their Container names it).
class Frame : public Control
{
  public:
    Frame(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::Frame, std::move(name), rect, index)
    {
    }
};

} // namespace platform::ui
