#pragma once

#include "platform/ui/Control.h"

#include <functional>

namespace platform::ui
{

/// A form timer: while its form is loaded, it is Enabled and Interval > 0, the event loop raises
/// Tick every Interval milliseconds.
class Timer : public Control
{
  public:
    Timer(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::Timer, std::move(name), rect, index)
    {
    }

    int Interval() const { return m_state.interval; }
    void SetInterval(int milliseconds) { m_state.interval = milliseconds; }

    /// The timer's event (the original's Timer event).
    std::function<void()> Tick;
};

} // namespace platform::ui
