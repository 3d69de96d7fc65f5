#pragma once

#include "platform/ui/Control.h"

#include <Qt>

namespace platform::ui::qt
{

/// The shift state of the system's key and mouse events: kShiftMask, kCtrlMask, kAltMask.
inline int ShiftOf(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? kShiftMask : 0) |
           (modifiers & Qt::ControlModifier ? kCtrlMask : 0) |
           (modifiers & Qt::AltModifier ? kAltMask : 0);
}

/// The system's mouse buttons: kLeftButton, kRightButton and 4 for the middle one.
inline int ButtonsOf(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? kLeftButton : 0) |
           (buttons & Qt::RightButton ? kRightButton : 0) | (buttons & Qt::MiddleButton ? 4 : 0);
}

} // namespace platform::ui::qt
