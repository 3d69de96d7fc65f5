#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A drop-down list; style 2 (kDropDownList) admits only its entries, 0 also typed text.
class ComboBox : public Control
{
  public:
    ComboBox(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::ComboBox, std::move(name), rect, index)
    {
    }
    /// The combo styles of the original.
    static constexpr int kDropDownCombo = 0;
    static constexpr int kDropDownList = 2;
};

} // namespace platform::ui
