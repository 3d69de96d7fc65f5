#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A menu entry of a form; Container names the menu it sits in, so a form can pop the
/// entries of one menu up (Form::PopupMenu). Caption "-" is a separator.
class Menu : public Control
{
  public:
    Menu(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::Menu, std::move(name), rect, index)
    {
    }
};

} // namespace platform::ui
