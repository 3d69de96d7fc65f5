/*
 * Keeps its limits in the state inherited from Control; the setters store each limit as given,
 * without comparing it with the other limit or the current value.
 */
#pragma once

#include "platform/ui/Control.h"

#include <cstdint>

namespace platform::ui
{

/// A progress bar: Min, Max and Value.
class ProgressBar : public Control
{
  public:
    ProgressBar(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::ProgressBar, std::move(name), rect, index)
    {
    }
    std::int32_t Min() const { return m_state.min; }
    std::int32_t Max() const { return m_state.max; }
    void SetMin(std::int32_t min) { m_state.min = min; }
    void SetMax(std::int32_t max) { m_state.max = max; }
};

} // namespace platform::ui
