#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A tab strip: AddItem adds a tab caption, ListIndex selects a tab (raising Click).
class TabStrip : public Control
{
  public:
    TabStrip(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::TabStrip, std::move(name), rect, index)
    {
    }
};

} // namespace platform::ui
