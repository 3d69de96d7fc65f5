#pragma once

#include "platform/ui/Control.h"

#include <functional>
#include <string>

namespace platform::ui
{

/// A button bar of a form: AddItem adds a button key; a click on a button raises ButtonClick.
class Toolbar : public Control
{
  public:
    Toolbar(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::Toolbar, std::move(name), rect, index)
    {
    }
    std::function<void(const std::string& key)> ButtonClick;
};

} // namespace platform::ui
