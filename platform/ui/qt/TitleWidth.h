#pragma once

class QWidget;

namespace platform::ui::qt
{

/// How wide a top-level window must be for a window manager's title bar to show its whole
/// title, as the window system is given it (with the program's name after it) beside the bar's
/// icon and buttons, in pixels.
int TitleWidth(const QWidget& window);

} // namespace platform::ui::qt
