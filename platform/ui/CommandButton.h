#pragma once

#include "platform/ui/Control.h"

namespace platform::ui
{

/// A push button; Default is the button Enter presses, Cancel the one Esc presses.
class CommandButton : public Control
{
  public:
    CommandButton(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::CommandButton, std::move(name), rect, index)
    {
    }
    bool Default() const { return m_state.isDefault; }
    void SetDefault(bool isDefault) { m_state.isDefault = isDefault; }
    bool Cancel() const { return m_state.isCancel; }
    void SetCancel(bool isCancel) { m_state.isCancel = isCancel; }
};

} // namespace platform::ui
