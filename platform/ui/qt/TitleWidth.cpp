#include "platform/ui/qt/TitleWidth.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QWidget>

namespace platform::ui::qt
{

int TitleWidth(const QWidget& window)
{
    QString title = window.windowTitle();
    if (title.isEmpty()) {
        return 0;
    }
    // The window system's title is the window's followed by the program's name (Qt adds it).
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !title.contains(program)) {
        title += QString(" \u2014 ") + program;
    }
    // Title bars most often write in the bold face of the desktop's font; the icon and the
    // minimise, maximise and close buttons take some eight lines' height of the bar besides.
    QFont bold = window.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return metrics.horizontalAdvance(title) + 8 * metrics.height();
}

} // namespace platform::ui::qt
