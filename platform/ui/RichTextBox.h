#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A multi-line text box that may hold long texts.
class RichTextBox : public Control
{
  public:
    RichTextBox(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::RichTextBox, std::move(name), rect, index)
    {
    }
};

} // namespace platform::ui
