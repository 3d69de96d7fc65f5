// Test support of the window tests only: Qt on its offscreen platform (no display needed) and a
// user at the keyboard and mouse: steps of real widget events (typed keys, clicks) run on a
// form's window or a dialog when it shows, and message boxes answered with their default button.
#pragma once

#include "platform/ui/Form.h"
#include "platform/ui/qt/FormWindow.h"
#include "platform/ui/qt/QtDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::ui::qt::testing_support
{

/// The process's QApplication on the offscreen platform, made on first use.
inline QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "platform_ui_qt_test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *application;
}

/// Waits while Qt's events run, until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

template <class T> T& WidgetOf(FormWindow& window, const std::string& reference)
{
    auto* widget = qobject_cast<T*>(window.WidgetOf(reference));
    if (widget == nullptr) {
        throw std::runtime_error("the window of " + window.GetForm().Name() + " has no " +
                                 reference + " of that kind");
    }
    return *widget;
}

// What a user does, with real events.
inline void Type(FormWindow& window, const std::string& reference, const std::string& text)
{
    auto& edit = WidgetOf<QLineEdit>(window, reference);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier); // select all, then type over it
    QTest::keyClicks(&edit, QString::fromStdString(text));
}

inline void Press(FormWindow& window, const std::string& reference)
{
    QTest::mouseClick(&WidgetOf<QPushButton>(window, reference), Qt::LeftButton);
}

/// Opens a combo box's list and clicks the entry of that text.
inline void Choose(QComboBox& combo, const std::string& entry)
{
    const int row = combo.findText(QString::fromStdString(entry));
    if (row < 0) {
        throw std::runtime_error("no entry " + entry);
    }
    combo.showPopup();
    QAbstractItemView* view = combo.view();
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

inline void Choose(FormWindow& window, const std::string& reference, const std::string& entry)
{
    Choose(WidgetOf<QComboBox>(window, reference), entry);
}

/// The visible popup menu on top, or nullptr.
inline QMenu* ShownMenu()
{
    QMenu* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget); menu != nullptr && menu->isVisible()) {
            shown = menu;
        }
    }
    return shown;
}

/// Clicks the entry of that text in a shown popup menu; false when the menu has none.
inline bool ClickMenuEntry(QMenu& menu, const QString& entry)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == entry) {
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
            return true;
        }
    }
    return false;
}

/// Makes the window of the widget the active one, as a user's click on it does, and waits
/// until the window system says so. A window shown or activated earlier is activated late on a
/// loaded machine, and an activation that comes while a popup menu is open closes the menu.
inline void ActivateWindowOf(QWidget& widget)
{
    QWidget* window = widget.window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 30000)) {
        throw std::runtime_error("the window did not become active");
    }
}

/// Does what opens a popup menu on the widget (a click on a drop-down button, a right click),
/// then clicks the entry of that text in it (an empty text: closes it with Esc). A popup waits
/// in an event loop of its own, so the entry is clicked from a timer. Returns the texts of the
/// menu's entries ("-" for a separator, " (disabled)" after a disabled one); throws when the
/// menu did not show or has no such entry.
inline std::vector<std::string> ChooseFromMenu(QWidget& on, const std::function<void()>& open,
                                               const QString& entry)
{
    ActivateWindowOf(on);
    std::vector<std::string> entries;
    bool clicked = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMenu* menu = ShownMenu();
        if (menu == nullptr) {
            return;
        }
        poll.stop();
        for (QAction* action : menu->actions()) {
            entries.push_back(action->isSeparator()
                                  ? std::string("-")
                                  : action->text().toStdString() +
                                        (action->isEnabled() ? "" : " (disabled)"));
        }
        clicked = !entry.isEmpty() && ClickMenuEntry(*menu, entry);
        if (!clicked) {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    poll.start();
    open();
    WaitFor([&] { return !poll.isActive(); }, 30000);
    const bool shown = !poll.isActive();
    poll.stop();
    if (!shown) {
        throw std::runtime_error("no menu showed");
    }
    if (!clicked && !entry.isEmpty()) {
        throw std::runtime_error("the menu has no entry " + entry.toStdString());
    }
    return entries;
}

/// Runs open, and returns the window the first modal dialog (or popup menu, when asked) it
/// shows is owned by (the window the window system stacks it above), closing it as Esc or
/// Cancel does.
inline QWindow* OwnerOfDialogOpenedBy(const std::function<void()>& open, bool orMenu = false)
{
    QWindow* owner = nullptr;
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (shown == nullptr && orMenu) {
            shown = ShownMenu();
        }
        if (shown == nullptr || shown->windowHandle() == nullptr) {
            return;
        }
        poll.stop();
        seen = true;
        owner = shown->windowHandle()->transientParent();
        if (auto* dialog = qobject_cast<QDialog*>(shown)) {
            dialog->reject();
        } else {
            shown->close();
        }
    });
    poll.start();
    open();
    WaitFor([&] { return seen; });
    return owner;
}

