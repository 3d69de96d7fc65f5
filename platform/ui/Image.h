#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A picture; Tag or Caption name the picture resource.
class Image : public Control
{
  public:
    Image(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::Image, std::move(name), rect, index)
    {
    }
};

} // namespace platform::ui
