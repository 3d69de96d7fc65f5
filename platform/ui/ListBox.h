#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A list of entries; style 1 (kCheckBoxStyle) shows a check box per entry (Selected).
class ListBox : public Control
{
  public:
    ListBox(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::ListBox, std::move(name), rect, index)
    {
    }
    static constexpr int kCheckBoxStyle = 1;
};

} // namespace platform::ui