/// Clicks an entry of a check-box list, then toggles its check with Space when it differs.
inline void CheckEntry(FormWindow& window, const std::string& reference, const std::string& entry,
                       bool checked)
{
    auto& list = WidgetOf<QListWidget>(window, reference);
    const auto found = list.findItems(QString::fromStdString(entry), Qt::MatchExactly);
    if (found.isEmpty()) {
        throw std::runtime_error("no entry " + entry);
    }
    QListWidgetItem* item = found.front();
    list.scrollToItem(item);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
    if ((item->checkState() == Qt::Checked) != checked) {
        QTest::keyClick(list.viewport(), Qt::Key_Space);
    }
}

/// The user's side of the windows while a test runs: steps queued per form (or per dialog's
/// object name) run when it shows, and every message box gets its default button pressed
/// after its text is kept.
class WindowUser
{
  public:
    WindowUser()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }

    WindowUser& WhenFormShows(std::string formName, std::function<void(FormWindow&)> steps)
    {
        m_forms.push_back({std::move(formName), std::move(steps)});
        return *this;
    }
    WindowUser& WhenDialogShows(std::string objectName, std::function<void(QWidget&)> steps)
    {
        m_dialogs.push_back({std::move(objectName), std::move(steps)});
        return *this;
    }
    const std::vector<std::string>& MessageTexts() const { return m_messages; }
    const std::vector<std::string>& Failures() const { return m_failures; }
    std::size_t Pending() const { return m_forms.size() + m_dialogs.size(); }

  private:
    void Look()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box != nullptr && !box->property("answered").toBool()) {
                box->setProperty("answered", true);
                m_messages.push_back(box->text().toStdString());
                QAbstractButton* button = box->defaultButton();
                if (button == nullptr && !box->buttons().isEmpty()) {
                    button = box->buttons().front();
                }
                QTimer::singleShot(0, button,
                                   [button] { QTest::mouseClick(button, Qt::LeftButton); });
                continue;
            }
            if (!m_dialogs.empty() &&
                widget->objectName().toStdString() == m_dialogs.front().first) {
                auto steps = std::move(m_dialogs.front().second);
                m_dialogs.pop_front();
                Later(widget, [steps, widget] { steps(*widget); });
                return;
            }
            auto* window = qobject_cast<FormWindow*>(widget);
            if (window != nullptr && window->Attached() && !m_forms.empty() &&
                window->GetForm().Name() == m_forms.front().first && window->GetForm().Visible()) {
                auto steps = std::move(m_forms.front().second);
                m_forms.pop_front();
                Later(window, [steps, window] { steps(*window); });
                return;
            }
        }
    }
    // Steps run from a timer of their own: a modal box they open waits in a nested loop, where
    // this user's timer must still run to answer it.
    void Later(QWidget* target, std::function<void()> steps)
    {
        QPointer<QWidget> shown(target);
        QTimer::singleShot(0, target, [this, steps, shown] {
            try {
                steps();
            } catch (const std::exception& error) {
                m_failures.push_back(error.what());
                // A failed step closes what it was on, so the modal show under it returns.
                if (auto* dialog = qobject_cast<QDialog*>(shown.data())) {
                    dialog->reject();
                } else if (auto* window = qobject_cast<FormWindow*>(shown.data());
                           window != nullptr && window->Attached()) {
                    window->GetForm().Hide();
                }
            }
        });
    }

    QTimer m_timer;
    std::deque<std::pair<std::string, std::function<void(FormWindow&)>>> m_forms;
    std::deque<std::pair<std::string, std::function<void(QWidget&)>>> m_dialogs;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_failures;
};

/// Which face a form is shown through in a test that runs on both.
enum class Face { Headless, Window };

inline std::string FaceName(const testing::TestParamInfo<Face>& info)
{
    return info.param == Face::Headless ? "Headless" : "Window";
}

} // namespace platform::ui::qt::testing_support
